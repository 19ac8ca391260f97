#pragma once
// Expected<T, E>: a value or the reason there is none, returned by operations that can fail
// synchronously (parsers, file operations, caches). Tasks carry the same `Failure` when they fault.
//
//   Expected<Index> ReadIndex(std::string_view text);
//   if (auto index = ReadIndex(text)) Use(*index); else Log(index.error().Text());
//
// A failure is made with `Unexpected(Failure{...})` or the `Fail(code, message)` shorthand.
// Reading the value of a failure (or the error of a value) is a programming error and stops the
// program; callers test first.

#include <concepts>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/engine/core/Failure.h"

namespace Vantor::Engine {

template <class E>
struct Unexpected {
    E error;
};

template <class E>
Unexpected(E) -> Unexpected<E>;

inline Unexpected<Failure> Fail(std::string code, std::string message) {
    return {Failure{std::move(code), std::move(message)}};
}

template <class T, class E>
class Expected;

namespace detail {
[[noreturn]] inline void BadExpectedAccess() {
    std::abort();
}

// What may become the value: anything T is made from, except another Expected or a failure.
template <class U, class T, class E>
concept ValueFor =
    std::is_constructible_v<T, U&&> && !std::is_same_v<std::remove_cvref_t<U>, Expected<T, E>> &&
    !std::is_same_v<std::remove_cvref_t<U>, Unexpected<E>>;
}  // namespace detail

template <class T, class E = Failure>
class [[nodiscard]] Expected {
    static_assert(!std::is_reference_v<T>, "Expected holds values");
    static_assert(!std::is_same_v<std::remove_cv_t<T>, E>, "a value and its error must differ");

  public:
    using value_type = T;
    using error_type = E;

    Expected() requires std::is_default_constructible_v<T> : m_state(std::in_place_index<0>) {}
    template <class U = T>
    requires detail::ValueFor<U, T, E> Expected(U&& value)
        : m_state(std::in_place_index<0>, std::forward<U>(value)) {}
    template <class G>
    requires std::is_constructible_v<E, G&&> Expected(Unexpected<G> failure)
        : m_state(std::in_place_index<1>, std::move(failure.error)) {}

    bool has_value() const { return m_state.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & { return Checked<0>(); }
    const T& value() const& { return Checked<0>(); }
    T&& value() && { return std::move(Checked<0>()); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const E& error() const& { return Checked<1>(); }
    E&& error() && { return std::move(Checked<1>()); }

    template <class U>
    T value_or(U&& fallback) const& {
        return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
    }
    template <class U>
    T value_or(U&& fallback) && {
        return has_value() ? std::move(value()) : static_cast<T>(std::forward<U>(fallback));
    }

    // Equal to a plain value when it holds one equal to it; a failure equals no value.
    template <class U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, Expected> &&
             requires(const T& held, const U& other) {
                 { held == other } -> std::convertible_to<bool>;
             }) friend bool
    operator==(const Expected& expected, const U& other) {
        return expected.has_value() && static_cast<bool>(expected.value() == other);
    }

  private:
    template <std::size_t I>
    auto& Checked() {
        if (m_state.index() != I) detail::BadExpectedAccess();
        return std::get<I>(m_state);
    }
    template <std::size_t I>
    const auto& Checked() const {
        if (m_state.index() != I) detail::BadExpectedAccess();
        return std::get<I>(m_state);
    }

    std::variant<T, E> m_state;
};

// Success carries nothing: `Expected<void>` is either fine or a failure.
template <class E>
class [[nodiscard]] Expected<void, E> {
  public:
    using value_type = void;
    using error_type = E;

    Expected() = default;
    template <class G>
    requires std::is_constructible_v<E, G&&> Expected(Unexpected<G> failure)
        : m_error(std::move(failure.error)), m_failed(true) {}

    bool has_value() const { return !m_failed; }
    explicit operator bool() const { return has_value(); }
    void value() const {
        if (m_failed) detail::BadExpectedAccess();
    }
    const E& error() const& {
        if (!m_failed) detail::BadExpectedAccess();
        return m_error;
    }
    E&& error() && {
        if (!m_failed) detail::BadExpectedAccess();
        return std::move(m_error);
    }

  private:
    E m_error{};
    bool m_failed = false;
};

}  // namespace Vantor::Engine
