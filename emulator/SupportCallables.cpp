// The support desk's server as the support SDK stand-in reaches it: the count of agent replies
// the user has not seen, the replies themselves, and marking them seen when the conversation
// opens. Agents reply with the `support reply` admin command. All three act for the signed-in
// caller only: the conversation is the
// one of the caller's address or user id, whatever the payload names (a vendor id or an address
// in a payload proves nothing about who asks).
#include "emulator/Callables.h"
#include "emulator/Records.h"
#include "emulator/ServerState.h"

namespace Vantor::Emulator {

namespace {

std::vector<std::string> Identities(const CallContext& call) {
    if (!call.user) return {};
    return {call.user->email, call.user->uid};
}

Reply UnreadCount(const CallContext& call) {
    const int count = Records::CountUnseenSupportReplies(*call.server.store, Identities(call));
    return Success({{"response", "ok"}, {"count", count}});
}

Reply Conversation(const CallContext& call) {
    nlohmann::json replies = nlohmann::json::array();
    for (auto& text : Records::SupportReplies(*call.server.store, Identities(call)))
        replies.push_back({{"from", "agent"}, {"text", std::move(text)}});
    return Success({{"response", "ok"}, {"replies", std::move(replies)}});
}

Reply ConversationSeen(const CallContext& call) {
    Records::MarkSupportRepliesSeen(*call.server.store, Identities(call));
    return Success({{"response", "ok"}});
}

}  // namespace

std::vector<Callable> SupportCallables() {
    const std::vector<Field> identity = {{"userId", FieldKind::String},
                                         {"userEmail", FieldKind::String}};
    return {
        {"supportUnreadCount", identity, true, true, UnreadCount},
        {"supportConversationSeen", identity, true, true, ConversationSeen},
        {"supportConversation", identity, true, true, Conversation},
    };
}

}  // namespace Vantor::Emulator
