#pragma once
// A one-use builder of an event's typed parameters.

#include <string>
#include <vector>

#include "app/analytics/analytics_event.h"
#include "platform/backend/Analytics.h"

namespace Vantor {

class AnalyticsEventParameters {
  public:
    std::vector<Backend::Parameter> Parameters;

    // Appends one parameter converted from `value`; false (nothing appended) when the type is
    // not accepted.
    bool AddBaseTypeParam(const std::string& name, const EventFieldValue& value);
};

// The length of a UTF-8 string in UTF-16 code units (the unit of the analytics string limit).
size_t Utf16Length(const std::string& text);
// The longest prefix of `text` of at most `units` UTF-16 code units.
std::string Utf16Prefix(const std::string& text, size_t units);

}  // namespace Vantor
