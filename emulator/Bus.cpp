#include "emulator/Bus.h"

#include <mutex>

namespace Vantor::Emulator {

namespace {

// Function-local, so that a program may set it from a static initialiser of its own.
struct ConnectorSlot {
    std::mutex lock;
    BusConnector connector;
};
ConnectorSlot& Connector() {
    static ConnectorSlot slot;
    return slot;
}

}  // namespace

void SetBusConnector(BusConnector connector) {
    auto& slot = Connector();
    const std::lock_guard lock(slot.lock);
    slot.connector = std::move(connector);
}

BusConnection ConnectBus(const std::string& url) {
    BusConnector connector;
    {
        auto& slot = Connector();
        const std::lock_guard lock(slot.lock);
        connector = slot.connector;
    }
    if (!connector)
        return "this program cannot connect to the bus " + url +
               " (only vantor-backend serves shared stores)";
    return connector(url);
}

}  // namespace Vantor::Emulator
