// The libcurl functions the program calls, defined here and forwarded to the library opened on
// first use; the program does not link it (see NetworkLibrary.h). A missing library makes every
// call fail the way libcurl reports failures, never crash.

#define CURL_DISABLE_TYPECHECK
#include "platform/engine/net/NetworkLibrary.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <mutex>

namespace Vantor::Engine {

namespace {

// Guards g_deferred; the condition variable is signalled when the flag falls back to false.
std::mutex g_gateMutex;
std::condition_variable g_gateOpened;
bool g_deferred = false;

}  // namespace

void DeferNetworkLibrary() {
    const std::lock_guard lock(g_gateMutex);
    g_deferred = true;
}

// Only the call that really lifts the deferral wakes the waiting threads; a call without a
// deferral, or a second one, returns early.
void EndNetworkLibraryDeferral() {
    {
        const std::lock_guard lock(g_gateMutex);
        if (!g_deferred) return;
        g_deferred = false;
    }
    g_gateOpened.notify_all();
}

bool IsNetworkLibraryDeferred() {
    const std::lock_guard lock(g_gateMutex);
    return g_deferred;
}

// `stop` runs while g_gateMutex is held, so it must not call any function here that takes that
// mutex, or it would deadlock. An empty `stop` is allowed and means waiting until the gate opens.
bool WaitForNetworkLibrary(const std::function<bool()>& stop) {
    std::unique_lock lock(g_gateMutex);
    while (g_deferred) {
        if (stop && stop()) return false;
        // The short time limit is what gets `stop` asked again: whoever makes it true does not
        // signal this condition variable.
        g_gateOpened.wait_for(lock, std::chrono::milliseconds(5));
    }
    // Asked once more after the gate opens, so a stop that arrives together with the opening still
    // wins.
    return !(stop && stop());
}

}  // namespace Vantor::Engine

namespace {

// The static handle is set on the first call, under the language's lock for local statics, so
// threads racing here open the library once. A failed open is remembered as well: later calls get
// null and do not try again. Looking up through the handle finds the library's own function and
// not the forwarder of the same name in this program.
void* Function(const char* name) {
    static void* const library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    return library ? dlsym(library, name) : nullptr;
}

// F has to match the real signature exactly, since the cast checks nothing.
template <class F>
F Resolve(const char* name) {
    return reinterpret_cast<F>(Function(name));
}

}  // namespace

// Looks the function up without calling it: the lookup opens the library, and global
// initialisation stays with the caller.
bool Vantor::Engine::LoadNetworkLibrary() {
    return Function("curl_global_init") != nullptr;
}

