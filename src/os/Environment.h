// The process environment, read in one way everywhere.
#pragma once

#include <string>

namespace quelvano {

// The value of the variable; empty when it is not set.
std::string EnvironmentValue(const char* name);

// Names the time zone the C library reads by default (":/etc/localtime")
// when the environment names none: the library then keeps what it read,
// where it would otherwise read it again at every conversion of a time, on
// every thread (the readers of archives convert the times of their members).
// At the start of a program, before any thread.
void SettleTimeZone();

}  // namespace quelvano
