#pragma once
// The app's component types and text set-up, shared by every host (app/host/AppHost.h wires the
// rest).

#include "platform/engine/services/Localization.h"

namespace Vantor::Engine {
class ComponentRegistry;
}

namespace Vantor {

// Registers every app, UI and video component type under its scene-file name (idempotent).
void RegisterAppComponents(Engine::ComponentRegistry& registry);
// Picks the app system's language, else the device's, else English.
void ChooseLanguage(Engine::Localization& table);
// Labels translate their scene-set terms through the installed table; an unknown term is
// reported and leaves the text.
void InstallTermResolver();

}  // namespace Vantor
