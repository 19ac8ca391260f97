// The query operations on outside links.
#include <gtest/gtest.h>

#include "app/links/UrlParams.h"

namespace Vantor::Links {
namespace {

TEST(UrlParams, ReadsDecodedValuesOfAbsoluteAddressesOnly) {
    struct Case {
        const char* url;
        const char* key;
        const char* expected;
    };
    // A missing key and an address without a scheme both give an empty string, so a caller can't
    // tell them apart. The fragment is no part of the value: `id=7#top` gives 7.
    const Case cases[] = {
        {"https://vantor.example/g?gamePromoted=skyfarm&x=1", "gamePromoted", "skyfarm"},
        {"https://vantor.example/g?utm_campaign=spring%20sale", "utm_campaign", "spring sale"},
        {"vantorplus://game?id=7#top", "id", "7"},
        {"https://vantor.example/g?x=1", "missing", ""},
        {"/relative/path?gamePromoted=skyfarm", "gamePromoted", ""},
        {"gamePromoted=skyfarm", "gamePromoted", ""},
        {"", "gamePromoted", ""},
        {"https://vantor.example/g?bad=%zz", "bad", "%zz"},  // kept as written
    };
    for (const auto& c : cases) EXPECT_EQ(GetURLParam(c.url, c.key), c.expected) << c.url;
}

TEST(UrlParams, SetReplacesInPlaceOrAppendsAndEscapes) {
    struct Case {
        std::string url;
        const char* key;
        const char* value;
        const char* expected;
    };
    // A value is escaped on the way in, so `v 9&x` becomes `v%209%26x` and its `&` can't start
    // another parameter. New parameters go before the fragment, and text that is no address is
    // left as it was.
    const Case cases[] = {
        {"https://h/p?a=1&vendorId=old&b=2", "vendorId", "v-9", "https://h/p?a=1&vendorId=v-9&b=2"},
        {"https://h/p?a=1", "vendorId", "v 9&x", "https://h/p?a=1&vendorId=v%209%26x"},
        {"https://h/p", "vendorId", "v", "https://h/p?vendorId=v"},
        {"https://h/p?a=1#frag", "k", "v", "https://h/p?a=1&k=v#frag"},
        {"", "k", "v", ""},
        {"not a url", "k", "v", "not a url"},
    };
    // Each case is copied, because SetURLParam changes the string it is given.
    for (auto c : cases) {
        SetURLParam(c.url, c.key, c.value);
        EXPECT_EQ(c.url, c.expected);
    }
    // The id alone is not enough; the promoted game must be there too.
    EXPECT_TRUE(IsVNDynamicLink("https://h/?dynamicLinkId=1&gamePromoted=skyfarm"));
    EXPECT_FALSE(IsVNDynamicLink("https://h/?dynamicLinkId=1"));
}

TEST(UrlParams, LogFormHidesSignInCodes) {
    const std::string link = "https://h/auth/action?mode=signIn&oobCode=SECRET1&email=a%40b.c";
    const auto safe = ForLog(link);
    EXPECT_EQ(safe.find("SECRET1"), std::string::npos);
    EXPECT_NE(safe.find("mode=signIn"), std::string::npos);
    // Here the code sits inside an escaped inner link, where `=` is written `%3D`, so hiding must
    // reach that form as well.
    EXPECT_EQ(ForLog("https://h/?link=https%3A%2F%2Fh%2F%3FoobCode%3DSECRET2").find("SECRET2"),
              std::string::npos);
    EXPECT_EQ(ForLog("https://h/?gamePromoted=skyfarm"), "https://h/?gamePromoted=skyfarm");
}

}  // namespace
}  // namespace Vantor::Links
