/*
 * Exercises the emulator's smaller services: configuration, push messages, analytics and crash
 * reports, content files, time, country lookup, and what survives a restart. State is reached by
 * three routes that must agree: HTTP requests, direct calls on m_server, and Admin functions that
 * work on the data folder while the server runs. Tests often write by one route and read by
 * another, so a pass shows that the routes share one store. Tests that change the settings write
 * them first and then restart the server. Time comes from the fixture's m_now, which lets answers
 * be compared exactly.
 */
#include "EmulatorFixture.h"

#include "emulator/Admin.h"

#include <zlib.h>

#include <sstream>

namespace Vantor::Emulator::Testing {
namespace {

using nlohmann::json;

// An empty subclass gives these tests their own suite name while they use the fixture's server,
// folders and request helpers.
class ServicesTest : public EmulatorTest {};

TEST_F(ServicesTest, RemoteConfigRoundTrip) {
    // One value goes in through the running server and the next two through the admin command, so
    // the single fetch below covers both ways of writing.
    m_server.SetConfig("vozedo_index", R"({"games": []})");
    const auto file = m_root / "placements.json";
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the admin command reads them. The leading @ in its argument asks for the text of the file
    // instead of the argument itself.
    std::ofstream(file) << "[1,2]";
    std::ostringstream out, err;
    // The admin command writes the data folder directly; the running server sees it at once.
    ASSERT_EQ(Admin::SetConfig(m_root / "data", "zad_placements", "@" + file.string(), out, err), 0)
        << err.str();
    ASSERT_EQ(Admin::SetConfig(m_root / "data", "required_app_version", "1.2.0", out, err), 0);
    const auto fetched = Request("GET", "/config");
    ASSERT_EQ(fetched.status, 200);
    // Values stay strings even when their text is JSON: "[1,2]" is compared as text, not as an
    // array. The whole object is compared, so an unexpected extra key fails too.
    EXPECT_EQ(fetched.body["values"], json({{"vozedo_index", R"({"games": []})"},
                                            {"zad_placements", "[1,2]"},
                                            {"required_app_version", "1.2.0"}}));
    EXPECT_EQ(fetched.body["fetchTime"], m_now.load());
    std::ostringstream listed;
    ASSERT_EQ(Admin::ListConfig(m_root / "data", listed, err), 0);
    EXPECT_NE(listed.str().find("required_app_version = 1.2.0"), std::string::npos);
    // A file that cannot be read makes the command return a nonzero code.
    EXPECT_NE(Admin::SetConfig(m_root / "data", "k", "@/no/such/file", out, err), 0);
}

TEST_F(ServicesTest, ConfigDefaultsComeFromSettingsAndGiveWayToSetValues) {
    std::filesystem::create_directories(m_root / "content" / "catalogue");
    std::ofstream(m_root / "content" / "catalogue" / "index.json")
        << R"({"icon": "{{content}}/media/a.png"})";
    // A default that starts with @ names a file relative to the content folder; any other default
    // is served as written.
    WriteSettings({{"config.defaults",
                    {{"vozedo_index", "@catalogue/index.json"},
                     {"required_app_version", "1.0.0"},
                     {"escape", "@../settings.json"}}}});
    // The new defaults are picked up through this restart, while the stored value set further down
    // shows at the next fetch without one.
    RestartServer();
    auto values = Request("GET", "/config").body["values"];
    // The mark {{content}} becomes the server's address plus /content: with m_base written as B,
    // the icon reads B/content/media/a.png.
    EXPECT_EQ(values["vozedo_index"], R"({"icon": ")" + m_base + R"(/content/media/a.png"})");
    EXPECT_EQ(values["required_app_version"], "1.0.0");
    EXPECT_FALSE(values.contains("escape"));  // a default may not read outside the content folder
    m_server.SetConfig("required_app_version", "2.0.0");
    EXPECT_EQ(Request("GET", "/config").body["values"]["required_app_version"], "2.0.0");
    // The expanded text is kept between fetches, but a rewritten file shows at the next one.
    std::ofstream(m_root / "content" / "catalogue" / "index.json")
        << "{{content}}{{content}}/x{{content";
    // Two marks side by side are both replaced, and the unclosed one at the end stays as plain
    // text. With m_base as B the file expands to B/content, B/content again, then /x{{content.
    EXPECT_EQ(Request("GET", "/config").body["values"]["vozedo_index"],
              m_base + "/content" + m_base + "/content/x{{content");
}

TEST_F(ServicesTest, ConfigListShowsWhatTheServerServesAndWhereEachValueComesFrom) {
    std::filesystem::create_directories(m_root / "content" / "catalogue");
    // The padding of 300 characters takes the index past the 80 bytes that the listing shows, so
    // the shortened form is used.
    const std::string longTail(300, 'x');
    std::ofstream(m_root / "content" / "catalogue" / "index.json")
        << R"({"icon": "{{content}}/a.png", "pad": ")" << longTail << "\"}\n";
    // Each default takes a different path through the listing: a file that exists, a plain value
    // that a stored one will override, and a file that is missing.
    WriteSettings({{"config.defaults",
                    {{"vozedo_index", "@catalogue/index.json"},
                     {"required_app_version", "1.0.0"},
                     {"zad_placements", "@liveops/none.json"}}}});
    RestartServer();
    m_server.SetConfig("required_app_version", "2.0.0");
    m_server.SetConfig("zuza_index", "{}");
    // The served text is the reference for the listing, so the expected size and first 80 bytes
    // come from the server's own expansion and not from a copy made by the test.
    const auto served = Request("GET", "/config").body["values"];
    const std::string index = served["vozedo_index"];

