#pragma once
// The admin commands of vantor-backend, on a data folder: they read and write its database
// directly, except `push send`, which asks the server running on that folder.
// Each returns the process exit code and writes its output and errors to the given streams.

#include "emulator/Server.h"

#include <filesystem>
#include <map>
#include <ostream>
#include <string>

namespace Vantor::Emulator::Admin {

int PrintMail(const std::filesystem::path& dataDir, const std::string& address, std::ostream& out,
              std::ostream& err);
// `value` starting with '@' names a file whose contents become the value.
int SetConfig(const std::filesystem::path& dataDir, const std::string& key,
              const std::string& value, std::ostream& out, std::ostream& err);
int ListConfig(const std::filesystem::path& dataDir, std::ostream& out, std::ostream& err);
int PrintEvents(const std::filesystem::path& dataDir, const std::string& name, std::ostream& out,
                std::ostream& err);
// Sends through the server running on the folder (exit code 3: no app holds that token now).
int SendPush(const std::filesystem::path& dataDir, const PushMessage& message, std::ostream& out,
             std::ostream& err);
// The push tokens issued so far: app instance, token, and the account that uploaded it, if any.
// A support agent's reply in the conversation of `user` (the vendor id or the address the
// support SDK logged in with); the app's unread count rises at its next poll.
int SupportReply(const std::filesystem::path& dataDir, const std::string& user,
                 const std::string& text, std::ostream& out, std::ostream& err);
int ListPushTokens(const std::filesystem::path& dataDir, std::ostream& out, std::ostream& err);

}  // namespace Vantor::Emulator::Admin
