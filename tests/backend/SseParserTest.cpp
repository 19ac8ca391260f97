/*
 * Feeds server-sent event text to the parser and compares the event name and data handed to its
 * callback. One test covers chunk boundaries, joined data lines and the default event name; the
 * other covers the size limit given as the second constructor argument.
 */
#include <gtest/gtest.h>

#include "platform/backend/SseParser.h"

namespace Vantor::Backend::detail {
namespace {

TEST(SseParser, ParsesEventsSplitAnywhere) {
    std::vector<std::pair<std::string, std::string>> events;
    SseParser parser(
        [&](const std::string& e, const std::string& d) { events.emplace_back(e, d); });
    const std::string body =
        ": keep-alive\r\n\r\nevent: hello\r\ndata: {\"streamId\":\"s\"}\r\n\r\n"
        "event: value\ndata: line1\ndata: line2\n\ndata: plain\n\n";
    // One-byte chunks put a boundary inside each CRLF pair and field name, so the parser has to
    // carry its state between calls.
    for (const char c : body) parser.Feed(std::string_view(&c, 1));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], (std::pair<std::string, std::string>{"hello", "{\"streamId\":\"s\"}"}));
    EXPECT_EQ(events[1].second, "line1\nline2");
    EXPECT_EQ(events[2].first, "message");
}

TEST(SseParser, OversizedEventFailsTheParser) {
    int events = 0;
    SseParser parser([&](const std::string&, const std::string&) { ++events; }, 64);
    EXPECT_FALSE(parser.Feed("data: " + std::string(100, 'x')));
    EXPECT_TRUE(parser.Failed());
    // A blank line would normally end the event, but failure is permanent, so nothing is
    // delivered.
    EXPECT_FALSE(parser.Feed("\n\n"));
    EXPECT_EQ(events, 0);
}

}  // namespace
}  // namespace Vantor::Backend::detail
