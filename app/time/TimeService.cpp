/*
 * Fetches the time over HTTP and works out the address to ask. Request sends one GET and passes
 * the response's text or its error on through a task source, while Cancel aborts the request kept
 * in m_request.
 */
#include "app/time/TimeService.h"

#include <memory>

namespace Vantor {

HttpTimeService::HttpTimeService(std::string url, std::chrono::milliseconds timeout)
    : m_url(std::move(url)), m_timeout(timeout) {}

Engine::Task<std::string> HttpTimeService::Request() {
    Engine::TaskSource<std::string> answer;
    if (m_url.empty()) {
        answer.SetError("no time service address");
        return answer.GetTask();
    }
    m_request = Engine::WebRequest::Get(m_url);
    m_request.SetTimeout(m_timeout);
    auto sent = m_request.Send();
    // The callback holds its own copies of the task and the source and touches no member, so it
    // does not depend on this service still existing.
    sent.OnCompleteAnyThread([sent, answer] {
        if (!sent.IsCompletedSuccessfully()) {
            answer.SetError(sent.Error().empty() ? "request cancelled" : sent.Error());
            return;
        }
        const auto& response = sent.Result();
        if (!response.Succeeded()) {
            answer.SetError(response.error.empty() ? std::string(Engine::ToString(response.result))
                                                   : response.error);
            return;
        }
        answer.SetResult(response.Text());
    });
    return answer.GetTask();
}

void HttpTimeService::Cancel() {
    if (m_request.IsValid()) m_request.Abort();
    m_request = {};
}

std::string TimeServiceUrl(const std::string& setting, const std::string& backendUrls) {
    if (!setting.empty()) return setting;
    // Of a list of equal backend instances, the first one tells the time.
    std::string backendUrl = backendUrls.substr(0, backendUrls.find(','));
    // Trailing slashes and spaces go before the path is added: "host/ ,other" gives "host/time". A
    // list without a comma is taken whole.
    while (!backendUrl.empty() && (backendUrl.back() == '/' || backendUrl.back() == ' '))
        backendUrl.pop_back();
    if (backendUrl.empty()) return {};
    return backendUrl + "/time";
}

}  // namespace Vantor
