/*
 * Turns a line-based script into a list of commands, then plays that list against a driver, one
 * call per frame. Parsing resolves each line's first word through a name table and checks the
 * remaining words at once, so a bad line is reported before the script starts. Playing keeps an
 * index of the current command and a small progress record that lives only as long as that
 * command. Each step runs the command again until it reports itself finished, fails, or outlasts
 * its time bound. The first failure ends the run for good.
 */
#include "runner/sim/Scenario.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/engine/core/GameObject.h"

namespace Vantor::Runner {

namespace {

using Kind = ScenarioCommand::Kind;
// Upper bound for every parsed duration. The delay of "network slow" uses it too, as 3600 * 1000 =
// 3,600,000 ms, which fits an int.
constexpr double kMaxSeconds = 3600;
// Frames spent moving between press and release. A drag therefore takes ten steps: the press at
// frame 0, moves at frames 1 to 8, the release at frame 9.
constexpr int kDragMoves = 8;

// Returns a view into the caller's characters, so the result must not outlive them.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    // A carriage return is dropped only at the end. Scripts are read in binary mode, so lines
    // ending in CR LF still carry it here.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Reads one token (quoted or bare) from the front of `s`; false on an unterminated quote.
bool NextToken(std::string_view& s, std::string& token) {
    s = Trim(s);
    token.clear();
    // Nothing left counts as success with an empty token. Tokens() checks for remaining text
    // first, so it does not mistake this for an argument; a quoted "" still yields a real empty
    // one.
    if (s.empty()) return true;
    if (s.front() != '"') {
        // A bare token runs to the next blank, and quotes inside it are ordinary characters: 5"x
        // stays one token. When no blank follows, find_first_of gives npos and the token takes the
        // rest.
        const size_t end = s.find_first_of(" \t");
        token = std::string(s.substr(0, end));
        s = end == std::string_view::npos ? std::string_view{} : s.substr(end);
        return true;
    }
    for (size_t i = 1; i < s.size(); ++i) {
        // A backslash takes the next character literally, whatever it is, so \n gives the letter n
        // and not a line break.
        if (s[i] == '\\' && i + 1 < s.size()) {
            token += s[++i];
        } else if (s[i] == '"') {
            // The token ends at the closing quote even without a blank after it, so "a"b reads as
            // the two tokens a and b.
            s = s.substr(i + 1);
            return true;
        } else {
            token += s[i];
        }
    }
    return false;
}

// Appends to `out`. On an unterminated quote the tokens read before it stay there.
bool Tokens(std::string_view s, std::vector<std::string>& out) {
    std::string token;
    while (!Trim(s).empty()) {
        if (!NextToken(s, token)) return false;
        out.push_back(token);
    }
    return true;
}

// from_chars ignores the locale and accepts neither leading blanks nor a plus sign. Empty text
// fails as well.
bool ParseNumber(std::string_view text, double& out) {
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, out);
    // The whole text must be consumed, so "5s" is refused. The isfinite test is needed because
    // from_chars also reads "inf" and "nan" as numbers.
    return result.ec == std::errc{} && result.ptr == end && std::isfinite(out);
}

// Zero is allowed here because "advance 0" is valid. Callers that read a timeout refuse zero
// themselves.
bool ParseSeconds(std::string_view text, double& out) {
    return ParseNumber(text, out) && out >= 0 && out <= kMaxSeconds;
}

// Reads "12,-40" as x = 12 and y = -40. "1,2,3" fails because the part after the first comma is
// not one number. A false result is not an error for drag, which then takes the word as an object
// name.
bool ParseOffset(std::string_view text, Engine::Vector2& out) {
    const size_t comma = text.find(',');
    double x = 0;
    double y = 0;
    if (comma == std::string_view::npos || !ParseNumber(text.substr(0, comma), x) ||
        !ParseNumber(text.substr(comma + 1), y))
        return false;
    out = {static_cast<float>(x), static_cast<float>(y)};
    return true;
}

// Screenshot names become file names: keep them to one plain path component.
bool ValidFileName(std::string_view name) {
    // Refusing a leading dot rules out "." and "..", and the character test below leaves no path
    // separator. Friend names go through the same check.
    if (name.empty() || name.size() > 100 || name.front() == '.') return false;
    // The cast matters: isalnum is undefined for negative values, which plain char can hold for
    // non-ASCII bytes.
    for (const char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.')
            return false;
    return true;
}

struct KindName {
    std::string_view name;
    Kind kind;
};
// The only link between the words of a script and the kinds. Matching is exact and case-sensitive,
// and a kind without an entry here cannot be written in a script.
constexpr KindName kKinds[] = {
    {"wait-for", Kind::WaitFor},
    {"wait-until-text", Kind::WaitUntilText},
    {"tap", Kind::Tap},
    {"drag", Kind::Drag},
    {"type", Kind::Type},
    {"key", Kind::Key},
    {"back", Kind::Back},
    {"rotate", Kind::Rotate},
    {"deep-link", Kind::DeepLink},
    {"code-from-outbox", Kind::CodeFromOutbox},
    {"seed-friend", Kind::SeedFriend},
    {"link-from-outbox", Kind::LinkFromOutbox},
    {"notifications", Kind::Notifications},
    {"push-send", Kind::PushSend},
    {"advance", Kind::Advance},
    {"screenshot", Kind::Screenshot},
    {"check-layout", Kind::CheckLayout},
    {"expect-opened", Kind::ExpectOpened},
    {"expect-shown", Kind::ExpectShown},
    {"expect-text", Kind::ExpectText},
    {"log", Kind::Log},
    {"network", Kind::Network},
    {"restart-backend", Kind::RestartBackend},
    {"friend-sees", Kind::FriendSees},
    {"expect-events", Kind::ExpectEvents},
    {"relaunch", Kind::Relaunch},
};

// Takes a trailing "timeout S" off `args`; an error text when it is malformed.
std::string TakeTimeout(std::vector<std::string>& args, ScenarioCommand& c) {
    // Without the word in the second-last place nothing changes and c.seconds keeps its default of
    // 10.
    if (args.size() < 2 || args[args.size() - 2] != "timeout") return {};
    if (!ParseSeconds(args.back(), c.seconds) || c.seconds == 0)
        return "bad timeout '" + args.back() + "'";
    // Removing the pair lets the caller count its own arguments afterwards: {login, 3, timeout,
    // 20} becomes {login, 3} with c.seconds = 20.
    args.resize(args.size() - 2);
    return {};
}

// A free text argument: quoted, or the rest of the line; wait-until-text may end in "timeout S".
std::string ParseTextArgument(std::string_view rest, bool allowTimeout, ScenarioCommand& command,
                              std::string& text) {
    // Bare text is taken from the line itself rather than joined from tokens, which keeps inner
    // runs of blanks and inner quotes as written.
    rest = Trim(rest);
    std::string_view trailing;
    if (!rest.empty() && rest.front() == '"') {
        if (!NextToken(rest, text)) return "unterminated quote";
        trailing = Trim(rest);
    } else {
        std::vector<std::string> words;
        // The words serve only to find a trailing timeout. They also make bare text fail when one
        // of its words opens with a quote that is never closed.
        if (!Tokens(rest, words)) return "unterminated quote";
        if (allowTimeout && words.size() >= 2 && words[words.size() - 2] == "timeout") {
            // For "Hello world timeout 5" the cut falls before "timeout", leaving the text "Hello
            // world" and the trailing part "timeout 5". For "timeout 5" alone nothing is left, and
            // the line fails with "missing text".
            const size_t cut = rest.rfind("timeout");
            trailing = rest.substr(cut);
            rest = Trim(rest.substr(0, cut));
        }
        text = std::string(rest);
    }
    // Whatever follows a closing quote lands here as well, so quoted and bare texts share one
    // check of the timeout.
    if (!trailing.empty()) {
        std::vector<std::string> options;
        Tokens(trailing, options);
        if (!allowTimeout || options.size() != 2 || options[0] != "timeout")
            return "unexpected '" + std::string(trailing) + "'";
        if (!ParseSeconds(options[1], command.seconds) || command.seconds == 0)
            return "bad timeout '" + options[1] + "'";
    }
    if (text.empty()) return "missing text";
    return {};
}

// Returns an empty string on success, otherwise the reason. On failure `c` may be partly filled
// in, which does no harm because ParseScenario then drops the whole list.
std::string ParseArguments(std::string_view rest, ScenarioCommand& c) {
    std::vector<std::string> args;
    // Free-text kinds leave before the line is split into tokens, since splitting would lose their
    // spacing.
    switch (c.kind) {
        case Kind::WaitUntilText:
            return ParseTextArgument(rest, true, c, c.target);
        case Kind::Type:
        case Kind::ExpectText:
        case Kind::Log:
            return ParseTextArgument(rest, false, c, c.target);
        default:
            break;
    }
    if (!Tokens(rest, args)) return "unterminated quote";
    const auto expect = [&](size_t n) -> std::string {
        if (args.size() != n)
            return "expects " + std::to_string(n) + " argument" + (n == 1 ? "" : "s");
        return {};
    };
    switch (c.kind) {
        case Kind::WaitFor: {
            if (args.empty()) return "missing object";
            c.target = args[0];
            // Options may come in any order. A "timeout" with no value after it falls through to
            // the "unexpected" error.
            for (size_t i = 1; i < args.size(); ++i) {
                if (args[i] == "active") {
                    c.requireActive = true;
                } else if (args[i] == "hidden") {
                    // When both words are given, Execute() tests this flag first, so "hidden"
                    // decides.
                    c.requireHidden = true;
                } else if (args[i] == "timeout" && i + 1 < args.size()) {
                    if (!ParseSeconds(args[++i], c.seconds) || c.seconds == 0)
                        return "bad timeout '" + args[i] + "'";
                } else {
                    return "unexpected '" + args[i] + "'";
                }
            }
            return {};
        }
        case Kind::Drag: {
            if (auto e = expect(2); !e.empty()) return e;
            c.target = args[0];
            Engine::Vector2 offset;
            // Exactly one of offset and destination is filled in, and Execute() tells the two
            // forms of drag apart by whether offset has a value.
            if (ParseOffset(args[1], offset))
                c.offset = offset;
            else
                c.destination = args[1];
            return {};
        }
        case Kind::Key: {
            if (auto e = expect(1); !e.empty()) return e;
            static constexpr std::pair<std::string_view, SpecialKey> keys[] = {
                {"backspace", SpecialKey::Backspace},
                {"enter", SpecialKey::Enter},
                {"tab", SpecialKey::Tab},
                {"escape", SpecialKey::Escape},
                {"delete", SpecialKey::Delete},
                {"left", SpecialKey::Left},
                {"right", SpecialKey::Right},
                {"home", SpecialKey::Home},
                {"end", SpecialKey::End},
                {"select-all", SpecialKey::SelectAll},
                {"copy", SpecialKey::Copy},
                {"cut", SpecialKey::Cut},
                {"paste", SpecialKey::Paste}};
            for (const auto& [name, key] : keys)
                if (args[0] == name) {
                    c.key = key;
                    return {};
                }
            return "unknown key '" + args[0] + "'";
        }
        case Kind::Back:
        case Kind::Rotate:
        case Kind::CheckLayout:
        case Kind::RestartBackend:
            return expect(0);
        case Kind::Relaunch:
            if (args.empty()) return {};
            if (args.size() != 1 || args[0] != "offline")
                return "relaunch takes nothing or offline";
            // The target stays empty for a plain relaunch; Execute() compares it with "offline".
            c.target = args[0];
            return {};
        case Kind::Network: {
            if (args.empty()) return "network takes off, on or slow MS";
            c.target = args[0];
            // Both leave c.count at 0, and a further argument is an error.
            if (c.target == "off" || c.target == "on") return expect(1);
            double ms = 0;
            if (c.target != "slow" || args.size() != 2 || !ParseNumber(args[1], ms) || ms < 0 ||
                ms > kMaxSeconds * 1000)
                return "network takes off, on or slow MS";
            // The fraction is cut off: 250.9 becomes 250.
            c.count = static_cast<int>(ms);
            return {};
        }
        case Kind::FriendSees: {
            if (auto e = TakeTimeout(args, c); !e.empty()) return e;
            if (auto e = expect(2); !e.empty()) return e;
            if (!ValidFileName(args[0])) return "bad friend name '" + args[0] + "'";
            if (args[1] != "online" && args[1] != "away" && args[1] != "offline")
                return "friend-sees takes online, away or offline, not '" + args[1] + "'";
            c.target = args[0];
            // Kept in lower case as the script must write it, which is why Execute() lowers the
            // driver's answer before comparing.
            c.destination = args[1];
            return {};
        }
        case Kind::ExpectEvents: {
            if (auto e = TakeTimeout(args, c); !e.empty()) return e;
            if (auto e = expect(2); !e.empty()) return e;
            double n = 0;
            // Only whole numbers from 0 to 1,000,000 pass, so the cast to int below is exact. A
            // form such as 1e3 is accepted as 1000.
            if (!ParseNumber(args[1], n) || n < 0 || n != std::floor(n) || n > 1e6)
                return "bad event count '" + args[1] + "'";
            c.target = args[0];
            c.count = static_cast<int>(n);
            return {};
        }
        case Kind::Advance:
            if (auto e = expect(1); !e.empty()) return e;
            if (!ParseSeconds(args[0], c.seconds)) return "bad seconds '" + args[0] + "'";
            return {};
        case Kind::SeedFriend:
            // The timeout is recognised only as the third of exactly four words. Any other surplus
            // ends in the argument count error.
            if (args.size() == 4 && args[2] == "timeout") {
                if (!ParseSeconds(args[3], c.seconds) || c.seconds == 0)
                    return "bad timeout '" + args[3] + "'";
                args.resize(2);
            }
            if (auto e = expect(2); !e.empty()) return e;
            if (!ValidFileName(args[0])) return "bad friend name '" + args[0] + "'";
            if (args[1] != "accepted" && args[1] != "pending")
                return "seed-friend takes accepted or pending, not '" + args[1] + "'";
            c.target = args[0];
            c.accepted = args[1] == "accepted";
            return {};
        case Kind::Notifications:
        case Kind::PushSend: {
            // The timeout goes first, so that in "push-send T B timeout 5" those words do not
            // count as a link and a fourth argument.
            if (args.size() >= 2 && args[args.size() - 2] == "timeout") {
                if (!ParseSeconds(args.back(), c.seconds) || c.seconds == 0)
                    return "bad timeout '" + args.back() + "'";
                args.resize(args.size() - 2);
            }
            if (c.kind == Kind::Notifications) {
                if (auto e = expect(1); !e.empty()) return e;
                if (args[0] != "allow" && args[0] != "deny")
                    return "notifications takes allow or deny, not '" + args[0] + "'";
                c.accepted = args[0] == "allow";
                return {};
            }
            if (args.size() != 2 && args.size() != 3) return "expects a title, a body and a link";
            c.target = args[0];
            c.destination = args[1];
            // Without a third argument the link stays empty and is passed to the driver that way.
            if (args.size() == 3) c.link = args[2];
            return {};
        }
        case Kind::Screenshot:
            if (auto e = expect(1); !e.empty()) return e;
            if (!ValidFileName(args[0]))
                return "bad screenshot name '" + args[0] + "' (letters, digits, . _ - only)";
            c.target = args[0];
            return {};
        default:  // tap, deep-link, code-from-outbox, link-from-outbox, expect-opened, expect-shown
            if (auto e = expect(1); !e.empty()) return e;
            c.target = args[0];
            return {};
    }
}

}  // namespace

// Text without commands gives an empty list, not an error; a runner given such a list passes on
// its first step.
Engine::Expected<std::vector<ScenarioCommand>> ParseScenario(std::string_view text) {
    std::vector<ScenarioCommand> commands;
    std::istringstream in{std::string(text)};
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        // Blank and comment lines count too, so the number in an error matches the line in the
        // file.
        ++number;
        std::string_view line = Trim(raw);
        // A hash sign starts a comment only as the first non-blank character; in "log a # b" it
        // belongs to the text.
        if (line.empty() || line.front() == '#') continue;
        const size_t space = line.find_first_of(" \t");
        // `word` and `rest` point into `raw`, which the next getline overwrites. This works
        // because ParseArguments copies what it keeps into strings.
        const std::string_view word = line.substr(0, space);
        const std::string_view rest =
            space == std::string_view::npos ? std::string_view{} : line.substr(space);
        ScenarioCommand command;
        command.line = number;
        bool known = false;
        for (const auto& k : kKinds)
            if (k.name == word) {
                command.kind = k.kind;
                known = true;
            }
        const std::string error =
            known ? ParseArguments(rest, command) : "unknown command '" + std::string(word) + "'";
        if (!error.empty())
            return Engine::Fail("CORRUPT", "line " + std::to_string(number) + ": " + error);
        commands.push_back(std::move(command));
    }
    return commands;
}

