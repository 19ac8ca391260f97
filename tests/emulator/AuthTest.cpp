/*
 * Drives the emulator's account endpoints over HTTP, from link emails and their codes to
 * passwords, bearer tokens and profile edits. A test asks for a mail through a named call, reads
 * it from the server object's outbox with LatestMail, then hands its link or code back to the
 * server. Because both sides live in one process, a test can inspect what was mailed and move time
 * with Advance. Error cases are matched on the error code text, so renaming a code breaks these
 * tests.
 */
#include "EmulatorFixture.h"

#include "emulator/Admin.h"

#include <sstream>

namespace Vantor::Emulator::Testing {
namespace {

using namespace std::chrono_literals;

// Adds nothing to the shared fixture; the separate type gives these tests their own suite name.
class AuthTest : public EmulatorTest {};

TEST_F(AuthTest, SignInLinkCreatesVerifiedAccountAndWorksOnce) {
    // The address goes in with capitals, while the lookups below use lower case, so the test
    // passes only if letter case makes no difference between sending and signing in.
    ASSERT_EQ(ResponseOf(Call("sendLinkEmail", {{"email", "Ana@Example.com"}})), "ok");
    const auto mail = m_server.LatestMail("ana@example.com");
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->kind, "signIn");
    EXPECT_EQ(mail->code.size(), 6u);
    EXPECT_NE(mail->link.find("mode=signIn&oobCode="), std::string::npos);
    // Asking whether a link is a sign-in link must not spend it, since the sign-in right after
    // uses the same one.
    EXPECT_TRUE(Post("/auth/isSignInWithEmailLink", {{"link", mail->link}}).body["result"]);

    const auto first =
        Post("/auth/signInWithEmailLink", {{"email", "ana@example.com"}, {"link", mail->link}});
    ASSERT_EQ(first.status, 200) << first.body.dump();
    EXPECT_TRUE(first.body["user"]["emailVerified"]);
    EXPECT_EQ(first.body["user"]["providerId"], "emailLink");
    EXPECT_EQ(first.body["user"]["email"], "ana@example.com");

