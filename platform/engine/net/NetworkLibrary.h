#pragma once
// The HTTP library (libcurl and what it pulls in, a quarter of a start-up's shared objects) is
// opened on first use by the clients' own threads. A program that wants its first frame drawn
// before it is mapped defers it: client threads then wait (requests queue) until
// EndNetworkLibraryDeferral(), which the program calls once that frame is out.
//
// Threading: any thread.

#include <functional>

namespace Vantor::Engine {

void DeferNetworkLibrary();
void EndNetworkLibraryDeferral();
bool IsNetworkLibraryDeferred();

// Opens the library now, on the calling thread (a no-op once open): for callers that want its
// loading time out of what they measure or time-limit. False when it cannot be loaded.
bool LoadNetworkLibrary();

// Blocks a client thread while the library is deferred; answers false as soon as `stop` answers
// true (checked every few milliseconds).
bool WaitForNetworkLibrary(const std::function<bool()>& stop);

}  // namespace Vantor::Engine
