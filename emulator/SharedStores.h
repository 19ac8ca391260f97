#pragma once
// Lets this program serve shared stores: PostgreSQL engines for postgresql:// addresses and NATS
// for the bus between instances. Called once at start by the programs that run several instances
// (vantor-backend, the cluster tests and benchmarks); the app's embedded backend never links it.

namespace Vantor::Emulator {

void EnableSharedStores();

}  // namespace Vantor::Emulator
