#include "emulator/SharedStores.h"

#include "emulator/Bus.h"
#include "emulator/PostgresStore.h"

namespace Vantor::Emulator {

void EnableSharedStores() {
    SetSharedEngineOpener([](const std::string& location) -> std::unique_ptr<StoreEngine> {
        return std::make_unique<PostgresEngine>(location);
    });
    SetBusConnector(ConnectNats);
}

}  // namespace Vantor::Emulator
