#pragma once
// The Java bridge: stand-in classes reached by class and method name, callback proxies, and
// message-to-object delivery.
//
// Threading: registration and calls may happen on any thread (a shared lock guards the registry);
// a static method runs on the calling thread. A proxy's methods run on whatever thread the
// stand-in calls them from (usually its own), so proxy handlers must only touch thread-safe state.
// SendMessage() may be called from any thread; it hands the message to the dispatcher, which by
// default posts it to the main-thread queue and delivers it there to the receiver registered
// under the object's name. The engine runtime replaces the dispatcher to reach its objects.
// Failures are values: an unknown class or method, wrong arguments or a throwing stand-in give a
// JavaResult carrying an error kind and text; nothing is thrown to the caller.
// Lifetime: the bridge is shared (shared_ptr); Current() is the one the running app uses.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace Vantor::Engine {

class MainThreadQueue;
class JavaProxy;

// A Java reference to a proxy object; null is an empty pointer.
using JavaObject = std::shared_ptr<JavaProxy>;
// A Java value: null, boolean, int, long, float, double, String or proxy object.
using JavaValue = std::variant<std::monostate, bool, std::int32_t, std::int64_t, float, double,
                               std::string, JavaObject>;

enum class JavaErrorKind {
    None,
    ClassNotFound,
    MethodNotFound,
    BadArguments,
    Exception,
    BadResult
};

std::string_view ToString(JavaErrorKind kind);
// The Java-style type name of a value ("null", "boolean", "int", "String", ...), for messages.
std::string JavaTypeName(const JavaValue& value);

// Thrown by a stand-in to report a Java exception; the bridge turns it into an error value.
class JavaException : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The outcome of a bridge call: a value, or an error kind with a readable text.
template <class T>
class JavaResult {
  public:
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    static JavaResult Ok(Stored value = {}) { return JavaResult(std::move(value)); }
    static JavaResult Fail(JavaErrorKind kind, std::string message) {
        JavaResult r;
        r.m_kind = kind;
        r.m_error = std::move(message);
        return r;
    }

    bool IsOk() const { return m_kind == JavaErrorKind::None; }
    explicit operator bool() const { return IsOk(); }
    // The value; a default-made one when the call failed.
    const Stored& Value() const { return m_value; }
    JavaErrorKind ErrorKind() const { return m_kind; }
    const std::string& Error() const { return m_error; }

  private:
    JavaResult() = default;
    explicit JavaResult(Stored value) : m_value(std::move(value)) {}
    Stored m_value{};
    JavaErrorKind m_kind = JavaErrorKind::None;
    std::string m_error;
};

namespace detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
JavaValue ToJava(T&& value) {
    using D = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<D, JavaValue>) {
        return std::forward<T>(value);
    } else if constexpr (std::is_same_v<D, std::nullptr_t> || std::is_same_v<D, std::monostate>) {
        return std::monostate{};
    } else if constexpr (std::is_same_v<D, bool>) {
        return value;
    } else if constexpr (std::is_integral_v<D>) {
        if constexpr (sizeof(D) <= 4) {
            return static_cast<std::int32_t>(value);
        } else {
            return static_cast<std::int64_t>(value);
        }
    } else if constexpr (std::is_same_v<D, float> || std::is_same_v<D, double>) {
        return value;
    } else if constexpr (std::is_convertible_v<T, std::string_view>) {
        return std::string(std::string_view(value));
    } else if constexpr (std::is_convertible_v<D, JavaObject>) {
        return JavaObject(std::forward<T>(value));
    } else if constexpr (IsOptional<D>::value) {
        if (!value) return std::monostate{};
        return ToJava(*value);
    } else {
        static_assert(sizeof(D) == 0, "type cannot be passed to Java");
    }
}

