#include "emulator/Rules.h"

namespace Vantor::Emulator {

bool CanRead(const std::string& uid, const Path&) {
    return !uid.empty();
}

// Only the owner writes users/<uid>; any signed-in user writes requests/<uid> and other paths;
// nobody writes the root or a whole top-level collection of users or inboxes.
bool CanWrite(const std::string& uid, const Path& path) {
    if (uid.empty() || path.empty()) return false;
    if (path[0] == "users") return path.size() >= 2 && path[1] == uid;
    if (path[0] == "requests") return path.size() >= 2;
    return true;
}

}  // namespace Vantor::Emulator