    // The first sign-in spent the link, so an identical second request gets 400 instead of another
    // session.
    const auto again =
        Post("/auth/signInWithEmailLink", {{"email", "ana@example.com"}, {"link", mail->link}});
    EXPECT_EQ(again.status, 400);
    EXPECT_EQ(again.ErrorCode(), "ERROR_INVALID_ACTION_CODE");
}

// A refused attempt must leave the link unspent: the wrong address and the altered code both fail
// first, and the real pair still signs in at the end.
TEST_F(AuthTest, LinkForAnotherAddressOrTamperedIsRefused) {
    Call("sendLinkEmail", {{"email", "ana@example.com"}});
    const auto link = m_server.LatestMail("ana@example.com")->link;
    EXPECT_EQ(Post("/auth/signInWithEmailLink", {{"email", "eve@example.com"}, {"link", link}})
                  .ErrorCode(),
              "ERROR_INVALID_ACTION_CODE");
    std::string tampered = link;
    // "oobCode=" is 8 characters long, so find + 8 is the first character of the code itself;
    // swapping it for "~" spoils the code and leaves the rest of the link intact.
    tampered.replace(tampered.find("oobCode=") + 8, 1, "~");
    EXPECT_EQ(Post("/auth/signInWithEmailLink", {{"email", "ana@example.com"}, {"link", tampered}})
                  .ErrorCode(),
              "ERROR_INVALID_ACTION_CODE");
    // The untouched link still works afterwards.
    EXPECT_EQ(
        Post("/auth/signInWithEmailLink", {{"email", "ana@example.com"}, {"link", link}}).status,
        200);
}

TEST_F(AuthTest, CodeExchangesOnceForTheLink) {
    Call("sendLinkEmail", {{"email", "bo@example.com"}});
    const auto mail = *m_server.LatestMail("bo@example.com");
    // The answer carries either the link or the text "error" in the same field, which is why the
    // value is compared with "error" before it is used as a link.
    const auto exchanged = Call(
        "getLinkCode", {{"email", "bo@example.com"}, {"code", mail.code}, {"gameName", "vozedo"}});
    const std::string link = ResponseOf(exchanged);
    ASSERT_NE(link, "error");
    // Exchanging spends the code but not the link it returned, which signs in just below.
    EXPECT_EQ(ResponseOf(Call("getLinkCode", {{"email", "bo@example.com"}, {"code", mail.code}})),
              "error");
    EXPECT_EQ(
        Post("/auth/signInWithEmailLink", {{"email", "bo@example.com"}, {"link", link}}).status,
        200);
}

TEST_F(AuthTest, LinkAndCodeExpire) {
    Call("sendLinkEmail", {{"email", "cy@example.com"}});
    const auto mail = *m_server.LatestMail("cy@example.com");
    // 61 s is past the lifetime that both the code and the link have in these tests, so one jump
    // covers the two checks.
    Advance(61s);
    EXPECT_EQ(ResponseOf(Call("getLinkCode", {{"email", "cy@example.com"}, {"code", mail.code}})),
              "error");
    EXPECT_EQ(Post("/auth/signInWithEmailLink", {{"email", "cy@example.com"}, {"link", mail.link}})
                  .ErrorCode(),
              "ERROR_INVALID_ACTION_CODE");
}

// Limits guessing: after five wrong tries even the right code is refused, while the link from the
// same mail is judged separately and keeps working.
TEST_F(AuthTest, RepeatedWrongCodesBurnThePendingCode) {
    Call("sendLinkEmail", {{"email", "di@example.com"}});
    const auto mail = *m_server.LatestMail("di@example.com");
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(
            ResponseOf(Call("getLinkCode", {{"email", "di@example.com"}, {"code", "ZZZZZZ"}})),
            "error");
    }
    EXPECT_EQ(ResponseOf(Call("getLinkCode", {{"email", "di@example.com"}, {"code", mail.code}})),
              "error");
    // The mailed link itself stays usable.
    EXPECT_EQ(Post("/auth/signInWithEmailLink", {{"email", "di@example.com"}, {"link", mail.link}})
                  .status,
              200);
}

TEST_F(AuthTest, OutboxShowsEveryMailPerAddress) {
    Call("sendLinkEmail", {{"email", "ed@example.com"}});
    Call("sendLinkEmail", {{"email", "fi@example.com"}});
    Call("sendLinkEmail", {{"email", "ed@example.com"}});
    // Two of the three mails went to ed, so the filtered list holds 2 and the unfiltered one 3; a
    // newer mail does not replace an older one.
    EXPECT_EQ(m_server.Mails("ed@example.com").size(), 2u);
    EXPECT_EQ(m_server.Mails().size(), 3u);
    std::ostringstream out, err;
    // Reads the outbox through the data folder while the server is still running, again with the
    // address in another letter case. A result of 0 means success; otherwise the text in err
    // explains the failure.
    ASSERT_EQ(Admin::PrintMail(m_root / "data", "ED@example.com", out, err), 0) << err.str();
    EXPECT_NE(out.str().find("Code: " + m_server.LatestMail("ed@example.com")->code),
              std::string::npos);
    EXPECT_EQ(out.str().find("fi@example.com"), std::string::npos);
    // A person reads the time; the milliseconds stay for scripts.
    EXPECT_NE(out.str().find(" UTC ("), std::string::npos) << out.str();
}

