/*
 * Copies variables out of getenv's storage, so no caller handles its null pointer, and gives TZ a
 * default.
 */
#include "Environment.h"

#include <cstdlib>

namespace quelvano {

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

void SettleTimeZone() {
    if (std::getenv("TZ") == nullptr) {
        ::setenv("TZ", ":/etc/localtime", 0);
    }
}

}  // namespace quelvano
