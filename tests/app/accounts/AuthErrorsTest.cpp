// The error table, the field to blame, the address pre-check and the plug-in's error texts.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "app/accounts/MailAddress.h"
#include "app/core/mainMenu.h"
#include "app/core/zirivaDadoSystem.h"
#include "app/signin/errorNotification.h"
#include "tests/app/support/TestWorld.h"

namespace Vantor {
namespace {

using Backend::AuthError;
using ErrorType = zirivaDadoSystem::ErrorType;

// Only has_value() is compared, so the table fixes which texts are accepted, not what is parsed
// out of them. A failing row prints its text.
TEST(MailAddress, ParsesMailboxesAndRefusesTheRest) {
    struct Case {
        const char* text;
        bool valid;
    };
    // The rows come in near pairs that mark the limits: a space passes inside a quoted local part
    // but not in a bare one, and angle brackets pass only as a matched pair. A domain needs no
    // dot, but an empty label in it is refused.
    const Case cases[] = {
        {"dana@example.com", true},
        {"dana.rose+hub@mail.example.co", true},
        {"Dana Rose <dana@example.com>", true},
        {"\"Dana R.\" <dana@example.com>", true},
        {"\"dana rose\"@example.com", true},
        {"dana@[127.0.0.1]", true},
        {"élodie@école.fr", true},
        {"dana@localhost", true},
        {"", false},
        {"dana", false},
        {"dana@", false},
        {"@example.com", false},
        {"dana..rose@example.com", false},
        {".dana@example.com", false},
        {"dana@example..com", false},
        {"dana rose@example.com", false},
        {"dana@example.com>", false},
        {"<dana@example.com", false},
        {"dana@exa mple.com", false},
        {"a@b@c", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Accounts::ParseMailbox(c.text).has_value(), c.valid) << c.text;
}

class AuthErrors : public ::testing::Test {
  protected:
    // The assertion is fatal: if the system never appears, gtest skips the test body, so the tests
    // can use `system` without a null check.
    void SetUp() override {
        ASSERT_TRUE(world.TickUntil([] { return zirivaDadoSystem::Instance() != nullptr; }));
        system = zirivaDadoSystem::Instance();
        world.TickFrames(2);
    }
    Testing::TestWorld world;
    // Not owned; it points into the running world and must not outlive it.
    zirivaDadoSystem* system = nullptr;
};

TEST_F(AuthErrors, TableGivesMessagesAndFields) {
    // The size is pinned, so adding or removing a row in the table fails here until the number is
    // changed too.
    EXPECT_EQ(system->ErrorCodes().size(), 10u);
    struct Case {
        AuthError code;
        ErrorType type;
    };
    const Case cases[] = {{AuthError::None, ErrorType::none},
                          {AuthError::EmailAlreadyInUse, ErrorType::email},
                          {AuthError::WrongPassword, ErrorType::password},
                          {AuthError::UserNotFound, ErrorType::email},
                          {AuthError::NetworkRequestFailed, ErrorType::password},
                          {AuthError::TooManyRequests, ErrorType::password},
                          {AuthError::UserDisabled, ErrorType::email},
                          {AuthError::Cancelled, ErrorType::password},
                          {AuthError::InvalidActionCode, ErrorType::password}};
    for (const auto& c : cases) EXPECT_EQ(system->GetErrorType(c.code), c.type) << ToString(c.code);
    // Cancelled has a field to blame but no sentence of its own: its text is just a number.
    EXPECT_EQ(system->GetHumanErrorMessage(AuthError::Cancelled), "Error code: 58");
    const std::string wrong = system->GetHumanErrorMessage(AuthError::WrongPassword);
    EXPECT_FALSE(wrong.empty());
    // A term that was not translated would pass the check for an empty text, so the key's prefix
    // is looked for as well.
    EXPECT_EQ(wrong.find("SDKLocalization/"), std::string::npos) << "untranslated: " << wrong;
}

TEST_F(AuthErrors, AFailedTaskKeepsTheServiceCodeForTheScreens) {
    struct Case {
        Engine::Failure failure;
        AuthError code;
    };
    const Case cases[] = {
        {{"ERROR_WRONG_PASSWORD", "wrong password"}, AuthError::WrongPassword},
        {{"ERROR_USER_NOT_FOUND", "no such user"}, AuthError::UserNotFound},
        {{"ERROR_EMAIL_ALREADY_IN_USE", "taken"}, AuthError::EmailAlreadyInUse},
        {{"ERROR_NETWORK_REQUEST_FAILED", "offline"}, AuthError::NetworkRequestFailed},
        {{"", "socket closed"}, AuthError::Failure},  // no service code: a plain failure
    };
    // All cases share one system, so each failure must also replace the code left by the case
    // before it.
    for (const auto& c : cases) {
        EXPECT_FALSE(
            system->LogTaskCompletion(Engine::Task<void>::FromError(c.failure), "Sign-in"));
        EXPECT_EQ(system->GetLastErrorCode(), c.code) << c.failure.code;
    }
    // The last case left Failure behind, so None here shows that a success clears the stored code.
    EXPECT_TRUE(system->LogTaskCompletion(Engine::Task<void>::FromResult(), "Sign-in"));
    EXPECT_EQ(system->GetLastErrorCode(), AuthError::None);
}

TEST_F(AuthErrors, EveryMessageTermIsInEveryLanguage) {
    for (const auto& [code, row] : system->ErrorCodes()) {
        // A row without a term has nothing to look up in the language files.
        if (row.locString.empty()) continue;
        for (const char* language : {"en", "fr", "es", "ar"}) {
            std::ifstream in(world.contentDir() / "localization" /
                             (std::string(language) + ".json"));
            // The last argument turns parse exceptions off: a missing or malformed file gives a
            // discarded value, which the next assertion reports together with the language.
            const auto table = nlohmann::json::parse(in, nullptr, false);
            ASSERT_TRUE(table.is_object()) << language;
            EXPECT_TRUE(table["terms"].contains(row.locString)) << language << " " << row.locString;
        }
    }
}

TEST_F(AuthErrors, PrecheckMarksTheFieldWithoutTheBanner) {
    // The null check on the menu turns a missing instance into a failed assertion instead of a
    // crash.
    auto* banner = mainMenu::Instance() ? mainMenu::Instance()->errorPopup.Get() : nullptr;
    ASSERT_NE(banner, nullptr);
    // True means that the precheck found an error and the sign-in should stop. It stores the code
    // itself, without any task having run.
    EXPECT_TRUE(system->PrecheckLogin("", banner));
    EXPECT_EQ(system->GetLastErrorCode(), AuthError::MissingEmail);
    EXPECT_EQ(system->m_lastError, "MissingEmail");
    EXPECT_TRUE(system->PrecheckLogin("not an address", banner));
    EXPECT_EQ(system->GetLastErrorCode(), AuthError::InvalidEmail);
    EXPECT_FALSE(banner->IsPlaying());

    // A valid address returns false and leaves the old code in place, so a caller must go by the
    // return value and not by GetLastErrorCode().
    EXPECT_FALSE(system->PrecheckLogin("dana@example.com", banner));
    EXPECT_EQ(system->GetLastErrorCode(), AuthError::InvalidEmail);  // unchanged

    // The silent codes run before Failure: once the banner plays, IsPlaying() could no longer show
    // that they leave it alone.
    for (const auto code : {AuthError::None, AuthError::Cancelled, AuthError::WrongPassword}) {
        system->DebugSetLastErrorCode(code);
        system->SetupLastAuthError(banner);
        EXPECT_FALSE(banner->IsPlaying()) << ToString(code);
    }
    system->DebugSetLastErrorCode(AuthError::Failure);
    system->SetupLastAuthError(banner);
    EXPECT_TRUE(banner->IsPlaying());
}

// These mappings are static functions, so the test needs no world. Matching is exact and respects
// case: the lower-case form of a known text falls back to Failure.
TEST(AuthErrorCodes, PluginTextsAndIosCodesMapExactly) {
    EXPECT_EQ(zirivaDadoSystem::InternalBackendStringToAuthError("ERROR_INVALID_ACTION_CODE"),
              AuthError::InvalidActionCode);
    EXPECT_EQ(zirivaDadoSystem::InternalBackendStringToAuthError("ERROR_MISSING_EMAIL"),
              AuthError::MissingEmail);
    EXPECT_EQ(zirivaDadoSystem::InternalBackendStringToAuthError("error_invalid_action_code"),
              AuthError::Failure);
    EXPECT_EQ(zirivaDadoSystem::InternalBackendStringToAuthError("ERROR_TOO_MANY_REQUESTS"),
              AuthError::Failure);  // not in the plug-in's table
    EXPECT_EQ(zirivaDadoSystem::convertIosErrorToAuthError(17030), AuthError::InvalidActionCode);
    EXPECT_EQ(zirivaDadoSystem::convertIosErrorToAuthError(17999), AuthError::WebInternalError);
    EXPECT_EQ(zirivaDadoSystem::convertIosErrorToAuthError(17001), AuthError::Failure);
}

}  // namespace
}  // namespace Vantor