TEST_F(AuthTest, PasswordAccounts) {
    // Sent as the password itself, then searched for in the database file at the end, so it has to
    // be long enough not to turn up there by chance.
    const std::string hash = "q2Jz1mXbq2c4p0eF2lq0Yk2vYw9rX2d0mY3sZ1a2b3c=";
    const auto created = Post("/auth/signUp", {{"email", "gu@example.com"}, {"password", hash}});
    ASSERT_EQ(created.status, 200) << created.body.dump();
    EXPECT_FALSE(created.body["user"]["emailVerified"]);
    // Same address in capitals: it counts as taken, not as a second account.
    EXPECT_EQ(Post("/auth/signUp", {{"email", "GU@example.com"}, {"password", hash}}).ErrorCode(),
              "ERROR_EMAIL_ALREADY_IN_USE");
    // A wrong password and an unknown address give different codes, so the two refusals are
    // checked apart.
    EXPECT_EQ(Post("/auth/signInWithPassword", {{"email", "gu@example.com"}, {"password", "x"}})
                  .ErrorCode(),
              "ERROR_WRONG_PASSWORD");
    EXPECT_EQ(Post("/auth/signInWithPassword", {{"email", "no@example.com"}, {"password", hash}})
                  .ErrorCode(),
              "ERROR_USER_NOT_FOUND");
    EXPECT_EQ(Post("/auth/signUp", {{"email", "not-an-address"}, {"password", hash}}).ErrorCode(),
              "ERROR_INVALID_EMAIL");
    EXPECT_EQ(
        Post("/auth/signInWithPassword", {{"email", "gu@example.com"}, {"password", hash}}).status,
        200);
    // Only a salted hash reaches the disk.
    m_server.Stop();
    // Opened only after the stop, when the server no longer writes to the file; binary mode keeps
    // the bytes as they are for the search.
    std::ifstream in(m_root / "data" / "backend.sqlite", std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(file.find(hash), std::string::npos);
}

TEST_F(AuthTest, TokensAreCheckedOnEveryCall) {
    const auto session = SignIn("ha@example.com");
    EXPECT_EQ(Post("/auth/lookup", nlohmann::json::object(), session.idToken).status, 200);
    EXPECT_EQ(Post("/auth/lookup", nlohmann::json::object()).ErrorCode(),
              "ERROR_INVALID_USER_TOKEN");
    std::string forged = session.idToken;
    // Picks "B" when the middle character is already "A" and "A" otherwise, so the token is
    // certain to differ from the real one.
    forged[forged.size() / 2] = forged[forged.size() / 2] == 'A' ? 'B' : 'A';
    EXPECT_EQ(Post("/auth/lookup", nlohmann::json::object(), forged).ErrorCode(),
              "ERROR_INVALID_USER_TOKEN");

    // One second past an hour the ID token has run out. It then gets its own error code, distinct
    // from that of a forged token, so a client can tell when to refresh.
    Advance(3601s);
    const auto expired = Post("/auth/lookup", nlohmann::json::object(), session.idToken);
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(expired.ErrorCode(), "ERROR_USER_TOKEN_EXPIRED");
    // The refresh token outlives the ID token and needs no bearer token beside it.
    const auto refreshed = Post("/auth/refresh", {{"refreshToken", session.refreshToken}});
    ASSERT_EQ(refreshed.status, 200);
    const std::string fresh = refreshed.body["idToken"];
    EXPECT_EQ(Post("/auth/lookup", nlohmann::json::object(), fresh).status, 200);

    // Signing out ends the session at once: the fresh ID token, though not yet expired, and the
    // refresh token both stop working.
    EXPECT_EQ(Post("/auth/signOut", nlohmann::json::object(), fresh).status, 200);
    EXPECT_EQ(Post("/auth/lookup", nlohmann::json::object(), fresh).ErrorCode(),
              "ERROR_INVALID_USER_TOKEN");
    EXPECT_EQ(Post("/auth/refresh", {{"refreshToken", session.refreshToken}}).status, 401);
}

TEST_F(AuthTest, ProfileUpdateAndDelete) {
    const auto session = SignIn("io@example.com");
    const auto updated = Post("/auth/updateProfile", {{"displayName", "Io"}}, session.idToken);
    EXPECT_EQ(updated.body["user"]["displayName"], "Io");
    // A display name that is not a string is refused with 400 and not converted.
    EXPECT_EQ(Post("/auth/updateProfile", {{"displayName", 5}}, session.idToken).status, 400);
    EXPECT_EQ(Post("/auth/delete", nlohmann::json::object(), session.idToken).status, 200);
    // The token has not expired, but its account is gone, so it no longer identifies anyone.
    EXPECT_EQ(Post("/auth/lookup", nlohmann::json::object(), session.idToken).status, 401);
}

}  // namespace
}  // namespace Vantor::Emulator::Testing
