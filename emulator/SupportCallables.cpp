// The support desk's server as the support SDK stand-in reaches it: the count of agent replies
// the user has not seen, and marking them seen when the conversation opens. Agents reply with the
// `support reply` admin command.
#include "emulator/Callables.h"
#include "emulator/Records.h"
#include "emulator/ServerState.h"

namespace Vantor::Emulator {

namespace {

std::vector<std::string> Identities(const nlohmann::json& data) {
    std::vector<std::string> users;
    for (const char* key : {"userId", "userEmail"}) {
        const auto it = data.find(key);
        if (it != data.end() && it->is_string() && !it->get<std::string>().empty())
            users.push_back(it->get<std::string>());
    }
    return users;
}

Reply UnreadCount(const CallContext& call) {
    const int count = Records::CountUnseenSupportReplies(*call.server.store, Identities(call.data));
    return Success({{"response", "ok"}, {"count", count}});
}

Reply ConversationSeen(const CallContext& call) {
    Records::MarkSupportRepliesSeen(*call.server.store, Identities(call.data));
    return Success({{"response", "ok"}});
}

}  // namespace

std::vector<Callable> SupportCallables() {
    const std::vector<Field> identity = {{"userId", FieldKind::String},
                                         {"userEmail", FieldKind::String}};
    return {
        {"supportUnreadCount", identity, false, true, UnreadCount},
        {"supportConversationSeen", identity, false, true, ConversationSeen},
    };
}

}  // namespace Vantor::Emulator
