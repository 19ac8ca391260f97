/*
 * Keeps a user id and custom keys that may be set at any time, and copies both into each crash
 * report it posts. Both report methods end in Report(), differing only in the fatal flag.
 */
#include "platform/backend/detail/Clients.h"

namespace Vantor::Backend::detail {

void HttpCrashReporter::SetUserId(std::string userId) {
    const std::lock_guard lock(m_mutex);
    m_userId = std::move(userId);
}

void HttpCrashReporter::SetCustomKey(std::string key, std::string value) {
    const std::lock_guard lock(m_mutex);
    // A repeated key replaces the earlier value; reports already built keep the old one.
    m_keys[std::move(key)] = std::move(value);
}

Engine::Task<void> HttpCrashReporter::ReportNonFatal(std::string message, std::string stack) {
    return Report(std::move(message), std::move(stack), false);
}

Engine::Task<void> HttpCrashReporter::ReportUncaught(std::string message, std::string stack) {
    // The flag is read when the report is made, so a later change doesn't affect it.
    return Report(std::move(message), std::move(stack), m_fatal.load());
}

Engine::Task<void> HttpCrashReporter::Report(std::string message, std::string stack, bool fatal) {
    Json body;
    {
        // Held only while the body is built, so the id and keys belong together and the call runs
        // unlocked.
        const std::lock_guard lock(m_mutex);
        body = Json{{"appInstanceId", m_core->InstanceId()},
                    {"userId", m_userId},
                    {"message", std::move(message)},
                    {"stack", std::move(stack)},
                    {"fatal", fatal},
                    {"customKeys", m_keys}};
    }
    Engine::TaskSource<void> source;
    ApiRequest request;
    request.method = "POST";
    request.path = "/crash/report";
    request.body = std::move(body);
    request.lane = "crash";
    m_core->Call(std::move(request),
                 [source](const ApiResult& result) { Complete(source, result); });
    return source.GetTask();
}

}  // namespace Vantor::Backend::detail
