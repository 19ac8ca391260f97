#pragma once
// Backend clients that speak the emulator's wire protocol directly, for the parts start-up needs
// (dependency check, remote config, analytics, crash flag, callables). They stand in until the
// platform's backend clients are wired into the bootstrap; no user is ever restored here.

#include <string>

#include "app/core/BackendClients.h"

namespace Vantor {

// `baseUrl` like "http://127.0.0.1:8640"; `appInstanceId` names this device to the sinks.
BackendClients MakeEmulatorBackend(std::string baseUrl, std::string appInstanceId);

}  // namespace Vantor
