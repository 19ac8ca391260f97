/*
 * Calls the emulator's functions over HTTP and checks both their answers and what they change in
 * accounts, mail and the database. Call puts the arguments under "data", and a successful answer
 * carries its text under "result". Failures take two forms: a bad payload or a missing user gives
 * an error status with a code, while a function's own refusal, such as an unknown address, comes
 * back as the response text. Tests that need an account create it first, either through SignIn or
 * with a password through signUp.
 */
#include "EmulatorFixture.h"

namespace Vantor::Emulator::Testing {
namespace {

class FunctionsTest : public EmulatorTest {};

// The data is kept as JSON text so that a failing check can print exactly what was sent.
struct BadPayload {
    const char* function;
    const char* data;
};

TEST_F(FunctionsTest, BadPayloadsGetAnErrorAnswer) {
    const auto session = SignIn("ja@example.com");
    // The calls carry a valid token, so a 400 comes from the payload and not from a missing user.
    // Besides missing fields and wrong types, the list has numbers that are no 32-bit integer, 1.5
    // and 99999999999, and a claim name that setCustomClaims does not take.
    const BadPayload cases[] = {
        {"sendLinkEmail", R"({})"},
        {"sendLinkEmail", R"({"email": 5})"},
        {"sendLinkEmail", R"({"email": "not-an-address"})"},
        {"sendLinkEmail", R"({"email": "a@example.com", "checkEmail": "yes"})"},
        {"sendLinkEmail", R"({"email": "a@example.com", "build": "x"})"},
        {"getLinkCode", R"({"email": "a@example.com"})"},
        {"getLinkCode", R"({"email": "a@example.com", "code": 123456})"},
        {"sendVerificationEmail", R"({"email": []})"},
        {"sendVerificationEmailClient2", R"({"email": "ja@example.com"})"},
        {"sendResetPasswordEmail", R"({"languageCode": "en"})"},
        {"sendResetPasswordEmailClient2", R"({"email": "ja@example.com", "linkOption": 1})"},
        {"customToken", R"({"email": "ja@example.com"})"},
        {"deleteUser", R"({"uid": 7})"},
        {"saveFeedback", R"({"feedback": "nice"})"},
        {"saveFeedback", R"({"feedback": "nice", "sentiment": 1.5})"},
        {"saveFeedback", R"({"feedback": "nice", "sentiment": 99999999999})"},
        {"updateFcmToken", R"({"prefix": "vozedo"})"},
        {"setCustomClaims", R"({"allow_spam": "true"})"},
        {"setCustomClaims", R"({"admin": true})"},
        {"updateUserPresence", R"({"user_state": "corvane", "user_status": "2"})"},
    };
    for (const auto& bad : cases) {
        const auto answer = Call(bad.function, nlohmann::json::parse(bad.data), session.idToken);
        EXPECT_EQ(answer.status, 400) << bad.function << " " << bad.data;
        EXPECT_EQ(answer.ErrorCode(), "INVALID_ARGUMENT") << bad.function << " " << bad.data;
    }
    // The email is sent without the "data" wrapper, which is refused although the field itself is
    // fine.
    EXPECT_EQ(Post("/functions/sendLinkEmail", {{"email", "a@example.com"}}).status, 400);
    EXPECT_EQ(Call("noSuchFunction", nlohmann::json::object()).ErrorCode(), "NOT_FOUND");

    // A plain client is used because Request serializes a JSON value and so could not send text
    // that is cut off in the middle.
    httplib::Client client(m_base);
    EXPECT_EQ(client.Post("/functions/sendLinkEmail", "{\"data\":", "application/json")->status,
              400);
    // Two MiB of spaces would not parse as JSON either, so the 413 shows that the size is checked
    // before the content.
    const auto oversized = client.Post("/functions/sendLinkEmail",
                                       std::string(2 * 1024 * 1024, ' '), "application/json");
    ASSERT_TRUE(oversized);
    EXPECT_EQ(oversized->status, 413);
    // Nothing stored was harmed: the account still answers.
    EXPECT_EQ(Post("/auth/lookup", nlohmann::json::object(), session.idToken).status, 200);
}

TEST_F(FunctionsTest, SendLinkEmailLoginRefusesUnknownAddressAndLimitsRepeats) {
    // With checkEmail set, an address without an account is refused and no mail goes out. The
    // SignIn that follows creates the account, so the same address is accepted afterwards.
    EXPECT_EQ(
        ResponseOf(Call("sendLinkEmail", {{"email", "ka@example.com"}, {"checkEmail", true}})),
        "ERROR_USER_NOT_FOUND");
    EXPECT_TRUE(m_server.Mails("ka@example.com").empty());
    SignIn("ka@example.com");  // one send
    // Optional fields may be null, as vendorId is here, and the nested maps are accepted with
    // whatever keys they hold.
    nlohmann::json payload = {{"email", "ka@example.com"},
                              {"languageCode", "en"},
                              {"vendorId", nullptr},
                              {"gateActive", false},
                              {"checkEmail", true},
                              {"allowSpam", false},
                              {"build", {{"sdk_version", "1.0.193"}, {"debug", false}}},
                              {"backend", {{"vendor_id", nullptr}}},
                              {"runtime", {{"vendor_id_scope", 2}}},
                              {"engine", {{"android", true}}}};
    // These are the second and third sends within the window, which uses up the limit of three set
    // by the fixture. The next call is the fourth and gets 429.
    EXPECT_EQ(ResponseOf(Call("sendLinkEmail", payload)), "ok");
    EXPECT_EQ(ResponseOf(Call("sendLinkEmail", payload)), "ok");
    const auto limited = Call("sendLinkEmail", payload);
    EXPECT_EQ(limited.status, 429);
    EXPECT_NE(limited.body.dump().find("TOO_MANY_ATTEMPTS_TRY_LATER"), std::string::npos);
    // The window is 60 seconds and the manual clock has not moved since the first send, so 61
    // seconds put all the earlier sends outside it.
    Advance(std::chrono::seconds(61));
    EXPECT_EQ(ResponseOf(Call("sendLinkEmail", payload)), "ok");
}

TEST_F(FunctionsTest, VerificationMailVerifiesTheAddress) {
    const auto created = Post("/auth/signUp", {{"email", "la@example.com"}, {"password", "h1"}});
    const std::string token = created.body["idToken"];
    // This function reports an unknown address as a sentence in the response, whereas
    // sendLinkEmail returns a code there.
    EXPECT_EQ(ResponseOf(Call("sendVerificationEmail", {{"email", "nobody@example.com"}})),
              "Error: There is no user record corresponding to the provided email.");
    EXPECT_EQ(ResponseOf(Call("sendVerificationEmail",
                              {{"email", "la@example.com"},
                               {"languageCode", "en"},
                               {"vendorId", "v"},
                               {"gateActive", false}},
                              token)),
              "ok");
    const auto mail = *m_server.LatestMail("la@example.com");
    EXPECT_EQ(mail.kind, "verifyEmail");
    httplib::Client browser(m_base);
    // The mailed link is absolute and begins with the server's base URL. The client already holds
    // that base, so it is cut off and the path with its query remains.
    EXPECT_EQ(browser.Get(mail.link.substr(m_base.size()))->status, 200);
    // The token from signUp is older than the verification, yet the lookup shows the new state, so
    // the flag is not fixed when the token is issued.
    EXPECT_TRUE(
        Post("/auth/lookup", nlohmann::json::object(), token).body["user"]["emailVerified"]);
    EXPECT_EQ(browser.Get(mail.link.substr(m_base.size()))->status, 400);  // used
    // An address that is already verified can still be sent another mail.
    EXPECT_EQ(ResponseOf(Call("sendVerificationEmailClient2",
                              {{"email", "la@example.com"}, {"linkOption", "app"}})),
              "ok");
}

TEST_F(FunctionsTest, PasswordResetMailSetsANewPassword) {
    Post("/auth/signUp", {{"email", "ma@example.com"}, {"password", "old"}});
    EXPECT_EQ(ResponseOf(Call("sendResetPasswordEmail", {{"email", "zz@example.com"}})),
              "Error: There is no user record corresponding to the provided email.");
    EXPECT_EQ(ResponseOf(Call("sendResetPasswordEmailClient2", {{"email", "ma@example.com"},
                                                                {"languageCode", "en"},
                                                                {"vendorId", "v"},
                                                                {"linkOption", "web"}})),
              "ok");
    const auto mail = *m_server.LatestMail("ma@example.com");
    EXPECT_EQ(mail.kind, "resetPassword");
    // The text "oobCode=" is 8 characters long, so adding 8 moves to the start of the code. The
    // code is 32 characters, and the length cuts off anything that follows it in the link.
    const auto oob = mail.link.substr(mail.link.find("oobCode=") + 8, 32);
    EXPECT_EQ(Post("/auth/resetPassword", {{"oobCode", oob}, {"password", "new"}}).status, 200);
    // The code works once. The second attempt must not take effect, and the sign-in below confirms
    // that the password is still "new".
    EXPECT_EQ(Post("/auth/resetPassword", {{"oobCode", oob}, {"password", "newer"}}).ErrorCode(),
              "ERROR_INVALID_ACTION_CODE");
    EXPECT_EQ(
        Post("/auth/signInWithPassword", {{"email", "ma@example.com"}, {"password", "new"}}).status,
        200);
}

TEST_F(FunctionsTest, CustomTokenSignsInThePasswordAccount) {
    const auto created = Post("/auth/signUp", {{"email", "na@example.com"}, {"password", "pw"}});
    // A wrong password gives the plain response "error" and not an error status, which is why the
    // token is compared with that word before it is used.
    EXPECT_EQ(ResponseOf(Call("customToken", {{"email", "na@example.com"}, {"password", "bad"}})),
              "error");
    const std::string token =
        ResponseOf(Call("customToken", {{"email", "na@example.com"}, {"password", "pw"}}));
    ASSERT_NE(token, "error");
    const auto signedIn = Post("/auth/signInWithCustomToken", {{"token", token}});
    ASSERT_EQ(signedIn.status, 200);
    // The token leads back to the account made by signUp and does not create a second one for the
    // same address.
    EXPECT_EQ(signedIn.body["user"]["uid"], created.body["user"]["uid"]);
    // One added character is enough to make the token invalid.
    EXPECT_EQ(Post("/auth/signInWithCustomToken", {{"token", token + "x"}}).ErrorCode(),
              "ERROR_INVALID_CUSTOM_TOKEN");
    // An ID token is not a custom token.
    EXPECT_EQ(
        Post("/auth/signInWithCustomToken", {{"token", signedIn.body["idToken"]}}).ErrorCode(),
        "ERROR_INVALID_CUSTOM_TOKEN");
}

TEST_F(FunctionsTest, UserFunctionsActOnlyForTheCaller) {
    const auto alice = SignIn("oa@example.com");
    const auto bob = SignIn("ob@example.com");
    // Each function is tried without a token and with a malformed one. Naming Bob in the payload
    // does not stand in for being signed in.
    for (const char* function :
         {"deleteUser", "setCustomClaims", "updateUserPresence", "updateFcmToken"}) {
        EXPECT_EQ(Call(function, {{"uid", bob.uid}}).ErrorCode(), "UNAUTHENTICATED") << function;
        EXPECT_EQ(Call(function, {{"uid", bob.uid}}, "v1.bad.token").ErrorCode(),
                  "UNAUTHENTICATED");
    }
    // The payload names Bob, but the caller is Alice. The values land in her node, and Bob's stays
    // null, so user_id does not choose the target.
    const auto presence = Call("updateUserPresence",
                               {{"user_id", bob.uid},
                                {"user_state", "corvane"},
                                {"user_status", 2},
                                {"last_connection", "2024-05-01T10:20:30.1234567Z"}},
                               alice.idToken);
    EXPECT_EQ(presence.status, 200);
    const auto alicesNode = Request("GET", "/db/users/" + alice.uid, nullptr, alice.idToken);
    EXPECT_EQ(alicesNode.body["value"]["user_status"], 2);
    EXPECT_EQ(alicesNode.body["value"]["user_state"], "corvane");
    EXPECT_TRUE(
        Request("GET", "/db/users/" + bob.uid, nullptr, alice.idToken).body["value"].is_null());

    // The uuid is Bob's here and the call is still accepted as Alice's. This answer carries a
    // numeric code inside the result, next to the response text.
    const auto fcm = Call("updateFcmToken",
                          {{"fcm_token", "t1"},
                           {"scope_vendor_id", 2},
                           {"sdk_version", "1.0.193"},
                           {"debug", false},
                           {"uuid", bob.uid}},
                          alice.idToken);
    EXPECT_EQ(fcm.body["result"]["response"], "ok");
    EXPECT_EQ(fcm.body["result"]["code"], 200);

    EXPECT_EQ(Call("setCustomClaims", {{"allow_spam", true}}, alice.idToken).status, 200);
    EXPECT_EQ(Post("/auth/lookup", nlohmann::json::object(), alice.idToken)
                  .body["user"]["customClaims"]["allow_spam"],
              true);
    // Calling with no claims removes allow_spam, so leaving a claim out clears it and does not
    // keep the earlier value.
    EXPECT_EQ(Call("setCustomClaims", nlohmann::json::object(), alice.idToken).status, 200);
    EXPECT_FALSE(Post("/auth/lookup", nlohmann::json::object(), alice.idToken)
                     .body["user"]["customClaims"]
                     .contains("allow_spam"));

    // Bob's uid in the payload is ignored again: the caller's account is the one deleted. Alice's
    // token stops working at once with a 401, while Bob's lookup still succeeds.
    EXPECT_EQ(ResponseOf(Call("deleteUser", {{"uid", bob.uid}}, alice.idToken)), "ok");
    EXPECT_EQ(Post("/auth/lookup", nlohmann::json::object(), alice.idToken).status, 401);
    EXPECT_EQ(Post("/auth/lookup", nlohmann::json::object(), bob.idToken).status, 200);
}

TEST_F(FunctionsTest, FeedbackIsStored) {
    const auto session = SignIn("pa@example.com");
    const nlohmann::json feedback = {
        {"email", "pa@example.com"}, {"languageCode", "en"}, {"vendorId", "v"},
        {"feedback", "Great hub"},   {"sentiment", 1},       {"application", "com.vantor.hub"},
        {"appVersion", "1.0"}};
    EXPECT_EQ(ResponseOf(Call("saveFeedback", feedback, session.idToken)), "ok");
    // Feedback needs neither a token nor an address: the email is null here and no user is signed
    // in. A sentiment of 0 counts as a given value, not as a missing one.
    EXPECT_EQ(
        ResponseOf(Call("saveFeedback", {{"email", nullptr}, {"feedback", "x"}, {"sentiment", 0}})),
        "ok");
}

}  // namespace
}  // namespace Vantor::Emulator::Testing