Engine::Expected<std::vector<ScenarioCommand>> LoadScenario(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return Engine::Fail(errno == ENOENT ? "NOT_FOUND" : "IO_ERROR",
                            "cannot read " + file.string());
    // Inserting an empty file's buffer sets the fail bit of `text`, but str() still gives an empty
    // string, so an empty file parses as a script without commands.
    std::ostringstream text;
    text << in.rdbuf();
    return ParseScenario(text.str());
}

// ---------------------------------------------------------------- running

struct ScenarioRunner::State {
    // Game time at the command's first attempt, from which its timeout is measured.
    double startGame = 0;
    // Steps in which the command has run without finishing. Tap and drag choose their phase by it.
    int frame = 0;
    Engine::Vector2 from;
    Engine::Vector2 to;
};

// The driver is held by reference and must outlive the runner.
ScenarioRunner::ScenarioRunner(std::vector<ScenarioCommand> commands, ScenarioDriver& driver)
    : m_commands(std::move(commands)), m_driver(driver) {}

// Defined here because State is only declared in the header, and destroying the unique_ptr needs
// the complete type.
ScenarioRunner::~ScenarioRunner() = default;

// Maps a driver's three-way answer to Execute()'s result. NotYet becomes false, so the driver is
// asked again on the next step; once time is up, whatever text the driver left in `error` becomes
// the failure message.
bool ScenarioRunner::Settle(const ScenarioCommand& c, ScenarioDriver::Seeded outcome,
                            const std::string& error) {
    switch (outcome) {
        case ScenarioDriver::Seeded::Done:
            return true;
        case ScenarioDriver::Seeded::Failed:
            return Fail(c, error);
        case ScenarioDriver::Seeded::NotYet:
            break;
    }
    if (TimedOut(c.seconds)) return Fail(c, error);
    return false;
}

