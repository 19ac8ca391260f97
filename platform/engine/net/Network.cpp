/*
 * Holds the connection state as two atomics that can be read without a lock, while the watcher
 * table and its ids sit behind a mutex. SetOnline swaps the flag and then calls the watchers.
 */
#include "platform/engine/net/Network.h"

#include <algorithm>

namespace Vantor::Engine {

std::shared_ptr<Network> Network::Device() {
    static const auto network = std::make_shared<Network>();
    return network;
}

const std::string& Network::NoConnectionError() {
    static const std::string text = "No internet connection";
    return text;
}

void Network::SetOnline(bool online) {
    // The exchange returns the previous state, so setting the same state twice tells nobody.
    if (m_online.exchange(online) == online) return;
    const std::lock_guard lock(m_watchMutex);
    for (const auto& [id, watcher] : m_watchers) watcher(online);
}

void Network::SetDelay(std::chrono::milliseconds delay) {
    m_delayMs = std::max<std::int64_t>(0, delay.count());
}

std::uint64_t Network::Watch(Watcher watcher) {
    const std::lock_guard lock(m_watchMutex);
    const auto id = m_nextId++;
    m_watchers.emplace(id, std::move(watcher));
    return id;
}

void Network::Unwatch(std::uint64_t id) {
    const std::lock_guard lock(m_watchMutex);
    m_watchers.erase(id);
}

}  // namespace Vantor::Engine
