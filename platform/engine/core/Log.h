#pragma once
// Logging with levels and pluggable sinks.
//
// Threading: Write() may be called from any thread; sinks are called under the logger's lock, in
// the order lines were written. Many log lines are observable behaviour of the app, so tests attach
// a CaptureSink and assert on exact texts.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Vantor::Engine {

enum class LogLevel { Debug, Warning, Error };

std::string_view ToString(LogLevel level);

struct LogLine {
    LogLevel level;
    std::string text;
};

class LogSink {
  public:
    virtual ~LogSink() = default;
    virtual void Write(const LogLine& line) = 0;
};

// Prints to standard error, filtered by a minimum level.
class StderrSink final : public LogSink {
  public:
    explicit StderrSink(LogLevel minimum = LogLevel::Debug) : m_minimum(minimum) {}
    void Write(const LogLine& line) override;

  private:
    LogLevel m_minimum;
};

// Keeps every line; for tests. Attach with a ScopedSink.
class CaptureSink final : public LogSink {
  public:
    void Write(const LogLine& line) override;
    std::vector<LogLine> Lines() const;
    bool Contains(std::string_view fragment) const;
    bool Contains(LogLevel level, std::string_view fragment) const;
    size_t Count(std::string_view fragment) const;
    void Clear();

  private:
    mutable std::mutex m_mutex;
    std::vector<LogLine> m_lines;
};

class Logger {
  public:
    static Logger& Get();

    void AddSink(std::shared_ptr<LogSink> sink);
    void RemoveSink(const LogSink* sink);
    void Write(LogLevel level, std::string text);

  private:
    std::mutex m_mutex;
    std::vector<std::shared_ptr<LogSink>> m_sinks;
};

// Attaches a sink for the lifetime of this object.
class ScopedSink {
  public:
    explicit ScopedSink(std::shared_ptr<LogSink> sink);
    ~ScopedSink();
    ScopedSink(const ScopedSink&) = delete;
    ScopedSink& operator=(const ScopedSink&) = delete;

  private:
    std::shared_ptr<LogSink> m_sink;
};

namespace Log {
void Debug(std::string text);
void Warning(std::string text);
void Error(std::string text);
// What to do when a dependency the host wires is absent (one rule for the whole program): debug
// builds, and with them every test, stop at once with the message; release builds log it as an
// error and the caller goes on without the feature. Never a silent skip.
void MissingDependency(const std::string& what);
}  // namespace Log

}  // namespace Vantor::Engine