    // Runs the listing and returns its text. The code is checked with EXPECT because ASSERT
    // returns without a value and would not compile in a lambda that returns a string.
    const auto list = [this](const Admin::ConfigListing& listing = {}) {
        std::ostringstream out, err;
        EXPECT_EQ(Admin::ListConfig(m_root / "data", out, err, listing), 0) << err.str();
        return out.str();
    };
    // No flags: the defaults the running server on the folder serves, expanded as it expands them.
    const std::string shown = list();
    // The newline in the pattern pins the note about the origin to the end of the line.
    EXPECT_NE(shown.find("required_app_version = 2.0.0  [stored, over the default]\n"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("zuza_index = {}  [stored]\n"), std::string::npos) << shown;
    // A long value is cut after 80 bytes, then followed by its full size and its origin, so a
    // reader can tell that it was shortened.
    EXPECT_NE(shown.find("vozedo_index = " + index.substr(0, 80) + " ... (" +
                         std::to_string(index.size()) + " bytes)  [default, file " +
                         "catalogue/index.json]\n"),
              std::string::npos)
        << shown;
    // A default whose file is missing still gets a line, which names the file. The server leaves
    // that key out of its answer altogether, as the check on served shows.
    EXPECT_NE(shown.find("zad_placements: not served (default file liveops/none.json cannot be "
                         "read)\n"),
              std::string::npos)
        << shown;
    EXPECT_FALSE(served.contains("zad_placements"));
    // With full set, the uncut value runs right up to the two spaces before the origin note.
    EXPECT_NE(list({.full = true}).find("vozedo_index = " + index + "  ["), std::string::npos);

    // Stopped, the folder still knows what it served from; the address is then unknown.
    m_server.Stop();
    const std::string stopped = list();
    // The mark sits near the start of the value, well within the first 80 bytes, so a shortened
    // line still shows it unexpanded.
    EXPECT_NE(stopped.find(R"(vozedo_index = {"icon": "{{content}}/a.png")"), std::string::npos)
        << stopped;
    EXPECT_NE(stopped.find("({{content}} is served as"), std::string::npos);
    // Sources given: these win over the folder's record.
    std::ofstream(m_root / "other.json")
        << R"({"config.defaults": {"required_app_version": "0.9"}, "auth.password_iterations": 10})";
    const std::string other =
        list({.contentDir = m_root / "content", .settingsFile = m_root / "other.json"});
    // The other settings file has no vozedo_index, so its absence here shows that the given
    // defaults replace the recorded ones and are not merged with them. The stored 2.0.0 still wins
    // over this file's 0.9.
    EXPECT_EQ(other.find("vozedo_index"), std::string::npos) << other;
    EXPECT_NE(other.find("required_app_version = 2.0.0  [stored, over the default]"),
              std::string::npos);
    std::ostringstream out, err;
    // A settings file that is named but cannot be read ends the command with code 1; it does not
    // fall back to the folder's record.
    EXPECT_EQ(Admin::ListConfig(m_root / "data", out, err, {.settingsFile = m_root / "no.json"}),
              1);
    EXPECT_NE(err.str().find("cannot read settings file"), std::string::npos);

    // A folder no server ran on: the stored values, and a word about the defaults.
    std::filesystem::create_directories(m_root / "fresh");
    ASSERT_EQ(Admin::SetConfig(m_root / "fresh", "k", "v", out, err), 0) << err.str();
    std::ostringstream fresh;
    ASSERT_EQ(Admin::ListConfig(m_root / "fresh", fresh, err), 0);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the text begins with this line.
    EXPECT_EQ(fresh.str().rfind("k = v  [stored]\n", 0), 0U) << fresh.str();
    EXPECT_NE(fresh.str().find("(defaults not shown"), std::string::npos) << fresh.str();
    // The test stopped the server itself, so it leaves a running one behind for the fixture.
    StartServer();
}

// Unpacks exactly one gzip member and returns its text. Data that is cut short, damaged, followed
// by more bytes or larger than 1 MiB when unpacked gives a fixed message instead. The message is
// not valid JSON, so a caller that parses the result notices the failure.
std::string Gunzip(const std::string& data) {
    z_stream stream{};
    // Window bits of 31 are 15 for the largest window plus 16, which makes zlib expect a gzip
    // header and trailer and reject zlib or raw streams.
    if (inflateInit2(&stream, 31) != Z_OK) return "(no inflater)";
    std::string out(1 << 20, '\0');
    // The cast is needed because next_in is not a pointer to const by default; inflate only reads
    // from it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // One call is enough because the whole input and the whole output buffer are handed over at
    // once. Z_STREAM_END is returned only when the stream is complete and its checksum matches.
    const int code = inflate(&stream, Z_FINISH);
    // What remains in avail_out was never written, so the difference is the unpacked length: with
    // 1048000 of 1048576 bytes left, 576 are kept.
    out.resize(out.size() - stream.avail_out);
    // Input left over after the end of the stream means trailing bytes, which count as a failure
    // too.
    const bool whole = code == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    return whole ? out : "(not one whole gzip member)";
}

TEST_F(ServicesTest, ConfigComesCompressedToClientsThatTakeGzip) {
    std::string big;
    // This gives about 37 kB of nearly equal entries, which compress far below the quarter of the
    // plain size demanded later. The text ends in a comma and is no JSON document, which does not
    // matter as values are plain strings.
    for (int i = 0; i < 2000; ++i) big += "{\"id\": \"game" + std::to_string(i) + "\"},";
    m_server.SetConfig("vozedo_index", big);
    httplib::Client client(m_base);
    client.set_decompress(false);  // the bytes as sent
    // The test names no encoding here; this answer is the plain body that the compressed ones are
    // measured against.
    const auto plain = client.Get("/config");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->has_header("Content-Encoding"));
    // The accepted forms are a lone name, gzip with a weight after another encoding, and capital
    // letters with no space after the comma.
    for (const char* accepted : {"gzip", "deflate, gzip;q=0.8", "br,GZIP"}) {
        const auto packed = client.Get("/config", {{"Accept-Encoding", accepted}});
        ASSERT_TRUE(packed) << accepted;
        EXPECT_EQ(packed->get_header_value("Content-Encoding"), "gzip") << accepted;
        EXPECT_LT(packed->body.size(), plain->body.size() / 4) << accepted;
        // The false argument turns parse exceptions off, so damaged data becomes a discarded value
        // and the failure names the header that led to it.
        const auto unpacked = json::parse(Gunzip(packed->body), nullptr, false);
        ASSERT_FALSE(unpacked.is_discarded()) << accepted;
        // The two answers come from separate requests, so the values are compared in full while
        // fetchTime is only checked to be a number.
        EXPECT_EQ(unpacked["values"], json::parse(plain->body)["values"]) << accepted;
        EXPECT_TRUE(unpacked["fetchTime"].is_number()) << accepted;
    }
    // A weight of 0 refuses gzip although the name is present, and x-gzipped merely contains it.
    // Searching the header for the word alone would get both wrong.
    for (const char* refused : {"identity", "gzip;q=0", "x-gzipped"}) {
        const auto answer = client.Get("/config", {{"Accept-Encoding", refused}});
        ASSERT_TRUE(answer) << refused;
        EXPECT_FALSE(answer->has_header("Content-Encoding")) << refused;
    }
    // A change after a compressed answer is compressed afresh.
    m_server.SetConfig("vozedo_index", "[]");
    const auto changed = client.Get("/config", {{"Accept-Encoding", "gzip"}});
    ASSERT_TRUE(changed);
    EXPECT_EQ(json::parse(Gunzip(changed->body), nullptr, false)["values"]["vozedo_index"], "[]");
}

TEST_F(ServicesTest, PushReachesOnlyTheAddressedApp) {
    SseClient first(m_base);
    SseClient second(m_base);
    // The id of an open event stream is what a registration uses to say where pushes for that app
    // instance should go.
    const auto firstId = first.StreamId();
    const auto secondId = second.StreamId();
    const auto token = Post("/messaging/register", {{"instanceId", "app-1"}, {"streamId", firstId}})
                           .body.value("token", "");
    ASSERT_FALSE(token.empty());
    const auto other =
        Post("/messaging/register", {{"instanceId", "app-2"}, {"streamId", secondId}})
            .body.value("token", "");
    EXPECT_NE(token, other);
    // The same app instance keeps its token.
    EXPECT_EQ(Post("/messaging/register", {{"instanceId", "app-1"}, {"streamId", firstId}})
                  .body.value("token", ""),
              token);
    // Registering with a stream id that no client holds is answered with 404.
    EXPECT_EQ(Post("/messaging/register", {{"instanceId", "app-3"}, {"streamId", "nope"}}).status,
              404);

    // The fields are, in order, the token, title, body, data and link.
    ASSERT_TRUE(
        m_server.SendPush({token, "Hello", "New game", {{"deep_link", "vantor://g/1"}}, ""}));
    // The push arrives over the event stream and not as part of SendPush, so the test waits for a
    // matching event before it looks at the contents.
    const auto push = first.WaitFor([](const SseEvent& e) { return e.event == "push"; });
    ASSERT_TRUE(push);
    EXPECT_EQ(push->data["title"], "Hello");
    EXPECT_EQ(push->data["data"]["deep_link"], "vantor://g/1");
    // The sender gave no message id, so the one found here was added on the way.
    EXPECT_FALSE(push->data.value("messageId", "").empty());

    std::ostringstream out, err;
    // This push enters through the data folder, and the running server has to pick it up and
    // deliver it to the second stream.
    ASSERT_EQ(
        Admin::SendPush(m_root / "data",
                        {other, "Admin", "Text", {{"k", "v"}}, "vantor://hub/game/7"}, out, err),
        0)
        << err.str();
    const auto adminPush = second.WaitFor([](const SseEvent& e) { return e.event == "push"; });
    ASSERT_TRUE(adminPush);
    EXPECT_EQ(adminPush->data["body"], "Text");
    EXPECT_EQ(adminPush->data["data"]["k"], "v");
    EXPECT_EQ(adminPush->data["link"], "vantor://hub/game/7");
    std::ostringstream tokens;
    ASSERT_EQ(Admin::ListPushTokens(m_root / "data", tokens, err), 0);
    EXPECT_EQ(tokens.str().rfind("instance token [user]\n", 0), 0u) << tokens.str();
    EXPECT_NE(tokens.str().find("app-1 " + token + "\n"), std::string::npos) << tokens.str();
    EXPECT_NE(tokens.str().find("app-2 " + other + "\n"), std::string::npos);
    // Waiting for the second app's push first gives a message sent to both streams a chance to
    // show up here.
    for (const auto& event : first.Events()) EXPECT_NE(event.data.value("title", ""), "Admin");
    // A token that was never registered makes SendPush return false.
    EXPECT_FALSE(m_server.SendPush({"unknown", "t", "b", {}, ""}));

    httplib::Client client(m_base);
    // The HTTP route for pushes asks for a key in a header, and a wrong one is answered with 403.
    EXPECT_EQ(
        client
            .Post("/admin/push", {{"X-Admin-Key", "wrong"}}, R"({"token":"x"})", "application/json")
            ->status,
        403);
}

TEST_F(ServicesTest, AnalyticsKeepTypedParameters) {
    // Each parameter states its type beside its value, so 3 is stored as a long and 0.5 as a
    // double by declaration, not by guessing from the JSON number. The second event has neither
    // params nor time, and the batch must be accepted all the same.
    const json batch = {{"appInstanceId", "app-1"},
                        {"userId", "vendor-9"},
                        {"events",
                         {{{"name", "login_attempt"},
                           {"params",
                            {{"source", {{"type", "string"}, {"value", "Login"}}},
                             {"attempt", {{"type", "long"}, {"value", 3}}},
                             {"ratio", {{"type", "double"}, {"value", 0.5}}}}},
                           {"time", 1234}},
                          {{"name", "user_logout"}}}}};
    ASSERT_EQ(Post("/analytics/events", batch).status, 200);
    const auto records = m_server.Analytics("login_attempt");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].userId, "vendor-9");
    EXPECT_EQ(records[0].timeMs, 1234);
    ASSERT_EQ(records[0].params.size(), 3u);
    // Parameters are matched by name because the order of keys in a JSON object carries no
    // meaning. There are exactly three, so the last branch can only be ratio.
    for (const auto& param : records[0].params) {
        if (param.name == "source") {
            EXPECT_EQ(param.type, EventParam::Type::String);
            EXPECT_EQ(param.stringValue, "Login");
        } else if (param.name == "attempt") {
            EXPECT_EQ(param.type, EventParam::Type::Long);
            EXPECT_EQ(param.longValue, 3);
        } else {
            EXPECT_EQ(param.type, EventParam::Type::Double);
            EXPECT_DOUBLE_EQ(param.doubleValue, 0.5);
        }
    }
    json wrongType = batch;
    // The value is now the text "3" under the type long. The batch is refused, and the count of
    // login_attempt stays at 1, so the valid parts of that event were not stored either.
    wrongType["events"][0]["params"]["attempt"] = {{"type", "long"}, {"value", "3"}};
    EXPECT_EQ(Post("/analytics/events", wrongType).status, 400);
    EXPECT_EQ(m_server.Analytics("login_attempt").size(), 1u);

    EXPECT_EQ(Post("/analytics/userProperty",
                   {{"appInstanceId", "app-1"}, {"name", "vendor_id"}, {"value", "v9"}})
                  .status,
              200);
    EXPECT_EQ(Post("/analytics/userId", {{"appInstanceId", "app-1"}, {"userId", "v9"}}).status,
              200);
    EXPECT_EQ(Post("/analytics/screen",
                   {{"appInstanceId", "app-1"}, {"screenName", "Hub"}, {"screenClass", "login"}})
                  .status,
              200);
    EXPECT_EQ(Post("/crash/report", {{"appInstanceId", "app-1"},
                                     {"userId", "v9"},
                                     {"message", "FeedbackLRSentFailure"},
                                     {"stack", "at x"},
                                     {"fatal", false}})
                  .status,
              200);
    // The fatal field has to be a boolean; the text "no" is refused.
    EXPECT_EQ(Post("/crash/report", {{"appInstanceId", "app-1"}, {"fatal", "no"}}).status, 400);
    // Six records are the two events of the first batch, the user property, the user id, the
    // screen and the one valid crash report. The two refused posts add nothing.
    EXPECT_EQ(m_server.Analytics().size(), 6u);
    std::ostringstream out, err;
    // The name argument filters the printout, so the line for vendor_id appears and the login
    // events do not.
    ASSERT_EQ(Admin::PrintEvents(m_root / "data", "vendor_id", out, err), 0);
    EXPECT_NE(out.str().find("userProperty vendor_id"), std::string::npos);
    EXPECT_EQ(out.str().find("login_attempt"), std::string::npos);
}