bool ScenarioRunner::OnlyLettingTimePass() const {
    return m_status == Status::Running && m_next < m_commands.size() &&
           m_commands[m_next].kind == Kind::Advance;
}

// For "tap A" followed by "log x", the first step presses, the second releases and ends the frame,
// and the third logs, loops once more and reports Passed. Calling it again after Passed or Failed
// does nothing but return that status.
ScenarioRunner::Status ScenarioRunner::Step() {
    while (m_status == Status::Running) {
        if (m_next >= m_commands.size()) {
            m_status = Status::Passed;
            break;
        }
        const auto& command = m_commands[m_next];
        // Asked before each command, also between several run in one frame, so the failure carries
        // the number of the line about to run.
        if (const auto trouble = m_driver.Trouble(); !trouble.empty()) {
            Fail(command, trouble);
            break;
        }
        // Created on the first attempt, so a command's time bound does not include the time spent
        // by earlier lines.
        if (!m_state) {
            m_state = std::make_unique<State>();
            m_state->startGame = m_driver.GameTime();
        }
        const bool finished = Execute(command);
        // Execute() returns false both for failure and for waiting; the status tells them apart.
        if (m_status != Status::Running) break;
        if (!finished) {
            ++m_state->frame;
            break;
        }
        // Gives the next command a fresh start time and frame 0. Without it a second tap would
        // skip its press.
        m_state.reset();
        ++m_next;
        // Commands that leave the app untouched let the next line run in the same frame.
        const bool observes =
            command.kind == Kind::WaitFor || command.kind == Kind::WaitUntilText ||
            command.kind == Kind::Log || command.kind == Kind::ExpectText ||
            command.kind == Kind::Screenshot || command.kind == Kind::CheckLayout ||
            command.kind == Kind::ExpectOpened || command.kind == Kind::ExpectShown;
        if (!observes) break;
    }
    return m_status;
}

