#pragma once
// Where the reliable clock asks for the time: a service that answers the current Unix time in
// milliseconds as decimal text. The host provides the HTTP one; tests script their own.
//
// Threading: main thread. Request() hands back a task that may end on any thread; Cancel()
// gives up the request in flight, after which its task is never looked at again.

#include <chrono>
#include <functional>
#include <string>

#include "platform/engine/core/Task.h"
#include "platform/engine/net/WebRequest.h"

namespace Vantor {

class TimeService {
  public:
    virtual ~TimeService() = default;
    // The body of the service's answer, or a fault with the reason.
    virtual Engine::Task<std::string> Request() = 0;
    virtual void Cancel() = 0;
};

// GET <url> over the engine's web client; a status of 400 or more is a failure.
class HttpTimeService final : public TimeService {
  public:
    HttpTimeService(std::string url, std::chrono::milliseconds timeout);
    Engine::Task<std::string> Request() override;
    void Cancel() override;
    const std::string& Url() const { return m_url; }

  private:
    std::string m_url;
    std::chrono::milliseconds m_timeout;
    Engine::WebRequest m_request;
};

// The device's own UTC clock, which its owner may set to anything at any time.
class DeviceUtcClock {
  public:
    virtual ~DeviceUtcClock() = default;
    virtual std::chrono::system_clock::time_point UtcNow() const = 0;
};

class SystemUtcClock final : public DeviceUtcClock {
  public:
    std::chrono::system_clock::time_point UtcNow() const override {
        return std::chrono::system_clock::now();
    }
};

// The time service's address: the setting when given, else the backend's "/time".
std::string TimeServiceUrl(const std::string& setting, const std::string& backendUrl);

}  // namespace Vantor