// A phone resends a batch whose answer it lost: events it named before are stored once, per app
// instance (another instance may use the same id).
TEST_F(ServicesTest, EventIdsSeenBeforeAreStoredOnce) {
    // Builds a batch of events with the same name, one for each id; an empty list gives an empty
    // events array.
    const auto batch = [](const std::string& instance, std::vector<std::string> ids) {
        json events = json::array();
        for (const auto& id : ids) events.push_back({{"id", id}, {"name", "login_attempt"}});
        return json{{"appInstanceId", instance}, {"userId", "v1"}, {"events", events}};
    };
    // The first batch stores e1 and e2, the second adds only e3, and the third adds e4 once
    // although it names it twice, which makes 4. The same e1 from app-2 then makes 5.
    ASSERT_EQ(Post("/analytics/events", batch("app-1", {"e1", "e2"})).status, 200);
    ASSERT_EQ(Post("/analytics/events", batch("app-1", {"e1", "e2", "e3"})).status, 200);
    ASSERT_EQ(Post("/analytics/events", batch("app-1", {"e4", "e4"})).status, 200);
    EXPECT_EQ(m_server.Analytics("login_attempt").size(), 4u);
    ASSERT_EQ(Post("/analytics/events", batch("app-2", {"e1"})).status, 200);
    EXPECT_EQ(m_server.Analytics("login_attempt").size(), 5u);
    // Events without an id are kept as they come.
    ASSERT_EQ(Post("/analytics/events", batch("app-1", {})).status, 200);
    // The empty batch just sent added nothing. The two events here are identical but have no id to
    // compare, so both are stored: 5 + 2 = 7.
    json unnamed = batch("app-1", {});
    unnamed["events"] = {{{"name", "login_attempt"}}, {{"name", "login_attempt"}}};
    ASSERT_EQ(Post("/analytics/events", unnamed).status, 200);
    EXPECT_EQ(m_server.Analytics("login_attempt").size(), 7u);
    // An id must be a string; the number 7 is refused with 400.
    json badId = batch("app-1", {});
    badId["events"] = {{{"name", "login_attempt"}, {"id", 7}}};
    EXPECT_EQ(Post("/analytics/events", badId).status, 400);
}

