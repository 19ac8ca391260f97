/*
 * Hands log lines to the registered sinks one at a time under a single lock. The Log functions and
 * ScopedSink all work on the one Logger that Logger::Get() returns, which shares ownership of its
 * sinks. CaptureSink has a lock of its own, because its readers do not go through the logger.
 */
#include "platform/engine/core/Log.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace Vantor::Engine {

std::string_view ToString(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return "debug";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    return "?";
}

void StderrSink::Write(const LogLine& line) {
    // Levels are declared in rising severity, so a minimum of Warning drops Debug and lets Warning
    // and Error through.
    if (line.level < m_minimum) return;
    std::fprintf(stderr, "[%.*s] %s\n", static_cast<int>(ToString(line.level).size()),
                 ToString(line.level).data(), line.text.c_str());
}

void CaptureSink::Write(const LogLine& line) {
    const std::lock_guard lock(m_mutex);
    m_lines.push_back(line);
}

std::vector<LogLine> CaptureSink::Lines() const {
    const std::lock_guard lock(m_mutex);
    return m_lines;
}

bool CaptureSink::Contains(std::string_view fragment) const {
    // Takes no lock here: Count() locks m_mutex, and a std::mutex must not be locked twice by one
    // thread.
    return Count(fragment) > 0;
}

bool CaptureSink::Contains(LogLevel level, std::string_view fragment) const {
    const std::lock_guard lock(m_mutex);
    return std::any_of(m_lines.begin(), m_lines.end(), [&](const LogLine& l) {
        return l.level == level && l.text.find(fragment) != std::string::npos;
    });
}

size_t CaptureSink::Count(std::string_view fragment) const {
    const std::lock_guard lock(m_mutex);
    return static_cast<size_t>(std::count_if(m_lines.begin(), m_lines.end(), [&](const LogLine& l) {
        return l.text.find(fragment) != std::string::npos;
    }));
}

void CaptureSink::Clear() {
    const std::lock_guard lock(m_mutex);
    m_lines.clear();
}

Logger& Logger::Get() {
    static Logger logger;
    return logger;
}

void Logger::AddSink(std::shared_ptr<LogSink> sink) {
    const std::lock_guard lock(m_mutex);
    m_sinks.push_back(std::move(sink));
}

void Logger::RemoveSink(const LogSink* sink) {
    const std::lock_guard lock(m_mutex);
    // Matches by address and removes every entry for that sink; an unknown pointer changes
    // nothing.
    std::erase_if(m_sinks, [&](const auto& s) { return s.get() == sink; });
}

void Logger::Write(LogLevel level, std::string text) {
    const LogLine line{level, std::move(text)};
    // Held while the sinks run, so a sink must not log or add or remove sinks from its Write().
    const std::lock_guard lock(m_mutex);
    for (const auto& sink : m_sinks) sink->Write(line);
}

ScopedSink::ScopedSink(std::shared_ptr<LogSink> sink) : m_sink(std::move(sink)) {
    Logger::Get().AddSink(m_sink);
}

ScopedSink::~ScopedSink() {
    // Waits for the logger's lock, so no Write() on this sink is still running through the logger
    // afterwards.
    Logger::Get().RemoveSink(m_sink.get());
}

namespace Log {
void Debug(std::string text) {
    Logger::Get().Write(LogLevel::Debug, std::move(text));
}
void Warning(std::string text) {
    Logger::Get().Write(LogLevel::Warning, std::move(text));
}
void Error(std::string text) {
    Logger::Get().Write(LogLevel::Error, std::move(text));
}
}  // namespace Log

void Log::MissingDependency(const std::string& what) {
    const std::string text = "Missing dependency: " + what;
    Error(text);
#ifndef NDEBUG
    // Straight to the terminal as well: a test's captured log dies with the program.
    std::fprintf(stderr, "%s\n", text.c_str());
    std::abort();
#endif
}

}  // namespace Vantor::Engine
