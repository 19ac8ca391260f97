#pragma once
// Incremental parser of a server-sent-events body.
//
// Feed() takes chunks as they arrive (split anywhere, "\n" or "\r\n" line ends) and calls the
// handler once per complete event (blank-line terminated) with its name ("message" when none) and
// its data lines joined by "\n". Comment lines (":" ...) are skipped. A line or event larger than
// the limit puts the parser in a failed state: the caller should drop the stream.
// Threading: none; one parser per stream, used on one thread.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace Vantor::Backend {

class SseParser {
  public:
    using Handler = std::function<void(const std::string& event, const std::string& data)>;

    explicit SseParser(Handler handler, std::size_t limit = 8 * 1024 * 1024)
        : m_handler(std::move(handler)), m_limit(limit) {}

    // False once the input broke the limit; later input is ignored.
    bool Feed(std::string_view chunk);
    bool Failed() const { return m_failed; }
    void Reset();

  private:
    void Line(std::string_view line);

    Handler m_handler;
    std::size_t m_limit;
    std::string m_pending;  // an unfinished line
    std::string m_event;
    std::string m_data;
    bool m_hasData = false;
    bool m_failed = false;
};

}  // namespace Vantor::Backend
