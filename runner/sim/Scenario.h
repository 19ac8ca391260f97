#pragma once
// Scenario scripts: a small line-based language that drives the simulator the way a tester would.
//
//   wait-for <object> [active] [timeout S]    the object exists (and is shown); default 10 s
//   wait-for <object> hidden [timeout S]      the object is missing or not shown (inactive, its
//                                             centre off the screen, clipped away or covered)
//   wait-until-text <text> [timeout S]        a drawn text run contains <text>
//   tap <object>                              press and release at the object's centre (fails
//                                             when that point is off the screen or masked away)
//   drag <from> <to-object | dx,dy>           press, move over several frames, release
//   type <text>                               typed into the focused input field
//   key <backspace|enter|tab|escape|delete|left|right|home|end>
//   back | rotate | deep-link <url>
//   code-from-outbox <email>                  types the latest sign-in code sent to <email>
//   seed-friend <name> <accepted|pending> [timeout S]   another phone's user <name> (a new
//                                             account) becomes the user's friend, or leaves a
//                                             friend request, once the user's profile is ready
//   link-from-outbox <email>                  opens the latest sign-in link sent to <email> as a
//                                             deep link (the mail read on the phone)
//   network <off|on|slow MS>                  airplane mode on, off, or every request of the phone
//                                             held back by MS milliseconds
//   restart-backend                           stops the embedded backend and starts it again on
//                                             the same address and data
//   friend-sees <name> <online|away|offline> [timeout S]   the seeded friend's phone reads the
//                                             device user's presence as that
//   expect-events <event> <count> [timeout S] the backend has stored exactly <count> analytics
//                                             events of that name (waits for them to arrive)
//   relaunch [offline]                        the app is killed and opened again on the same
//                                             phone (in airplane mode with "offline")
//   notifications <allow|deny> [timeout S]    answers the notification permission prompt once
//                                             the app shows it
//   push-send <title> <body> [link] [timeout S]   a push message to the app's push token
//                                             through the backend (as `vantor-backend push send`),
//                                             once the app has a token; a link is the message's
//                                             "deep_link" value
//   advance <seconds>                         lets that much game time pass
//   screenshot <name>                         <screenshot dir>/<name>.png, then check-layout
//   expect-shown <object>                     the whole object is on the screen, inside the scroll
//                                             views that clip it, and nothing else covers its
//                                             centre
//   check-layout                              the frame passes the layout checks (LayoutChecks.h)
//   expect-opened <url>                       the app has opened an address starting with <url>
//                                             outside itself (a browser, the store)
//   expect-text <text>                        the last frame drew <text>
//   log <text>
// Objects are names (the shown one wins when several share it) or "/"-paths from a scene root;
// "LandingP|LandingL" names alternatives (the first shown one), for scripts that run in either
// orientation.
// Texts may be quoted ("...", with \" and \\) to keep surrounding spaces. `#` starts a comment
// line. Offsets for drag are reference pixels, y up. A failing line stops the script (the
// simulator then saves what the screen showed as failed-line-N.png in the screenshot folder).
// A script also fails as soon as the app logs a missing localisation string, and at a screenshot
// when a text is drawn partly outside the screen (outside any scroll view that clips it) or the
// frame fails a layout check.
//
// Threading: main thread; Step() runs once per frame, after the frame has been drawn.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/engine/core/Expected.h"
#include "platform/engine/core/Math.h"
#include "runner/sim/Input.h"

namespace Vantor::Engine {
class GameObject;
}

