#include "emulator/Rules.h"

namespace Vantor::Emulator {

namespace {

// A friend-request inbox requests/<owner> is its owner's; another user reaches only the entry
// keyed by their own id (requests/<owner>/<uid>), the one the friend-request protocol lets them
// leave there.
bool OwnsInboxPath(const std::string& uid, const Path& path) {
    return path.size() >= 2 && (path[1] == uid || (path.size() >= 3 && path[2] == uid));
}

}  // namespace

// Signed-in users read profiles and other paths; an inbox only as above; nobody reads the root or
// the whole collection of inboxes, which would hold everybody's.
bool CanRead(const std::string& uid, const Path& path) {
    if (uid.empty() || path.empty()) return false;
    if (path[0] == "requests") return OwnsInboxPath(uid, path);
    return true;
}

// Only the owner writes users/<uid>; inboxes as above; any signed-in user writes other paths;
// nobody writes the root or a whole top-level collection of users or inboxes.
bool CanWrite(const std::string& uid, const Path& path) {
    if (uid.empty() || path.empty()) return false;
    if (path[0] == "users") return path.size() >= 2 && path[1] == uid;
    if (path[0] == "requests") return OwnsInboxPath(uid, path);
    return true;
}

}  // namespace Vantor::Emulator
