#pragma once
// The message bus between backend instances that share a store: NATS subjects carrying the
// database's change log, account changes, push deliveries and stream hand-overs.
//
// Threading: any thread publishes. A subscription's handler runs on the bus's own thread, one
// message at a time, in the order the subject received them.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace Vantor::Emulator {

class Bus {
  public:
    // `reply` is where a request wants its answer (empty for a plain message).
    using Handler = std::function<void(const std::string& data, const std::string& reply)>;

    virtual ~Bus() = default;
    virtual bool Publish(const std::string& subject, const std::string& data) = 0;
    virtual bool Subscribe(const std::string& subject, Handler handler) = 0;
    // The first answer to a request, or nullopt when none came within the timeout.
    virtual std::optional<std::string> Request(const std::string& subject, const std::string& data,
                                               int timeoutMs) = 0;
};

using BusConnection = std::variant<std::unique_ptr<Bus>, std::string>;

// Connects to a nats:// server; the reason as text when it cannot (emulator/NatsBus.cpp, linked
// only by the programs that run several instances).
BusConnection ConnectNats(const std::string& url);

// What the server connects with; set by EnableSharedStores (emulator/SharedStores.h).
using BusConnector = std::function<BusConnection(const std::string& url)>;
void SetBusConnector(BusConnector connector);
// The set connector's answer, or why there is none.
BusConnection ConnectBus(const std::string& url);

}  // namespace Vantor::Emulator