// Always returns false so that Execute() can fail and return in one statement. The failed status
// is final, because Step() only works while running.
bool ScenarioRunner::Fail(const ScenarioCommand& command, const std::string& why) {
    m_status = Status::Failed;
    m_error = "line " + std::to_string(command.line) + ": " + why;
    return false;
}

// Needs m_state, so it may only be called while a command is being executed. Callers test their
// condition first, so one that comes true on the very frame the time runs out still passes.
bool ScenarioRunner::TimedOut(double seconds) const {
    return m_driver.GameTime() - m_state->startGame >= seconds;
}

bool ScenarioRunner::Execute(const ScenarioCommand& c) {
    using Phase = PointerEvent::Phase;
    auto& s = *m_state;
    // A stream prints the default as "10", where std::to_string would give "10.000000".
    const auto timeoutText = [&] {
        std::ostringstream t;
        t << "timed out after " << c.seconds << " s";
        return t.str();
    };
    // Empty when the object is missing, inactive in the hierarchy, or has no centre according to
    // the driver.
    const auto shownCenter = [&](const std::string& name) -> std::optional<Engine::Vector2> {
        const auto* object = m_driver.FindObject(name);
        if (!object || !object->activeInHierarchy()) return std::nullopt;
        return m_driver.CenterOf(*object);
    };
    switch (c.kind) {
        case Kind::WaitFor: {
            const auto* object = m_driver.FindObject(c.target);
            if (c.requireHidden) {
                // The order matters: the null test must come first because the later checks
                // dereference the object. Any one of the four conditions is enough.
                if (!object || !object->activeInHierarchy() ||
                    !m_driver.WhyNotTappable(*object).empty() || m_driver.Covered(*object))
                    return true;
            } else if (object && (!c.requireActive || object->activeInHierarchy())) {
                return true;
            }
            if (TimedOut(c.seconds))
                return Fail(c, timeoutText() + " waiting for '" + c.target + "'" +
                                   (c.requireActive   ? " to be shown"
                                    : c.requireHidden ? " to be hidden"
                                                      : ""));
            return false;
        }
        case Kind::WaitUntilText:
            if (m_driver.TextDrawn(c.target)) return true;
            if (TimedOut(c.seconds))
                return Fail(c, timeoutText() + " waiting for text '" + c.target + "'");
            return false;
        case Kind::Tap:
            // Press and release go out in separate steps, so the app gets a frame between them.
            if (s.frame == 0) {
                const auto center = shownCenter(c.target);
                if (!center) return Fail(c, "no shown object '" + c.target + "' to tap");
                // The lookup can be dereferenced because shownCenter has just found the same
                // object within this step.
                if (const auto why = m_driver.WhyNotTappable(*m_driver.FindObject(c.target));
                    !why.empty())
                    return Fail(c, "cannot tap '" + c.target + "': " + why);
                // The release reuses this point, so it still goes out where the press was even if
                // the object has moved or vanished by then.
                s.from = *center;
                m_driver.Push(PointerEvent{Phase::Down, s.from});
                return false;
            }
            m_driver.Push(PointerEvent{Phase::Up, s.from});
            return true;
        case Kind::Drag:
            if (s.frame == 0) {
                const auto from = shownCenter(c.target);
                if (!from) return Fail(c, "no shown object '" + c.target + "' to drag");
                // The end point is fixed at the press. An offset counts from the start object's
                // centre, and a destination object that moves later is not followed.
                const auto to =
                    c.offset ? std::optional(*from + *c.offset) : shownCenter(c.destination);
                if (!to) return Fail(c, "no shown object '" + c.destination + "' to drag to");
                s.from = *from;
                s.to = *to;
                m_driver.Push(PointerEvent{Phase::Down, s.from});
                return false;
            }
            if (s.frame <= kDragMoves) {
                // Runs from 1/8 to 1: for x from 100 to 180, frame 1 moves to 110 and frame 8 to
                // 180, so the pointer is already at the end when the release follows.
                const float t = static_cast<float>(s.frame) / kDragMoves;
                m_driver.Push(PointerEvent{
                    Phase::Move,
                    {Engine::Lerp(s.from.x, s.to.x, t), Engine::Lerp(s.from.y, s.to.y, t)}});
                return false;
            }
            m_driver.Push(PointerEvent{Phase::Up, s.to});
            return true;
        case Kind::Type:
            m_driver.Push(TextEvent{c.target});
            return true;
        case Kind::Key:
            m_driver.Push(KeyEvent{c.key});
            return true;
        case Kind::Back:
            m_driver.Back();
            return true;
        case Kind::Rotate:
            m_driver.Rotate();
            return true;
        case Kind::DeepLink:
            m_driver.DeepLink(c.target);
            return true;
        case Kind::CodeFromOutbox:
            // An empty code counts as not yet arrived. The script has no timeout option for this
            // command, so the wait is the default 10 seconds; link-from-outbox behaves the same.
            if (auto code = m_driver.SignInCode(c.target); code && !code->empty()) {
                m_driver.Push(TextEvent{*code});
                return true;
            }
            if (TimedOut(c.seconds))
                return Fail(c, "no sign-in code in the outbox for '" + c.target + "'");
            return false;
        case Kind::SeedFriend: {
            std::string error;
            // The driver is called again on each step until it stops answering NotYet. `error`
            // goes to both calls by reference, so Settle() sees the text the driver wrote
            // whichever argument is evaluated first.
            return Settle(c, m_driver.SeedFriend(c.target, c.accepted, error), error);
        }
        case Kind::LinkFromOutbox:
            if (auto link = m_driver.SignInLink(c.target); link && !link->empty()) {
                m_driver.DeepLink(*link);
                return true;
            }
            if (TimedOut(c.seconds))
                return Fail(c, "no sign-in link in the outbox for '" + c.target + "'");
            return false;
        case Kind::Notifications:
            if (m_driver.AnswerNotificationPrompt(c.accepted)) return true;
            if (TimedOut(c.seconds)) return Fail(c, "no notification permission prompt shown");
            return false;
        case Kind::PushSend: {
            std::string error;
            return Settle(c, m_driver.SendPush(c.target, c.destination, c.link, error), error);
        }
        case Kind::Advance:
            // The small tolerance absorbs rounding in summed frame times: ten frames of 0.1 s add
            // up to 0.9999999999999999, and "advance 1" would otherwise take an eleventh.
            return m_driver.GameTime() - s.startGame >= c.seconds - 1e-9;
        case Kind::Screenshot: {
            // Saving comes first, so a script that fails one of the two checks below has its
            // picture already.
            if (const auto saved = m_driver.Screenshot(c.target); !saved)
                return Fail(c, saved.error().message);
            if (const auto off = m_driver.TextsOffScreen(); !off.empty())
                return Fail(c, "text drawn outside the screen in " + c.target + ".png: " + off);
            if (const auto faults = m_driver.LayoutFaults(); !faults.empty())
                return Fail(c, "layout faults in " + c.target + ".png: " + faults);
            return true;
        }
        case Kind::CheckLayout:
            if (const auto faults = m_driver.LayoutFaults(); !faults.empty())
                return Fail(c, "layout faults: " + faults);
            return true;
        case Kind::ExpectShown: {
            // Unlike wait-for, the expect-shown, expect-opened and expect-text commands look once
            // and fail at once.
            const auto* object = m_driver.FindObject(c.target);
            if (!object || !object->activeInHierarchy())
                return Fail(c, "no shown object '" + c.target + "'");
            if (const auto why = m_driver.WhyNotShown(*object); !why.empty())
                return Fail(c, "'" + c.target + "' is not wholly shown: " + why);
            return true;
        }
        case Kind::ExpectOpened:
            if (!m_driver.Opened(c.target)) return Fail(c, "not opened: '" + c.target + "'");
            return true;
        case Kind::ExpectText:
            if (!m_driver.TextDrawn(c.target)) return Fail(c, "text not drawn: '" + c.target + "'");
            return true;
        case Kind::Log:
            m_driver.Log(c.target);
            return true;
        case Kind::Network:
            // "slow" counts as online. The delay is passed only for it, so "on" and "off" send 0.
            m_driver.SetNetwork(c.target != "off", c.target == "slow" ? c.count : 0);
            return true;
        case Kind::RestartBackend: {
            std::string error;
            if (!m_driver.RestartBackend(error)) return Fail(c, error);
            return true;
        }
        case Kind::Relaunch: {
            std::string error;
            if (!m_driver.Relaunch(c.target == "offline", error)) return Fail(c, error);
            return true;
        }
        case Kind::FriendSees: {
            std::string error;
            const auto seen = m_driver.PresenceSeenBy(c.target, error);
            // A reported error fails without waiting. No value and no error means nothing has been
            // read yet: `lower` is then empty, matches none of the three accepted states, and the
            // wait goes on.
            if (!error.empty()) return Fail(c, error);
            std::string lower = seen.value_or("");
            for (auto& ch : lower)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            if (lower == c.destination) return true;
            if (TimedOut(c.seconds))
                return Fail(c, timeoutText() + ": " + c.target + " sees the user as " +
                                   seen.value_or("nothing yet") + ", not " + c.destination);
            return false;
        }
        case Kind::ExpectEvents: {
            const auto count = m_driver.EventCount(c.target);
            if (!count) return Fail(c, "this simulator cannot count the backend's events");
            // Too many events fail without using up the timeout. With 3 expected, 2 keeps waiting,
            // 3 passes and 4 fails; with 0 expected, the command passes on the first look if none
            // are stored. The parser refuses negative counts, so the cast to size_t keeps the
            // value.
            if (*count > static_cast<size_t>(c.count))
                return Fail(c, "the backend stored " + std::to_string(*count) + " " + c.target +
                                   " events, not " + std::to_string(c.count));
            if (*count == static_cast<size_t>(c.count)) return true;
            if (TimedOut(c.seconds))
                return Fail(c, timeoutText() + ": the backend stored " + std::to_string(*count) +
                                   " " + c.target + " events, not " + std::to_string(c.count));
            return false;
        }
    }
    return true;
}

}  // namespace Vantor::Runner
