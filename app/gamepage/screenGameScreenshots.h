#pragma once
// The screenshot viewer; only its close operation so far.

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/core/GameObject.h"

namespace Vantor {

class screenGameScreenshots : public Engine::Component {
  public:
    static void Describe(Engine::FieldSet<screenGameScreenshots>& f) {
        f.Field("parentScreen", &screenGameScreenshots::parentScreen);
    }
    // Closes the viewer and shows the page it was opened from again.
    void backButtonAction(bool animate);

    Engine::Ref<Engine::GameObject> parentScreen;
};

}  // namespace Vantor
