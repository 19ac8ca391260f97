#pragma once
// Reading a mail address as the Internet message format writes a mailbox: an optional display
// name, then local part "@" domain (bare, or between angle brackets after a display name). The
// local part is a dot-atom or a quoted string, the domain a dot-atom or a bracketed literal;
// UTF-8 letters count as atom characters.

#include <optional>
#include <string>
#include <string_view>

namespace Vantor::Accounts {

struct Mailbox {
    std::string displayName;
    std::string localPart;
    std::string domain;
};

// nullopt when the text is not one mailbox.
std::optional<Mailbox> ParseMailbox(std::string_view text);

}  // namespace Vantor::Accounts
