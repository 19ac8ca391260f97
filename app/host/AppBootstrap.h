#pragma once
// The app's component types and text set-up, shared by every host (app/host/AppHost.h wires the
// rest).

#include <memory>

#include "platform/engine/services/Localization.h"

namespace Vantor::Engine {
class ComponentRegistry;
class Device;
}  // namespace Vantor::Engine

namespace Vantor {

// Registers every app, UI and video component type under its scene-file name (idempotent).
void RegisterAppComponents(Engine::ComponentRegistry& registry);
// Picks the app system's language, else the device's, else English.
void ChooseLanguage(Engine::Localization& table, const Engine::Device* device);
// Labels translate their scene-set terms through `localization` while it lives; an unknown term
// is reported and leaves the text.
void InstallTermResolver(std::weak_ptr<const Engine::Localization> localization);

}  // namespace Vantor