TEST_F(ServicesTest, ContentHonoursRange) {
    httplib::Client client(m_base);
    const auto whole = client.Get("/content/media/clip.bin");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->body, Sample());
    // Both ends of a byte range are inclusive, so 100-199 is 100 bytes and matches substr(100,
    // 100). The total of 1000 after the slash is the size of the whole file.
    const auto part = client.Get("/content/media/clip.bin", {{"Range", "bytes=100-199"}});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->get_header_value("Content-Range"), "bytes 100-199/1000");
    EXPECT_EQ(part->body, Sample().substr(100, 100));
    // A range without an end runs to the last byte: from 990 of 1000 that leaves 10 bytes.
    const auto tail = client.Get("/content/media/clip.bin", {{"Range", "bytes=990-"}});
    EXPECT_EQ(tail->body, Sample().substr(990));
    EXPECT_EQ(client.Get("/content/media/missing.bin")->status, 404);
    // Paths that climb with two dots get 400, whether the dots are written plainly or
    // percent-encoded, while a file that is merely absent gets 404. A check on the raw text alone
    // would let the encoded form through.
    EXPECT_EQ(client.Get("/content/media/../settings.json")->status, 400);
    EXPECT_EQ(client.Get("/content/media/%2e%2e/%2e%2e/etc/passwd")->status, 400);
    EXPECT_EQ(client.Get("/content/settings/backend.json")->status, 404);
}

