#pragma once
// Places a list's scroll content: at a starting height, or just below a header rectangle once the
// header has been laid out (the frame after the request).

#include <cstdint>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/core/GameObject.h"

namespace Vantor::Engine {
class ScrollRect;
}

namespace Vantor {

class smartScrollRect : public Engine::Component {
  public:
    static void Describe(Engine::FieldSet<smartScrollRect>& f);

    void InitScrollRect();
    void SnapToOffset();

    void Update() override;

    Engine::Ref<Engine::ScrollRect> myScrollRect;
    Engine::Ref<Engine::GameObject> topItemsOffset;
    float initialOffset = 0;
    bool waitToSnap = false;

  private:
    Engine::GameObject* Content() const;
    int64_t m_requestFrame = -1;
};

}  // namespace Vantor
