// The sign-in forms' address check and the mailbox reader behind the account calls.
#include "app/accounts/MailAddress.h"
#include "app/signin/SignInForms.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = Vantor::Fuzz::AsText(data, size);
    (void)Vantor::SignInForms::IsValidAddress(text);
    (void)Vantor::Accounts::ParseMailbox(text);
    return 0;
}
