#pragma once
// Reading and writing the outbox, the analytics sink and remote config in the store; shared by
// the server and by the admin commands that work on the data folder directly.

#include "emulator/Server.h"
#include "emulator/Store.h"

#include <map>
#include <string>
#include <vector>

namespace Vantor::Emulator::Records {

std::vector<Mail> ListMails(Store& store, const std::string& email);
std::vector<AnalyticsRecord> ListAnalytics(Store& store, const std::string& name);
std::map<std::string, std::string> ListConfig(Store& store);
bool SetConfig(Store& store, const std::string& key, const std::string& value);

// The support desk's conversations, keyed by the identity the support SDK logged in with (the
// vendor id, or the address when there is none). Addresses are compared in lower case.
bool AddSupportReply(Store& store, const std::string& user, const std::string& text, int64_t nowMs);
int CountUnseenSupportReplies(Store& store, const std::vector<std::string>& users);
void MarkSupportRepliesSeen(Store& store, const std::vector<std::string>& users);
// The agents' replies to any of the identities, oldest first.
std::vector<std::string> SupportReplies(Store& store, const std::vector<std::string>& users);

}  // namespace Vantor::Emulator::Records
