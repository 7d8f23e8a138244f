// Confining a process that reads hostile bytes: after ConfineToOpenDescriptors
// it can read and write only the descriptors it already holds or is handed
// over a socket, and cannot open a file, make a socket, start a program or a
// thread, or gain a privilege. A call outside what is allowed fails with
// EPERM (EACCES for opening a file); the process goes on.
#pragma once

#include <string>

namespace quelvano {

// Installs the filter for this process and every thread it has (it is
// inherited by nothing, since nothing can be started). False, with the
// reason in error, when the kernel or the library refuses it: the caller
// must not go on unconfined.
bool ConfineToOpenDescriptors(std::string& error);

}  // namespace quelvano
