#pragma once
// What the server's handlers share, independent of the HTTP layer: settings, clock, storage,
// accounts, the database and the event streams. Not part of the public interface.

#include "emulator/Auth.h"
#include "emulator/Database.h"
#include "emulator/Server.h"
#include "emulator/Settings.h"
#include "emulator/Store.h"
#include "emulator/Streams.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace Vantor::Emulator {

struct ServerState {
    Options options;
    Settings settings;
    std::function<int64_t()> clock;
    std::unique_ptr<Store> store;
    std::unique_ptr<Auth> auth;
    std::unique_ptr<Database> database;
    Streams streams;
    std::string baseUrl;

    int64_t Now() const { return clock(); }
    // The stored values over the settings' defaults (stored values win).
    std::map<std::string, std::string> EffectiveConfig() const;
    // True when the token's app instance had a live stream that took the message.
    bool Deliver(const PushMessage& message);
};

}  // namespace Vantor::Emulator
