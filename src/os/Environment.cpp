#include "Environment.h"

#include <cstdlib>

namespace quelvano {

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace quelvano
