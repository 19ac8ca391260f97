#pragma once
// What the server's handlers share, independent of the HTTP layer: settings, clock, storage,
// accounts, the database and the event streams. Not part of the public interface.

#include "emulator/Auth.h"
#include "emulator/Bus.h"
#include "emulator/Cluster.h"
#include "emulator/Database.h"
#include "emulator/Gzip.h"
#include "emulator/Server.h"
#include "emulator/Settings.h"
#include "emulator/Store.h"
#include "emulator/Streams.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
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
    // Only with a shared store: the bus and this instance's part among the others.
    std::unique_ptr<Bus> bus;
    std::unique_ptr<Cluster> cluster;
    std::string baseUrl;

    int64_t Now() const { return clock(); }
    // The stored values over the settings' defaults (stored values win).
    std::map<std::string, std::string> EffectiveConfig() const;
    // The same values as one JSON object's text. Expanding the templated defaults costs as much as
    // the catalogue is long, so the text is rebuilt only when a default's file, the stored values
    // or the server's address change, not on every fetch.
    // With `deflated`, the text is also compressed (once per change) for gzip answers.
    struct ConfigText {
        std::shared_ptr<const std::string> json;
        std::shared_ptr<const DeflatedPart> deflated;
    };
    ConfigText EffectiveConfigJson(bool deflated = false) const;
    // Writes to the stored values through this process call this (writes from another process
    // are seen through the database file's change counter).
    void ConfigChanged() { ++configGeneration; }
    // True when the token's app instance had a live stream that took the message.
    bool Deliver(const PushMessage& message);

  private:
    std::string ConfigStamp() const;

    std::atomic<uint64_t> configGeneration{0};
    mutable std::mutex configMutex;
    mutable std::string configStamp;
    mutable ConfigText configText;
};

}  // namespace Vantor::Emulator
