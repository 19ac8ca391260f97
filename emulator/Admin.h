#pragma once
// The admin commands of vantor-backend, on a data folder or a shared store: they read and write
// the store directly, except `push send`, which asks a running server (the one on the folder, or
// any live instance of the shared store).
// Each returns the process exit code and writes its output and errors to the given streams.

#include "emulator/Server.h"

#include <filesystem>
#include <map>
#include <ostream>
#include <string>

namespace Vantor::Emulator::Admin {

// Where the commands act: the data folder's own SQLite file, or the shared store `store` names
// (a postgresql:// URL) when it is not empty.
struct Location {
    Location(std::filesystem::path folder, std::string storeUrl = {})
        : dataDir(std::move(folder)), store(std::move(storeUrl)) {}
    std::filesystem::path dataDir;
    std::string store;
};

int PrintMail(const Location& where, const std::string& address, std::ostream& out,
              std::ostream& err);
// `value` starting with '@' names a file whose contents become the value.
int SetConfig(const Location& where, const std::string& key, const std::string& value,
              std::ostream& out, std::ostream& err);
// Where `config list` finds the remote-config defaults, as `serve` takes them. Both paths empty:
// what the last server on the data folder served from.
struct ConfigListing {
    std::filesystem::path contentDir;
    std::filesystem::path settingsFile;
    bool full = false;  // whole values; otherwise a long or multi-line value shows its start
};
// Every value GET /config serves, by key, each with where it comes from: a stored value
// (`config set`, over any default) or a default of the settings (a text, or a file under the
// content folder). "{{content}}" is shown expanded while a server runs on the folder.
int ListConfig(const Location& where, std::ostream& out, std::ostream& err,
               const ConfigListing& listing = {});
int PrintEvents(const Location& where, const std::string& name, std::ostream& out,
                std::ostream& err);
// Sends through the server running on the folder (exit code 3: no app holds that token now).
int SendPush(const Location& where, const PushMessage& message, std::ostream& out,
             std::ostream& err);
// The push tokens issued so far: app instance, token, and the account that uploaded it, if any.
// A support agent's reply in the conversation of `user` (the vendor id or the address the
// support SDK logged in with); the app's unread count rises at its next poll.
int SupportReply(const Location& where, const std::string& user, const std::string& text,
                 std::ostream& out, std::ostream& err);
int ListPushTokens(const Location& where, std::ostream& out, std::ostream& err);

}  // namespace Vantor::Emulator::Admin
