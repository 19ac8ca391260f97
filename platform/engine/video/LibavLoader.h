#pragma once
// Opens the video libraries on first use (see LibavLoader.cpp). Thread-safe; the first call does
// the work, later ones answer at once.

#include "platform/engine/core/Expected.h"

namespace Vantor::Engine::detail {

// Fine once the libraries and every function the decoder calls are there; else the failure
// ("UNAVAILABLE") says which is missing. Nothing of the libraries may be called before it
// answered fine.
Expected<void> LoadLibav();
// True once LoadLibav() has run (whatever it answered); never blocks.
bool LibavAttempted();

}  // namespace Vantor::Engine::detail