TEST_F(ServicesTest, TimeServiceAnswersUnixMilliseconds) {
    httplib::Client client(m_base);
    const auto answer = client.Get("/time");
    ASSERT_TRUE(answer);
    // The body is the bare number as text, not a JSON document.
    EXPECT_EQ(answer->body, std::to_string(m_now.load()));
    EXPECT_NE(answer->get_header_value("Content-Type").find("text/plain"), std::string::npos);
}

TEST_F(ServicesTest, CountryLookupChecksItsSecret) {
    const auto ok = Request("GET", std::string("/functions/GeoIPLookup?secret=") + kSecret);
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, json({{"country", {{"iso_code", "FR"}}}}));
    // A wrong secret and a missing one get the same answer.
    EXPECT_EQ(Request("GET", "/functions/GeoIPLookup?secret=wrong").status, 403);
    EXPECT_EQ(Request("GET", "/functions/GeoIPLookup").status, 403);
}

TEST_F(ServicesTest, CountryLookupWithoutConfiguredSecretRefusesEveryone) {
    WriteSettings({{"geoip.secret", ""}});
    RestartServer();
    EXPECT_EQ(Request("GET", "/functions/GeoIPLookup?secret=").status, 403);
}

TEST_F(ServicesTest, RestartKeepsAccountsTreeAndConfig) {
    const auto user = SignIn("va@example.com");
    Post("/auth/signUp", {{"email", "vb@example.com"}, {"password", "pw"}});
    // The name is written with the user's own token, and the same token reads it back after the
    // restart.
    Request("PATCH", "/db", {{"updates", {{"/users/" + user.uid + "/username", "Va"}}}},
            user.idToken);
    m_server.SetConfig("vozedo_index", "{}");
    RestartServer();
    // Both the id token used here and the refresh token used below were issued before the restart
    // and must still be accepted after it.
    EXPECT_EQ(Post("/auth/lookup", json::object(), user.idToken).body["user"]["email"],
              "va@example.com");
    EXPECT_EQ(
        Request("GET", "/db/users/" + user.uid + "/username", nullptr, user.idToken).body["value"],
        "Va");
    EXPECT_EQ(Request("GET", "/config").body["values"]["vozedo_index"], "{}");
    EXPECT_EQ(
        Post("/auth/signInWithPassword", {{"email", "vb@example.com"}, {"password", "pw"}}).status,
        200);
    EXPECT_EQ(Post("/auth/refresh", {{"refreshToken", user.refreshToken}}).status, 200);
    // Exactly one mail is on record for the address, so the restart neither lost it nor added
    // another.
    EXPECT_EQ(m_server.Mails("va@example.com").size(), 1u);
}

}  // namespace
}  // namespace Vantor::Emulator::Testing