// Each forwarder resolves its function once; `fallback` is what a missing library answers.
#define VANTOR_CURL_FORWARD(result, name, parameters, arguments, fallback) \
    extern "C" result name parameters {                                    \
        static const auto function = Resolve<result(*) parameters>(#name); \
        if (!function) return fallback;                                    \
        return function arguments;                                         \
    }

// The parentheses around the parameter and argument lists carry their commas through the macro as
// one argument. Fallbacks follow each function's own way of failing: an error code where it
// returns one, null where it returns a pointer, so callers need no separate check for a missing
// library.
VANTOR_CURL_FORWARD(CURLcode, curl_global_init, (long flags), (flags), CURLE_FAILED_INIT)
VANTOR_CURL_FORWARD(CURL*, curl_easy_init, (void), (), nullptr)
VANTOR_CURL_FORWARD(CURLcode, curl_easy_perform, (CURL * curl), (curl), CURLE_FAILED_INIT)
VANTOR_CURL_FORWARD(const char*, curl_easy_strerror, (CURLcode code), (code),
                    "the HTTP library (libcurl) cannot be loaded")
VANTOR_CURL_FORWARD(struct curl_slist*, curl_slist_append,
                    (struct curl_slist * list, const char* text), (list, text), nullptr)
VANTOR_CURL_FORWARD(CURLM*, curl_multi_init, (void), (), nullptr)
VANTOR_CURL_FORWARD(CURLMcode, curl_multi_add_handle, (CURLM * multi, CURL* easy), (multi, easy),
                    CURLM_BAD_HANDLE)
VANTOR_CURL_FORWARD(CURLMcode, curl_multi_remove_handle, (CURLM * multi, CURL* easy), (multi, easy),
                    CURLM_BAD_HANDLE)
VANTOR_CURL_FORWARD(CURLMcode, curl_multi_poll,
                    (CURLM * multi, struct curl_waitfd extra[], unsigned int count, int timeoutMs,
                     int* numfds),
                    (multi, extra, count, timeoutMs, numfds), CURLM_BAD_HANDLE)
VANTOR_CURL_FORWARD(CURLMcode, curl_multi_wakeup, (CURLM * multi), (multi), CURLM_BAD_HANDLE)
VANTOR_CURL_FORWARD(CURLMcode, curl_multi_perform, (CURLM * multi, int* running), (multi, running),
                    CURLM_BAD_HANDLE)
VANTOR_CURL_FORWARD(CURLMcode, curl_multi_cleanup, (CURLM * multi), (multi), CURLM_BAD_HANDLE)
VANTOR_CURL_FORWARD(CURLMsg*, curl_multi_info_read, (CURLM * multi, int* left), (multi, left),
                    nullptr)
VANTOR_CURL_FORWARD(CURLSH*, curl_share_init, (void), (), nullptr)
VANTOR_CURL_FORWARD(CURLSHcode, curl_share_cleanup, (CURLSH * share), (share), CURLSHE_INVALID)

#undef VANTOR_CURL_FORWARD

extern "C" void curl_easy_cleanup(CURL* curl) {
    // Nothing to report here, so without the library the call does nothing; no handle can have
    // come from curl_easy_init in that case.
    static const auto function = Resolve<void (*)(CURL*)>("curl_easy_cleanup");
    if (function) function(curl);
}

extern "C" void curl_slist_free_all(struct curl_slist* list) {
    static const auto function = Resolve<void (*)(struct curl_slist*)>("curl_slist_free_all");
    if (function) function(list);
}

// The variadic ones read their one argument with the type the option says (as libcurl does)
// and pass it on with that type.
extern "C" CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
    static const auto function = Resolve<CURLcode (*)(CURL*, CURLoption, ...)>("curl_easy_setopt");
    if (!function) return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, option);
    CURLcode code = CURLE_BAD_FUNCTION_ARGUMENT;
    // libcurl numbers its options in blocks of 10000 by argument type, and the tests go upwards,
    // each relying on the earlier ones having failed. CURLOPT_TIMEOUT_MS (155) is read as a long,
    // CURLOPT_URL (10002) as a pointer, CURLOPT_WRITEFUNCTION (20011) as a function pointer and
    // CURLOPT_POSTFIELDSIZE_LARGE (30120) as a curl_off_t. Callers must pass exactly that type,
    // for example 1L and not 1.
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        code = function(curl, option, va_arg(arguments, long));
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        code = function(curl, option, va_arg(arguments, void*));
    } else if (option < CURLOPTTYPE_OFF_T) {
        using Callback = void (*)();
        code = function(curl, option, va_arg(arguments, Callback));
    } else if (option < CURLOPTTYPE_BLOB) {
        code = function(curl, option, va_arg(arguments, curl_off_t));
    } else {
        code = function(curl, option, va_arg(arguments, void*));
    }
    va_end(arguments);
    return code;
}

extern "C" CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
    static const auto function = Resolve<CURLcode (*)(CURL*, CURLINFO, ...)>("curl_easy_getinfo");
    // The caller's variable is not written in this case and keeps the value it had.
    if (!function) return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, info);
    void* out = va_arg(arguments, void*);  // every kind of information is written through one
    va_end(arguments);
    return function(curl, info, out);
}

extern "C" CURLSHcode curl_share_setopt(CURLSH* share, CURLSHoption option, ...) {
    static const auto function =
        Resolve<CURLSHcode (*)(CURLSH*, CURLSHoption, ...)>("curl_share_setopt");
    if (!function) return CURLSHE_INVALID;
    va_list arguments;
    va_start(arguments, option);
    CURLSHcode code = CURLSHE_BAD_OPTION;
    // These two take a lock-data constant, which travels as an int; the other options carry a
    // pointer.
    if (option == CURLSHOPT_SHARE || option == CURLSHOPT_UNSHARE)
        code = function(share, option, va_arg(arguments, int));
    else
        code = function(share, option, va_arg(arguments, void*));
    va_end(arguments);
    return code;
}
