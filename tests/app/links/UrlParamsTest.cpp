// The query operations on outside links.
#include <gtest/gtest.h>

#include "app/links/UrlParams.h"

namespace Vantor::Links {
namespace {

// Checks the query functions as plain text operations, with tables of addresses and expected
// strings and no running app. Reading decodes a value, setting edits the caller's string in place
// and escapes what it writes, and ForLog returns a form of the address fit for the log. They share
// one rule: text that is not an absolute address is not taken for a link, so reading gives an
// empty string and the other two leave it unchanged.
TEST(UrlParams, ReadsDecodedValuesOfAbsoluteAddressesOnly) {
    struct Case {
        const char* url;
        const char* key;
        const char* expected;
    };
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
    // A replaced value keeps its position, and a new one goes before the fragment, after "?" or
    // "&" as needed. In "v 9&x" the "&" must become %26, or "x" would turn into a parameter of its
    // own.
    const Case cases[] = {
        {"https://h/p?a=1&vendorId=old&b=2", "vendorId", "v-9", "https://h/p?a=1&vendorId=v-9&b=2"},
        {"https://h/p?a=1", "vendorId", "v 9&x", "https://h/p?a=1&vendorId=v%209%26x"},
        {"https://h/p", "vendorId", "v", "https://h/p?vendorId=v"},
        {"https://h/p?a=1#frag", "k", "v", "https://h/p?a=1&k=v#frag"},
        {"", "k", "v", ""},
        {"not a url", "k", "v", "not a url"},
    };
    // Taken by value because SetURLParam changes the string it is given.
    for (auto c : cases) {
        SetURLParam(c.url, c.key, c.value);
        EXPECT_EQ(c.url, c.expected);
    }
    // Both dynamicLinkId and gamePromoted are needed; the id alone does not make a dynamic link.
    EXPECT_TRUE(IsVNDynamicLink("https://h/?dynamicLinkId=1&gamePromoted=skyfarm"));
    EXPECT_FALSE(IsVNDynamicLink("https://h/?dynamicLinkId=1"));
}

TEST(UrlParams, LogFormHidesSignInCodes) {
    struct Case {
        const char* url;
        const char* kept;  // a part of the address that must survive; "" for none
    };
    // Codes must be found in nested links, repeated keys, other capitals and fragments. Escaped
    // keys count too: %43 is "C", so oob%43ode is oobCode, and %2543 needs two rounds of decoding
    // to get there.
    const Case cases[] = {
        {"https://h/auth/action?mode=signIn&oobCode=SECRET&email=a%40b.c", "mode=signIn"},
        {"https://h/auth/action?oobCode=SECRET&mode=signIn&oobCode=SECRET", "mode=signIn"},
        {"https://h/?link=https%3A%2F%2Fh%2F%3FoobCode%3DSECRET", ""},
        {"https://h/?link=https%3A%2F%2Fh%2F%3Fmode%3DsignIn%26code%3DSECRET", ""},
        {"https://h/?link=https%3A%2F%2Fh%2F%3FapiKey%3DSECRET&utm_source=mail", "utm_source=mail"},
        {"https://h/?link=https%253A%252F%252Fh%252F%253FoobCode%253DSECRET", ""},  // twice
        {"https://h/?oob%43ode=SECRET&mode=signIn", "mode=signIn"},                 // escaped key
        {"https://h/?oob%2543ode=SECRET", ""},                                      // twice
        {"https://h/?APIKEY=SECRET", ""},
        {"https://h/?token=SECRET#oobCode=SECRET", ""},
        {"https://h/?mode=signIn&apiKey=SECRET&lang=fr", "lang=fr"},
    };
    for (const auto& c : cases) {
        const auto safe = ForLog(c.url);
        EXPECT_EQ(safe.find("SECRET"), std::string::npos) << c.url << " -> " << safe;
        // Searching for "" succeeds at position 0, so cases with nothing to keep pass this check.
        EXPECT_NE(safe.find(c.kept), std::string::npos) << c.url << " -> " << safe;
        EXPECT_EQ(safe.rfind("https://h/", 0), 0u) << safe;
    }
    // Addresses with nothing to hide come back byte for byte. The key "promocode" ends in "code"
    // but is left alone, and a harmless nested link keeps its escapes.
    for (const char* plain : {"https://h/?gamePromoted=skyfarm", "https://h/?promocode=SPRING",
                              "https://h/?link=https%3A%2F%2Fh%2F%3Fpage%3D2#top", "not a url"})
        EXPECT_EQ(ForLog(plain), plain);
}

}  // namespace
}  // namespace Vantor::Links
