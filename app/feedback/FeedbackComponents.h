#pragma once

namespace Vantor::Engine {
class ComponentRegistry;
}

namespace Vantor {

// The feedback and survey popups and the support desk.
void RegisterFeedbackComponents(Engine::ComponentRegistry& registry);

}  // namespace Vantor
