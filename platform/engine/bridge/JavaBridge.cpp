/*
 * Routes calls by class and method name to registered C++ functions, and text messages by object
 * name to registered receivers. Calls run on the caller's thread and return a JavaResult, with
 * lookup failures and exceptions turned into error kinds. Messages go to a custom dispatcher if
 * one is set, otherwise through a main-thread queue to Deliver. Throughout, the callable is copied
 * under the lock and run after its release, so it can use the bridge itself.
 */
#include "platform/engine/bridge/JavaBridge.h"

#include "platform/engine/core/Log.h"
#include "platform/engine/core/MainThreadQueue.h"

namespace Vantor::Engine {

namespace {
// Guards the g_current pointer only; the bridge it points to has its own lock.
std::mutex g_currentMutex;
std::shared_ptr<JavaBridge> g_current;
}  // namespace

std::string_view ToString(JavaErrorKind kind) {
    switch (kind) {
        case JavaErrorKind::None:
            return "None";
        case JavaErrorKind::ClassNotFound:
            return "ClassNotFound";
        case JavaErrorKind::MethodNotFound:
            return "MethodNotFound";
        case JavaErrorKind::BadArguments:
            return "BadArguments";
        case JavaErrorKind::Exception:
            return "Exception";
        case JavaErrorKind::BadResult:
            return "BadResult";
    }
    // Reached only for a number outside the enumerators, for instance after a cast. Leaving out a
    // default label lets compilers warn when a new kind is not handled.
    return "?";
}

std::string JavaTypeName(const JavaValue& value) {
    // std::visit needs an overload for each alternative of JavaValue, so a new alternative must be
    // added here as well. A null object pointer is named "null", the same as an empty value.
    struct Visitor {
        std::string operator()(std::monostate) const { return "null"; }
        std::string operator()(bool) const { return "boolean"; }
        std::string operator()(std::int32_t) const { return "int"; }
        std::string operator()(std::int64_t) const { return "long"; }
        std::string operator()(float) const { return "float"; }
        std::string operator()(double) const { return "double"; }
        std::string operator()(const std::string&) const { return "String"; }
        std::string operator()(const JavaObject& o) const {
            return o ? "proxy of " + o->InterfaceName() : "null";
        }
    };
    return std::visit(Visitor{}, value);
}

namespace detail {

// Keeps exceptions of a registered function from passing through the bridge: they become a failed
// result whose text starts with the given name. The second handler catches thrown values that are
// not std::exception and so have no text to add.
JavaResult<JavaValue> RunGuarded(const std::string& name, const RawMethod& method,
                                 std::span<const JavaValue> args) {
    try {
        return method(args);
    } catch (const std::exception& e) {
        return JavaResult<JavaValue>::Fail(JavaErrorKind::Exception, name + " threw: " + e.what());
    } catch (...) {
        return JavaResult<JavaValue>::Fail(JavaErrorKind::Exception, name + " threw");
    }
}

}  // namespace detail

// std::less<> in the map type allows lookups by string_view without building a string first.
JavaProxy::JavaProxy(std::string interfaceName, std::map<std::string, Method, std::less<>> methods)
    : m_interface(std::move(interfaceName)), m_methods(std::move(methods)) {}

JavaResult<JavaValue> JavaProxy::Invoke(std::string_view method,
                                        std::span<const JavaValue> args) const {
    const auto it = m_methods.find(method);
    // An entry with an empty function counts as missing, so it is reported as MethodNotFound and
    // never run.
    if (it == m_methods.end() || !it->second) {
        return JavaResult<JavaValue>::Fail(
            JavaErrorKind::MethodNotFound,
            m_interface + " proxy has no method " + std::string(method));
    }
    return detail::RunGuarded(m_interface + "." + std::string(method), it->second, args);
}

JavaBridge::JavaBridge(std::shared_ptr<MainThreadQueue> queue) : m_queue(std::move(queue)) {}

// Creates the class entry on first use, and registering the same method again replaces the earlier
// function.
void JavaBridge::RegisterStaticRaw(std::string className, std::string method,
                                   detail::RawMethod fn) {
    const std::unique_lock lock(m_mutex);
    m_classes[std::move(className)][std::move(method)] = std::move(fn);
}

// Removes the class with all its methods. A call that has already copied its function still runs
// to its end.
void JavaBridge::UnregisterClass(std::string_view className) {
    const std::unique_lock lock(m_mutex);
    if (const auto it = m_classes.find(className); it != m_classes.end()) m_classes.erase(it);
}

bool JavaBridge::HasClass(std::string_view className) const {
    const std::shared_lock lock(m_mutex);
    return m_classes.find(className) != m_classes.end();
}

bool JavaBridge::HasMethod(std::string_view className, std::string_view method) const {
    const std::shared_lock lock(m_mutex);
    const auto cls = m_classes.find(className);
    return cls != m_classes.end() && cls->second.find(method) != cls->second.end();
}

// An unknown class and an unknown method give different error kinds, so the two lookups are
// separate steps.
JavaResult<JavaValue> JavaBridge::CallStaticRaw(std::string_view className, std::string_view method,
                                                std::span<const JavaValue> args) const {
    detail::RawMethod fn;
    {
        const std::shared_lock lock(m_mutex);
        const auto cls = m_classes.find(className);
        if (cls == m_classes.end()) {
            return JavaResult<JavaValue>::Fail(JavaErrorKind::ClassNotFound,
                                               "class not found: " + std::string(className));
        }
        const auto m = cls->second.find(method);
        if (m == cls->second.end()) {
            return JavaResult<JavaValue>::Fail(
                JavaErrorKind::MethodNotFound,
                "method not found: " + std::string(className) + "." + std::string(method));
        }
        // Copied so that the function survives if another thread unregisters the class while it
        // runs.
        fn = m->second;
    }
    // Run unlocked: a stand-in may register or call other methods.
    return detail::RunGuarded(std::string(className) + "." + std::string(method), fn, args);
}

// A dispatcher takes over completely: when one is set, the default queue and the receivers are
// only used if it calls on them itself.
void JavaBridge::SendMessage(std::string objectName, std::string method, std::string text) const {
    MessageDispatcher dispatcher;
    {
        const std::shared_lock lock(m_mutex);
        dispatcher = m_dispatcher;
    }
    JavaMessage message{std::move(objectName), std::move(method), std::move(text)};
    if (dispatcher) {
        dispatcher(std::move(message));
    } else {
        DispatchDefault(std::move(message));
    }
}

// Setting an empty dispatcher brings back the default delivery.
void JavaBridge::SetMessageDispatcher(MessageDispatcher dispatcher) {
    const std::unique_lock lock(m_mutex);
    m_dispatcher = std::move(dispatcher);
}

void JavaBridge::RegisterMessageReceiver(std::string objectName, MessageReceiver receiver) {
    const std::unique_lock lock(m_mutex);
    // An object name has one receiver, so registering it again replaces the previous one.
    m_receivers[std::move(objectName)] = std::move(receiver);
}

void JavaBridge::UnregisterMessageReceiver(std::string_view objectName) {
    const std::unique_lock lock(m_mutex);
    if (const auto it = m_receivers.find(objectName); it != m_receivers.end()) {
        m_receivers.erase(it);
    }
}

void JavaBridge::DispatchDefault(JavaMessage message) const {
    // The bridge's own queue comes first; the current one is looked up at the time of sending.
    // With neither, the message is logged and lost, not kept for later.
    auto queue = m_queue ? m_queue : MainThreadQueue::Current();
    if (!queue) {
        Log::Warning("SendMessage: no main-thread queue; message " + message.method + " to " +
                     message.objectName + " dropped");
        return;
    }
    std::weak_ptr<int> alive = m_alive;
    queue->Post([this, alive, message = std::move(message)] {
        // The queued task can outlive the bridge, and the expired m_alive tells it not to touch
        // `this`.
        if (alive.expired()) return;
        Deliver(message);
    });
}

// The receiver is looked up on delivery, not on sending. One registered in between still gets the
// message, and one removed in between no longer does.
void JavaBridge::Deliver(const JavaMessage& message) const {
    MessageReceiver receiver;
    {
        const std::shared_lock lock(m_mutex);
        const auto it = m_receivers.find(message.objectName);
        // The copy lets the receiver run unlocked, so it can unregister itself without blocking on
        // m_mutex or destroying the function being run.
        if (it != m_receivers.end()) receiver = it->second;
    }
    if (!receiver) {
        Log::Warning("SendMessage: object " + message.objectName + " not found");
        return;
    }
    receiver(message.method, message.text);
}

// The returned pointer shares ownership, so the caller can finish its work even if SetCurrent
// replaces the bridge meanwhile.
std::shared_ptr<JavaBridge> JavaBridge::Current() {
    const std::lock_guard lock(g_currentMutex);
    return g_current;
}

void JavaBridge::SetCurrent(std::shared_ptr<JavaBridge> bridge) {
    const std::lock_guard lock(g_currentMutex);
    g_current = std::move(bridge);
}

}  // namespace Vantor::Engine
