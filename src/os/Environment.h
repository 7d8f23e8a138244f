// The process environment, read in one way everywhere.
#pragma once

#include <string>

namespace quelvano {

// The value of the variable; empty when it is not set.
std::string EnvironmentValue(const char* name);

}  // namespace quelvano
