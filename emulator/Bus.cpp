#include "emulator/Bus.h"

#include <mutex>

namespace Vantor::Emulator {

namespace {

std::mutex g_connectorLock;
BusConnector g_connector;

}  // namespace

void SetBusConnector(BusConnector connector) {
    const std::lock_guard lock(g_connectorLock);
    g_connector = std::move(connector);
}

BusConnection ConnectBus(const std::string& url) {
    BusConnector connector;
    {
        const std::lock_guard lock(g_connectorLock);
        connector = g_connector;
    }
    if (!connector)
        return "this program cannot connect to the bus " + url +
               " (only vantor-backend serves shared stores)";
    return connector(url);
}

}  // namespace Vantor::Emulator
