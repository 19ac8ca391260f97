// The payloads the app sends to the callable functions, and what a refused payload gives.
#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>

#include "app/core/zirivaDadoSystem.h"
#include "platform/backend/Functions.h"
#include "tests/app/support/TestWorld.h"

namespace Vantor {
namespace {

using Backend::AuthError;
using Backend::Value;

// Forwards every call to the real client and keeps what was sent.
class RecordingFunctions final : public Backend::Functions {
  public:
    // Shares ownership of the real client, which therefore lives at least as long as the recorder
    // that forwards to it.
    explicit RecordingFunctions(std::shared_ptr<Backend::Functions> real)
        : m_real(std::move(real)) {}
    // The call is recorded before it is forwarded, so Last finds the payload even when the real
    // client refuses it. The inner scope releases the lock before the real client runs, so that
    // call is not made under the mutex.
    Engine::Task<Value> CallAsync(std::string name, const Value& data) override {
        {
            const std::lock_guard lock(m_mutex);
            // `name` is copied here because the forwarding line below moves from it.
            m_calls.emplace_back(name, data);
        }
        return m_real->CallAsync(std::move(name), data);
    }
    // Searches from the newest call back, so repeated calls to one function give the latest
    // payload. It returns a copy, which stays valid after the lock is released, or nullopt if that
    // function was not called.
    std::optional<Value> Last(const std::string& name) const {
        const std::lock_guard lock(m_mutex);
        for (auto it = m_calls.rbegin(); it != m_calls.rend(); ++it)
            if (it->first == name) return it->second;
        return std::nullopt;
    }

  private:
    std::shared_ptr<Backend::Functions> m_real;
    // Mutable so that the const Last can lock it too.
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, Value>> m_calls;
};

class Callables : public ::testing::Test {
  protected:
    void SetUp() override {
        Testing::TestWorldOptions options;
        options.sceneFile = "app/scenes/core.json";
        options.startImmediately = false;
        // Wraps the functions client it is handed and puts the recorder in its place. The fixture
        // shares ownership of the recorder, so tests can read the payloads the app sent through
        // it.
        options.replaceClients = [this](Backend::App::Clients& clients) {
            recorder = std::make_shared<RecordingFunctions>(clients.functions);
            clients.functions = recorder;
        };
        world = std::make_unique<Testing::TestWorld>(options);
        std::string error;
        // The sign-in comes before Start, so the app comes up with a user already there; the wait
        // below needs both the backend and that user.
        ASSERT_TRUE(world->SignInEarlier("caller@example.com", &error)) << error;
        world->Start();
        ASSERT_TRUE(world->TickUntil([] {
            auto* s = zirivaDadoSystem::Instance();
            return s && s->IsBackendInitialized() && s->isSignedIn();
        }));
        system = zirivaDadoSystem::Instance();
    }
    template <class T>
    void Await(const Engine::Task<T>& task) {
        // The lambda holds its own copy of the task. A timeout is a fatal failure, but it leaves
        // only Await, and the calling test goes on.
        ASSERT_TRUE(world->TickUntil([task] { return task.IsCompleted(); }));
    }

    std::shared_ptr<RecordingFunctions> recorder;
    std::unique_ptr<Testing::TestWorld> world;
    zirivaDadoSystem* system = nullptr;
};

// Each step sends one request, waits for it, then reads the newest payload under that function's
// name. The waits keep the operations from overlapping.
TEST_F(Callables, PayloadsCarryTheirKeysAndTypes) {
    Await(system->SendEmailLink("caller@example.com", false, false));
    auto sent = recorder->Last("sendLinkEmail");
    ASSERT_TRUE(sent);
    for (const char* map : {"build", "backend", "runtime", "engine"})
        EXPECT_TRUE((*sent)[map].is_object()) << map;
    EXPECT_EQ((*sent)["build"]["sdk_version"], "1.0.193");
    EXPECT_EQ((*sent)["engine"]["android"], true);
    EXPECT_TRUE((*sent)["runtime"]["vendor_id_scope"].is_number_integer());
    EXPECT_TRUE((*sent)["gateActive"].is_boolean());

    Await(system->SendEmailVerification());
    sent = recorder->Last("sendVerificationEmail");
    ASSERT_TRUE(sent);
    EXPECT_EQ((*sent)["email"], "caller@example.com");
    // Unlike the link mail, the verification mail must not carry the four description maps.
    for (const char* map : {"build", "backend", "runtime", "engine"})
        EXPECT_FALSE(sent->contains(map)) << map;
    EXPECT_EQ(system->GetLastErrorCode(), AuthError::None) << system->m_lastError;

    // Claims left unset are omitted rather than sent with a default: no claims give an empty
    // object, and setting only allow_spam gives an object with that single key.
    Await(system->SetCustomClaims({}));
    EXPECT_EQ(*recorder->Last("setCustomClaims"), Value::object());
    Await(system->SetCustomClaims({.allow_spam = true}));
    EXPECT_EQ(*recorder->Last("setCustomClaims"), (Value{{"allow_spam", true}}));

    // The task is kept because its result is read once the wait is over.
    const auto presence = system->UpdateRTDBUserPresence(zirivaDadoSystem::UserStatus::Away);
    Await(presence);
    EXPECT_TRUE(presence.Result());
    sent = recorder->Last("updateUserPresence");
    ASSERT_TRUE(sent);
    EXPECT_EQ((*sent)["user_state"], "corvane");
    // The status travels as a number, so Away arrives as 2; reordering the enum could change what
    // is sent.
    EXPECT_EQ((*sent)["user_status"], 2);
    // regex_match must cover the whole string: a UTC time with exactly seven fractional digits and
    // a closing "Z".
    EXPECT_TRUE(std::regex_match((*sent)["last_connection"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{7}Z)")));
}

TEST_F(Callables, RefusedPayloadsAndOtherAnswersAreFailures) {
    // The emulator refuses a mail to an address that is not one.
    Await(system->SendEmailLink("not an address", false, false));
    EXPECT_EQ(system->GetLastErrorCode(), AuthError::Failure);
    // rfind with position 0 can match only at the start, so this is a prefix test; the text after
    // the status name is left open.
    EXPECT_EQ(system->m_lastError.rfind("encountered an error: INVALID_ARGUMENT", 0), 0u)
        << system->m_lastError;

    Await(system->ResetEmailPassword("nobody@example.com"));
    EXPECT_EQ(system->GetLastErrorCode(), AuthError::UserNotFound);

    Await(system->GetCustomToken("caller@example.com", "wrong"));
    EXPECT_EQ(system->GetLastErrorCode(), AuthError::Failure);
    // Here the function's answer is itself the word "error", which is appended to the fixed
    // prefix.
    EXPECT_EQ(system->m_lastError, "encountered an error: error");

    // Deletion comes last because the steps before it use the account. The final check reads
    // system->user afterwards, so the user object must still be set and hold its uid once the
    // deletion is done.
    const auto removed = system->DeleteCurrentUser();
    Await(removed);
    EXPECT_TRUE(removed.Result());
    EXPECT_EQ((*recorder->Last("deleteUser"))["uid"], system->user->uid);
}

}  // namespace
}  // namespace Vantor