// Converts a Java value to T, or nullopt when the value does not fit T.
template <class T>
std::optional<T> FromJava(const JavaValue& value) {
    const bool isNull = std::holds_alternative<std::monostate>(value);
    if constexpr (std::is_same_v<T, JavaValue>) {
        return value;
    } else if constexpr (std::is_same_v<T, bool>) {
        if (const auto* b = std::get_if<bool>(&value)) return *b;
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        if (const auto* i = std::get_if<std::int32_t>(&value)) return *i;
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        if (const auto* l = std::get_if<std::int64_t>(&value)) return *l;
        if (const auto* i = std::get_if<std::int32_t>(&value)) return *i;
    } else if constexpr (std::is_same_v<T, float>) {
        if (const auto* f = std::get_if<float>(&value)) return *f;
    } else if constexpr (std::is_same_v<T, double>) {
        if (const auto* d = std::get_if<double>(&value)) return *d;
        if (const auto* f = std::get_if<float>(&value)) return *f;
    } else if constexpr (std::is_same_v<T, std::string>) {
        // A null String reads as empty; callers that must tell them apart ask for optional.
        if (const auto* s = std::get_if<std::string>(&value)) return *s;
        if (isNull) return std::string();
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        if (const auto* s = std::get_if<std::string>(&value)) return std::optional<std::string>(*s);
        if (isNull) return std::optional<std::optional<std::string>>(std::optional<std::string>());
    } else if constexpr (std::is_same_v<T, JavaObject>) {
        if (const auto* o = std::get_if<JavaObject>(&value)) return *o;
        if (isNull) return JavaObject();
    } else {
        static_assert(sizeof(T) == 0, "type cannot be read from Java");
    }
    return std::nullopt;
}

template <class T>
constexpr std::string_view JavaTypeOf() {
    if constexpr (std::is_same_v<T, bool>) return "boolean";
    if constexpr (std::is_same_v<T, std::int32_t>) return "int";
    if constexpr (std::is_same_v<T, std::int64_t>) return "long";
    if constexpr (std::is_same_v<T, float>) return "float";
    if constexpr (std::is_same_v<T, double>) return "double";
    if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::optional<std::string>>)
        return "String";
    if constexpr (std::is_same_v<T, JavaObject>) return "Object";
    return "Object";
}

using RawMethod = std::function<JavaResult<JavaValue>(std::span<const JavaValue>)>;

template <class Sig>
struct Typed;

// Wraps a typed C++ callable as a raw method that checks and converts its arguments.
template <class R, class... Args>
struct Typed<R(Args...)> {
    template <class F>
    static RawMethod Wrap(std::string name, F&& fn) {
        return [name = std::move(name), fn = std::forward<F>(fn)](
                   std::span<const JavaValue> args) -> JavaResult<JavaValue> {
            if (args.size() != sizeof...(Args)) {
                return JavaResult<JavaValue>::Fail(
                    JavaErrorKind::BadArguments,
                    name + " takes " + std::to_string(sizeof...(Args)) + " argument(s), got " +
                        std::to_string(args.size()));
            }
            return Invoke(name, fn, args, std::index_sequence_for<Args...>{});
        };
    }

  private:
    template <class F, size_t... I>
    static JavaResult<JavaValue> Invoke(const std::string& name, const F& fn,
                                        std::span<const JavaValue> args,
                                        std::index_sequence<I...>) {
        (void)args;  // unused by methods without arguments
        std::string bad;
        ((FromJava<std::remove_cvref_t<Args>>(args[I])
              ? void()
              : void(bad = name + ": argument " + std::to_string(I + 1) + " must be " +
                           std::string(JavaTypeOf<std::remove_cvref_t<Args>>()) + ", got " +
                           JavaTypeName(args[I]))),
         ...);
        if (!bad.empty()) return JavaResult<JavaValue>::Fail(JavaErrorKind::BadArguments, bad);
        if constexpr (std::is_void_v<R>) {
            fn(Converted<std::remove_cvref_t<Args>>(args[I])...);
            return JavaResult<JavaValue>::Ok(std::monostate{});
        } else {
            return JavaResult<JavaValue>::Ok(
                ToJava(fn(Converted<std::remove_cvref_t<Args>>(args[I])...)));
        }
    }

    // Only called once the argument was checked.
    template <class T>
    static T Converted(const JavaValue& value) {
        return FromJava<T>(value).value_or(T{});
    }
};

// Runs a raw method, turning exceptions into error values.
JavaResult<JavaValue> RunGuarded(const std::string& name, const RawMethod& method,
                                 std::span<const JavaValue> args);

template <class R>
JavaResult<R> ConvertResult(const std::string& name, JavaResult<JavaValue> raw) {
    if (!raw) return JavaResult<R>::Fail(raw.ErrorKind(), raw.Error());
    if constexpr (std::is_void_v<R>) {
        return JavaResult<R>::Ok();
    } else {
        auto value = FromJava<R>(raw.Value());
        if (!value) {
            return JavaResult<R>::Fail(JavaErrorKind::BadResult,
                                       name + " returned " + JavaTypeName(raw.Value()) +
                                           ", expected " + std::string(JavaTypeOf<R>()));
        }
        return JavaResult<R>::Ok(std::move(*value));
    }
}

}  // namespace detail

