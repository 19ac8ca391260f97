/*
 * Feed() cuts the buffered input into lines and passes them to Line(), which gathers fields until
 * an empty line dispatches the event. Text after the last newline waits in m_pending for the next
 * chunk.
 */
#include "platform/backend/SseParser.h"

namespace Vantor::Backend {

bool SseParser::Feed(std::string_view chunk) {
    if (m_failed) return false;
    m_pending.append(chunk);
    size_t start = 0;
    for (;;) {
        const size_t end = m_pending.find('\n', start);
        if (end == std::string::npos) break;
        std::string_view line(m_pending.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        Line(line);
        start = end + 1;
        if (m_failed) return false;
    }
    m_pending.erase(0, start);
    // Counting the unfinished line together with the gathered data bounds memory even when the
    // input never sends a newline.
    if (m_pending.size() + m_data.size() > m_limit) m_failed = true;
    return !m_failed;
}

void SseParser::Reset() {
    m_pending.clear();
    m_event.clear();
    m_data.clear();
    m_hasData = false;
    m_failed = false;
}

void SseParser::Line(std::string_view line) {
    if (line.empty()) {
        // An event without a data line is dropped, its name too, while a bare "data:" counts and
        // delivers an empty string.
        if (m_hasData) m_handler(m_event.empty() ? "message" : m_event, m_data);
        m_event.clear();
        m_data.clear();
        m_hasData = false;
        return;
    }
    if (line.front() == ':') return;
    const size_t colon = line.find(':');
    const std::string_view field = line.substr(0, colon);
    std::string_view value =
        colon == std::string_view::npos ? std::string_view{} : line.substr(colon + 1);
    if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    if (field == "event") {
        m_event.assign(value);
    } else if (field == "data") {
        // Tests the flag, not m_data, so an empty first data line still yields its "\n".
        if (m_hasData) m_data.push_back('\n');
        m_data.append(value);
        m_hasData = true;
        if (m_data.size() > m_limit) m_failed = true;
    }
    // "id" and "retry" are not used by this protocol.
}

}  // namespace Vantor::Backend
