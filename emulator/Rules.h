#pragma once
// The database's access rules: who may read and write which paths. `uid` is the caller's verified
// user, empty when the caller is not signed in.

#include "emulator/Tree.h"

#include <string>

namespace Vantor::Emulator {

bool CanRead(const std::string& uid, const Path& path);
bool CanWrite(const std::string& uid, const Path& path);

}  // namespace Vantor::Emulator
