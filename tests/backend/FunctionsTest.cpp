/*
 * Pins down the wire format and the error text of function calls, using canned FakeServer routes.
 * One test follows a successful call out and back; the other sends a table of bad answers through
 * a single app, replacing the same route each round. Errors are compared as whole strings of the
 * form CODE: message.
 */
#include <nlohmann/json.hpp>

#include "tests/backend/BackendFixture.h"

namespace Vantor::Backend::Testing {
namespace {

class FunctionsClientTest : public BackendTest {};

TEST_F(FunctionsClientTest, PostsThePayloadUnderDataAndReturnsTheResult) {
    server.Reply("POST", "/functions/getLinkCode", 200,
                 Json{{"result", {{"response", "http://link"}}}});
    App& app = MakeApp();
    const Json payload{{"email", "a@b.c"}, {"code", "AB12CD"}, {"build", {{"debug", false}}}};
    auto call = app.GetFunctions().CallAsync("getLinkCode", payload);
    ASSERT_TRUE(Wait(call));
    ASSERT_TRUE(call.IsCompletedSuccessfully()) << call.Error();
    EXPECT_EQ(call.Result()["response"], "http://link");

    const auto request = server.LastTo("/functions/getLinkCode");
    EXPECT_EQ(request->JsonBody(), Json({{"data", payload}}));
    EXPECT_EQ(request->Header("Content-Type"), "application/json");
    // Header gives "" for a missing header: with nobody signed in, the call goes out without
    // credentials.
    EXPECT_EQ(request->Header("Authorization"), "");
}

TEST_F(FunctionsClientTest, ErrorsCarryTheServerCodeAndMessage) {
    // One raw answer and the error it must produce. A code that is not a string falls back to the
    // HTTP status, and a message that is not a string falls back to the whole body: status 400
    // with code 5 gives "HTTP_400: " followed by the body.
    struct Case {
        int status;
        // Sent as it is. As a std::string it can hold the NUL byte of the last case, where valid
        // JSON followed by a NUL and more text must still be rejected.
        std::string body;
        std::string expected;
    };
    const std::vector<Case> cases{
        {400, R"({"error":{"code":"INVALID_ARGUMENT","message":"email missing"}})",
         "INVALID_ARGUMENT: email missing"},
        {429, R"({"error":{"code":"RESOURCE_EXHAUSTED","message":"slow down"}})",
         "RESOURCE_EXHAUSTED: slow down"},
        {500, "Internal Server Error", "HTTP_500: Internal Server Error"},
        {200, "not json", "INVALID_RESPONSE: the backend's answer is not JSON"},
        {200, R"({"data":1})", "INVALID_RESPONSE: the function's answer has no \"result\""},
        // Whatever answers at the backend's address must not bring the app down.
        {400, R"({"error":{"code":5,"message":{}}})",
         R"(HTTP_400: {"error":{"code":5,"message":{}}})"},
        {403, R"({"error":{"code":"PERMISSION_DENIED","message":[1]}})",
         R"(PERMISSION_DENIED: {"error":{"code":"PERMISSION_DENIED","message":[1]}})"},
        {500, R"({"error":"boom"})", R"(HTTP_500: {"error":"boom"})"},
        {200, std::string(R"({"result":1})") + '\0' + "garbage",
         "INVALID_RESPONSE: the backend's answer is not JSON"},
    };
    App& app = MakeApp();
    for (const auto& c : cases) {
        // The case is captured by value because the handler stays registered in the server after
        // this round ends.
        server.On("POST", "/functions/f", [c](const HttpRequest&, HttpResponse& res) {
            res.status = c.status;
            res.SetContent(c.body, "application/json");
        });
        auto call = app.GetFunctions().CallAsync("f", Json::object());
        ASSERT_TRUE(Wait(call));
        EXPECT_TRUE(call.IsFaulted());
        EXPECT_EQ(call.Error(), c.expected);
    }
}

}  // namespace
}  // namespace Vantor::Backend::Testing
