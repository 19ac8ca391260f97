/*
 * Turns runtime type information into readable names, which serve as event names and in error
 * text.
 */
#include "app/analytics/analytics_event.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace Vantor {

std::string FullTypeName(const std::type_info& type) {
    int status = 0;
    // The demangler allocates with malloc, hence std::free.
    const std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
}

std::string SimpleTypeName(const std::type_info& type) {
    const std::string full = FullTypeName(type);
    // For "Vantor::login_attempt", rfind gives 6 and substr(8) leaves "login_attempt".
    const auto colon = full.rfind("::");
    return colon == std::string::npos ? full : full.substr(colon + 2);
}

}  // namespace Vantor
