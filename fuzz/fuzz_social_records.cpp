// The social records as they are read from the database: a JSON node read as a user's profile
// (with friends and games), as a user's own request inbox and as one entry of another's; the
// profile is then written back as a record.
#include <nlohmann/json.hpp>

#include "app/social/DBSync.h"
#include "app/social/SocialRecords.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Vantor;
    auto value = nlohmann::json::parse(Fuzz::AsText(data, size), nullptr, false);
    if (value.is_discarded()) return 0;
    const auto node = std::make_shared<const Backend::Value>(std::move(value));

    DataUserProfile user("u1", {});
    user.InitFriendList();
    user.InitDBUserProfile()->HandleValueChanged({Backend::DataSnapshot("users/u1", node), {}});
    (void)DBUserProfile::ProfileToRecord(user);

    user.InitFriendRequestInbox()->InitDBFriendRequestInbox()->HandleValueChanged(
        {Backend::DataSnapshot("requests/u1", node), {}});
    DataFriendRequestInbox theirs("u2", {});
    theirs.SetEntryScope("u1");
    theirs.InitDBFriendRequestInbox()->HandleValueChanged(
        {Backend::DataSnapshot("requests/u2/u1", node), {}});
    return 0;
}
