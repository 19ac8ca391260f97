#pragma once
// Builds the hub's carousels from the index. Only the entry point the hub calls is here so far.

#include "app/catalogue/CatalogueRecords.h"
#include "platform/engine/core/Component.h"

namespace Vantor {

class CarouselContainer : public Engine::Component {
  public:
    void Populate(const Index& index) { m_populatedWith = &index; }
    const Index* PopulatedWith() const { return m_populatedWith; }

  private:
    const Index* m_populatedWith = nullptr;
};

}  // namespace Vantor