// An object implementing a Java interface with C++ handlers, one per method name.
class JavaProxy {
  public:
    using Method = detail::RawMethod;

    JavaProxy(std::string interfaceName, std::map<std::string, Method, std::less<>> methods);

    // A method handler from a typed callable, e.g. Handler<void(std::string)>(lambda).
    template <class Sig, class F>
    static Method Handler(std::string methodName, F&& fn) {
        return detail::Typed<Sig>::Wrap(std::move(methodName), std::forward<F>(fn));
    }

    const std::string& InterfaceName() const { return m_interface; }
    bool Implements(std::string_view interfaceName) const { return m_interface == interfaceName; }

    // Called by stand-ins, from any thread.
    JavaResult<JavaValue> Invoke(std::string_view method, std::span<const JavaValue> args) const;
    template <class... A>
    JavaResult<JavaValue> Call(std::string_view method, A&&... args) const {
        const std::vector<JavaValue> values{detail::ToJava(std::forward<A>(args))...};
        return Invoke(method, values);
    }

  private:
    std::string m_interface;
    std::map<std::string, Method, std::less<>> m_methods;
};

inline JavaObject MakeJavaProxy(std::string interfaceName,
                                std::map<std::string, JavaProxy::Method, std::less<>> methods) {
    return std::make_shared<JavaProxy>(std::move(interfaceName), std::move(methods));
}

struct JavaMessage {
    std::string objectName;
    std::string method;
    std::string text;
};

class JavaBridge {
  public:
    using MessageDispatcher = std::function<void(JavaMessage)>;
    using MessageReceiver = std::function<void(const std::string& method, const std::string& text)>;

    // `queue` is where the default dispatcher delivers messages; null means the current queue.
    explicit JavaBridge(std::shared_ptr<MainThreadQueue> queue = nullptr);
    JavaBridge(const JavaBridge&) = delete;
    JavaBridge& operator=(const JavaBridge&) = delete;

    // Registers (or replaces) a static method with raw arguments.
    void RegisterStaticRaw(std::string className, std::string method, detail::RawMethod fn);
    // Registers a static method from a typed callable: RegisterStatic<bool(std::string)>(...).
    template <class Sig, class F>
    void RegisterStatic(std::string className, std::string method, F&& fn) {
        std::string name = className + "." + method;
        RegisterStaticRaw(std::move(className), std::move(method),
                          detail::Typed<Sig>::Wrap(std::move(name), std::forward<F>(fn)));
    }
    void UnregisterClass(std::string_view className);
    bool HasClass(std::string_view className) const;
    bool HasMethod(std::string_view className, std::string_view method) const;

    JavaResult<JavaValue> CallStaticRaw(std::string_view className, std::string_view method,
                                        std::span<const JavaValue> args) const;
    // Calls a static method and converts its result to R (void ignores the result).
    template <class R, class... A>
    JavaResult<R> CallStatic(std::string_view className, std::string_view method,
                             A&&... args) const {
        const std::vector<JavaValue> values{detail::ToJava(std::forward<A>(args))...};
        return detail::ConvertResult<R>(std::string(className) + "." + std::string(method),
                                        CallStaticRaw(className, method, values));
    }

    // Message-to-object delivery (from any thread).
    void SendMessage(std::string objectName, std::string method, std::string text) const;
    // Replaces the dispatcher; an empty function restores the default.
    void SetMessageDispatcher(MessageDispatcher dispatcher);
    // Receivers the default dispatcher delivers to, by object name (main thread at delivery).
    void RegisterMessageReceiver(std::string objectName, MessageReceiver receiver);
    void UnregisterMessageReceiver(std::string_view objectName);

    static std::shared_ptr<JavaBridge> Current();
    static void SetCurrent(std::shared_ptr<JavaBridge> bridge);

  private:
    void DispatchDefault(JavaMessage message) const;
    void Deliver(const JavaMessage& message) const;

    using MethodTable = std::map<std::string, detail::RawMethod, std::less<>>;
    mutable std::shared_mutex m_mutex;
    std::map<std::string, MethodTable, std::less<>> m_classes;
    MessageDispatcher m_dispatcher;
    std::map<std::string, MessageReceiver, std::less<>> m_receivers;
    std::shared_ptr<MainThreadQueue> m_queue;
    // Guards delivery against a bridge destroyed while messages are queued.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

}  // namespace Vantor::Engine
