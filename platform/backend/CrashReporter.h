#pragma once
// The crash reporter: user id, custom keys, non-fatal reports and uncaught errors.
//
// Threading: call from any thread. Reports are sent in order; the returned task completes when
// the server took the report (or faults with a readable text).

#include <string>

#include "platform/engine/core/Task.h"

namespace Vantor::Backend {

class CrashReporter {
  public:
    virtual ~CrashReporter() = default;

    virtual void SetUserId(std::string userId) = 0;
    virtual void SetCustomKey(std::string key, std::string value) = 0;
    virtual void SetReportUncaughtExceptionsAsFatal(bool fatal) = 0;
    virtual bool ReportUncaughtExceptionsAsFatal() const = 0;

    // A handled error (an exception's type and message, and where it happened).
    virtual Engine::Task<void> ReportNonFatal(std::string message, std::string stack) = 0;
    // An error nothing caught; fatal when ReportUncaughtExceptionsAsFatal() is set.
    virtual Engine::Task<void> ReportUncaught(std::string message, std::string stack) = 0;
};

}  // namespace Vantor::Backend