namespace Vantor::Runner {

struct ScenarioCommand {
    enum class Kind {
        WaitFor,
        WaitUntilText,
        Tap,
        Drag,
        Type,
        Key,
        Back,
        Rotate,
        DeepLink,
        CodeFromOutbox,
        SeedFriend,
        LinkFromOutbox,
        Notifications,
        PushSend,
        Advance,
        Screenshot,
        CheckLayout,
        ExpectOpened,
        ExpectShown,
        ExpectText,
        Log,
        Network,
        RestartBackend,
        FriendSees,
        ExpectEvents,
        Relaunch
    };
    Kind kind = Kind::Log;
    int line = 0;
    std::string target;                     // object, text, url, e-mail or name
    std::string destination;                // drag: object, when no offset is given; push body
    std::string link;                       // push-send
    std::optional<Engine::Vector2> offset;  // drag by dx,dy
    bool requireActive = false;
    bool accepted = false;  // seed-friend
    bool requireHidden = false;
    int count = 0;        // network slow: milliseconds; expect-events: the number of events
    double seconds = 10;  // wait bounds and advance
    SpecialKey key = SpecialKey::Enter;
};

// The commands, or "CORRUPT" with "line N: ..." for the first bad line. Loading a file that
// cannot be read fails with "NOT_FOUND" or "IO_ERROR".
Engine::Expected<std::vector<ScenarioCommand>> ParseScenario(std::string_view text);
Engine::Expected<std::vector<ScenarioCommand>> LoadScenario(const std::filesystem::path& file);

// What a script can do to the simulator.
class ScenarioDriver {
  public:
    virtual ~ScenarioDriver() = default;
    virtual Engine::GameObject* FindObject(std::string_view nameOrPath) const = 0;
    virtual std::optional<Engine::Vector2> CenterOf(const Engine::GameObject& object) const = 0;
    virtual void Push(InputEvent event) = 0;
    virtual void Back() = 0;
    virtual void Rotate() = 0;
    virtual void DeepLink(const std::string& url) = 0;
    virtual std::optional<std::string> SignInCode(const std::string& email) = 0;
    enum class Seeded { Done, NotYet, Failed };
    // NotYet while the device's user is not ready for friends; Failed with the reason in `error`.
    virtual Seeded SeedFriend(const std::string& /*name*/, bool /*accepted*/, std::string& error) {
        error = "this simulator cannot seed friends";
        return Seeded::Failed;
    }
    virtual std::optional<std::string> SignInLink(const std::string& /*email*/) {
        return std::nullopt;
    }
    // The phone's connection: online or not, and how long each request is held back.
    virtual void SetNetwork(bool /*online*/, int /*delayMs*/) {}
    // Ends the app at the end of this frame and starts it again (the script goes on in it).
    virtual bool Relaunch(bool /*offline*/, std::string& error) {
        error = "this simulator cannot relaunch the app";
        return false;
    }
    virtual bool RestartBackend(std::string& error) {
        error = "this simulator cannot restart its backend";
        return false;
    }
    // The device user's presence ("Online", "Away", "Offline", ...) as the seeded friend `name`
    // last read it; nullopt until a read has come back.
    virtual std::optional<std::string> PresenceSeenBy(const std::string& /*name*/,
                                                      std::string& error) {
        error = "this simulator has no seeded friends";
        return std::nullopt;
    }
    // Analytics events of that name the backend stored; nullopt when it cannot tell.
    virtual std::optional<size_t> EventCount(const std::string& /*name*/) { return std::nullopt; }
    // Answers the notification permission prompt the app shows now; false while none is shown.
    virtual bool AnswerNotificationPrompt(bool /*allow*/) { return false; }
    // A push message to the app through the backend: NotYet while the app has no push token;
    // Failed with the reason in `error`.
    virtual Seeded SendPush(const std::string& /*title*/, const std::string& /*body*/,
                            const std::string& /*link*/, std::string& error) {
        error = "this simulator cannot send push messages";
        return Seeded::Failed;
    }
    virtual bool TextDrawn(std::string_view text) const = 0;
    // Saves the screen as <name>.png in the screenshot folder; the failure says why not.
    virtual Engine::Expected<void> Screenshot(const std::string& name) = 0;
    virtual double GameTime() const = 0;
    virtual void Log(const std::string& text) = 0;
    // Why a press at the object's centre would not reach it (off the screen, outside the scroll
    // view that shows it); empty when it would.
    virtual std::string WhyNotTappable(const Engine::GameObject& /*object*/) const { return {}; }
    // Something the app did that fails any script (a missing localisation string); empty if none.
    virtual std::string Trouble() { return {}; }
    // Texts of the last frame drawn partly outside the screen, described; empty when none.
    virtual std::string TextsOffScreen() const { return {}; }
    // What the layout checks find wrong with the frame on screen, described; empty when none.
    virtual std::string LayoutFaults() { return {}; }
    // Whether something drawn over the object's centre hides it from a person.
    virtual bool Covered(const Engine::GameObject& /*object*/) { return false; }
    // Why a person would not see the whole object; empty when they would.
    virtual std::string WhyNotShown(const Engine::GameObject& /*object*/) const { return {}; }
    // Whether the app has asked the device to open `url` outside itself.
    virtual bool Opened(std::string_view /*url*/) const { return false; }
};

class ScenarioRunner {
  public:
    enum class Status { Running, Passed, Failed };

    // Wait bounds are measured on the driver's game time.
    ScenarioRunner(std::vector<ScenarioCommand> commands, ScenarioDriver& driver);
    ~ScenarioRunner();

    // Advances the script by what one frame allows.
    Status Step();
    Status status() const { return m_status; }
    // The line under way only lets game time pass, so its frames need not wait for the wall clock.
    bool OnlyLettingTimePass() const;
    // "line N: ..." once failed.
    const std::string& error() const { return m_error; }
    size_t commandCount() const { return m_commands.size(); }

  private:
    struct State;
    bool Execute(const ScenarioCommand& command);  // true when the command is finished
    bool Fail(const ScenarioCommand& command, const std::string& why);
    bool TimedOut(double seconds) const;
    // A step that may have to wait: done, failed, or not yet (failed once its time is up).
    bool Settle(const ScenarioCommand& command, ScenarioDriver::Seeded outcome,
                const std::string& error);

    std::vector<ScenarioCommand> m_commands;
    ScenarioDriver& m_driver;
    size_t m_next = 0;
    Status m_status = Status::Running;
    std::string m_error;
    std::unique_ptr<State> m_state;  // progress of the command under way
};

}  // namespace Vantor::Runner
