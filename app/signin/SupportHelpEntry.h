#pragma once
// On a control that opens the help and FAQ pages: its label says how many replies of the support
// team wait unread ("Help and questions (2 new)"), as the support desk counts them, so a person
// knows to open it. Screens add it to their help entry; the count comes from the support desk's
// articles (SupportArticles).
//
// Threading: main thread.

#include "platform/engine/core/Component.h"

namespace Vantor {

class SupportHelpEntry : public Engine::Component {
  public:
    // Adds the entry to `object` once.
    static void AttachTo(Engine::GameObject& object);
    void Update() override;
    int ShownCount() const { return m_shown; }

  private:
    int m_shown = 0;
};

}  // namespace Vantor
