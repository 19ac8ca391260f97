#include "emulator/Bus.h"

#include <nats/nats.h>

#include <list>
#include <mutex>

namespace Vantor::Emulator {

namespace {

class NatsBus final : public Bus {
  public:
    explicit NatsBus(natsConnection* connection) : m_connection(connection) {}

    ~NatsBus() override {
        // Handlers use what their owner destroys next: wait until none runs any more.
        for (auto* subscription : m_subscriptions) natsSubscription_Drain(subscription);
        for (auto* subscription : m_subscriptions) {
            natsSubscription_WaitForDrainCompletion(subscription, 5000);
            natsSubscription_Destroy(subscription);
        }
        natsConnection_Destroy(m_connection);
    }

    bool Publish(const std::string& subject, const std::string& data) override {
        return natsConnection_Publish(m_connection, subject.c_str(), data.data(),
                                      static_cast<int>(data.size())) == NATS_OK;
    }

    bool Subscribe(const std::string& subject, Handler handler) override {
        std::lock_guard lock(m_mutex);
        auto& kept = m_handlers.emplace_back(std::move(handler));
        natsSubscription* subscription = nullptr;
        if (natsConnection_Subscribe(&subscription, m_connection, subject.c_str(),
                                     &NatsBus::Deliver, &kept) != NATS_OK) {
            m_handlers.pop_back();
            return false;
        }
        // A slow handler must not lose messages: no pending limit.
        natsSubscription_SetPendingLimits(subscription, -1, -1);
        m_subscriptions.push_back(subscription);
        // The subscription is known to the server once this returns.
        return natsConnection_Flush(m_connection) == NATS_OK;
    }

    std::optional<std::string> Request(const std::string& subject, const std::string& data,
                                       int timeoutMs) override {
        natsMsg* reply = nullptr;
        if (natsConnection_Request(&reply, m_connection, subject.c_str(), data.data(),
                                   static_cast<int>(data.size()), timeoutMs) != NATS_OK) {
            return std::nullopt;
        }
        std::string answer(natsMsg_GetData(reply),
                           static_cast<size_t>(natsMsg_GetDataLength(reply)));
        natsMsg_Destroy(reply);
        return answer;
    }

  private:
    static void Deliver(natsConnection*, natsSubscription*, natsMsg* message, void* closure) {
        const auto& handler = *static_cast<Handler*>(closure);
        const std::string data(natsMsg_GetData(message),
                               static_cast<size_t>(natsMsg_GetDataLength(message)));
        const char* reply = natsMsg_GetReply(message);
        const std::string replyTo = reply ? reply : "";
        natsMsg_Destroy(message);
        handler(data, replyTo);
    }

    natsConnection* m_connection;
    std::mutex m_mutex;
    std::list<Handler> m_handlers;
    std::list<natsSubscription*> m_subscriptions;
};

}  // namespace

std::variant<std::unique_ptr<Bus>, std::string> ConnectNats(const std::string& url) {
    natsOptions* options = nullptr;
    if (natsOptions_Create(&options) != NATS_OK) return std::string("cannot set up the bus client");
    natsOptions_SetURL(options, url.c_str());
    // Keep trying while the bus restarts; messages published meanwhile wait in the client.
    natsOptions_SetMaxReconnect(options, -1);
    natsOptions_SetReconnectWait(options, 250);
    natsOptions_SetNoEcho(options, true);
    natsConnection* connection = nullptr;
    const natsStatus status = natsConnection_Connect(&connection, options);
    natsOptions_Destroy(options);
    if (status != NATS_OK) {
        return "cannot connect to the bus at " + url + ": " + natsStatus_GetText(status);
    }
    return std::unique_ptr<Bus>(std::make_unique<NatsBus>(connection));
}

}  // namespace Vantor::Emulator
