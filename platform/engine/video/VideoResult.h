#pragma once
// VideoResult<T>: a value or the reason there is none. Video failures are values, never exceptions,
// so callers across the engine/app boundary branch on HasValue() and read Error() for the text.

#include <string>
#include <utility>
#include <variant>

namespace Vantor::Engine {

struct VideoError {
    std::string message;
};

template <class T>
class [[nodiscard]] VideoResult {
  public:
    VideoResult(T value) : m_value(std::move(value)) {}
    VideoResult(VideoError error) : m_value(std::move(error)) {}

    bool HasValue() const { return std::holds_alternative<T>(m_value); }
    explicit operator bool() const { return HasValue(); }

    // Calling these on the wrong alternative is a programmer error.
    T& Value() & { return *std::get_if<T>(&m_value); }
    T&& Value() && { return std::move(*std::get_if<T>(&m_value)); }
    const std::string& Error() const { return std::get_if<VideoError>(&m_value)->message; }

  private:
    std::variant<T, VideoError> m_value;
};

}  // namespace Vantor::Engine
