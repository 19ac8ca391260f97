#pragma once
// The push-messaging client: a registration token and incoming messages.
//
// Threading: call from the main thread; handlers run on the main thread. Messaging starts when
// the first handler is added or a token is asked for: the client registers its instance with the
// event stream and raises TokenReceived with the token (once per run and again when it changes).
// A handler added after the token arrived is given it at once (posted), and messages that arrive
// before any message handler exists are held and given to the first one. The simulated device
// shows no notification tray: a message with a title or body arrives as opened (tapped).

#include <map>
#include <string>

#include "platform/engine/core/Event.h"
#include "platform/engine/core/Task.h"

namespace Vantor::Backend {

struct PushMessage {
    std::string messageId;
    std::string from;
    std::string title;
    std::string body;
    std::string link;
    std::map<std::string, std::string> data;
    bool notificationOpened = false;
};

class Messaging {
  public:
    using TokenHandler = std::function<void(const std::string& token)>;
    using MessageHandler = std::function<void(const PushMessage& message)>;

    virtual ~Messaging() = default;

    // Each handler stays attached while its subscription lives. A handler added after the token
    // arrived is still given it, once, on a later main-thread turn.
    virtual Engine::Subscription AddTokenReceived(TokenHandler handler) = 0;
    virtual Engine::Subscription AddMessageReceived(MessageHandler handler) = 0;

    virtual Engine::Task<std::string> GetTokenAsync() = 0;
};

}  // namespace Vantor::Backend
