#pragma once
// Opens the video libraries on first use (see LibavLoader.cpp). Thread-safe; the first call does
// the work, later ones answer at once.

#include <string>

namespace Vantor::Engine::detail {

// True once the libraries and every function the decoder calls are there; else false with the
// reason in `error`. Nothing of the libraries may be called before it answered true.
bool LoadLibav(std::string& error);
// True once LoadLibav() has run (whatever it answered); never blocks.
bool LibavAttempted();

}  // namespace Vantor::Engine::detail
