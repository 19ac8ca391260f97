#pragma once
// The app's single server-sent-events connection (GET /stream).
//
// Threading: client thread only. The stream is opened on first need (Ensure) and kept for the
// app's life: when it ends or stays silent it is reopened after a back-off that doubles from the
// minimum to the maximum delay and resets on a successful hello. After each hello the signed-in
// user is bound to the new stream, then listeners are told (they subscribe again and re-arm).
// Each wait is drawn between half the back-off and the whole of it, so that phones dropped together
// do not all come back in the same instant. Without a connection no attempt is made: the stream
// reconnects as soon as the phone's network returns.

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "platform/backend/detail/HttpClient.h"
#include "platform/backend/SseParser.h"

namespace Vantor::Backend::detail {

class Core;

class EventStream {
  public:
    struct Listener {
        std::function<void(const std::string& streamId)> connected;
        std::function<void()> disconnected;
        std::function<void(const std::string& event, const nlohmann::json& data)> event;
    };

    explicit EventStream(Core& core);

    void AddListener(Listener listener) { m_listeners.push_back(std::move(listener)); }
    void Ensure();
    // Drops the connection (the server runs its on-disconnect writes) and reconnects at once.
    void Restart();
    void Stop();
    bool IsConnected() const { return m_state == State::Connected; }
    const std::string& Id() const { return m_streamId; }
    // Binds the current user's token to the stream (after a sign-in or token refresh).
    void BindUser(std::function<void()> then = nullptr);

  private:
    enum class State { Idle, Connecting, Binding, Connected, Waiting, Stopped };

    void Connect();
    void OnEvent(const std::string& event, const std::string& data);
    void OnEnd(std::uint64_t handle, const HttpResponse& response);
    // Closes the stream and its timer and tells listeners a live connection ended.
    void CloseConnection();
    void Drop(bool reconnectNow);
    void ScheduleReconnect();
    void OnNetwork(bool online);
    std::chrono::milliseconds Jittered(std::chrono::milliseconds delay);

    Core& m_core;
    State m_state = State::Idle;
    std::string m_streamId;
    std::string m_base;  // the address this connection went to
    std::uint64_t m_handle = 0;
    std::uint64_t m_timer = 0;
    std::chrono::milliseconds m_delay{0};
    SseParser m_parser;
    std::minstd_rand m_random{std::random_device{}()};
    std::vector<Listener> m_listeners;
};

}  // namespace Vantor::Backend::detail
