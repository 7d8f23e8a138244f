// Confining a process that reads hostile bytes: after ConfineToOpenDescriptors
// it can read and write only the descriptors it already holds or is handed
// over a socket, and cannot open a file, make a socket, start a program or a
// thread, or gain a privilege. A call outside what is allowed fails with
// EPERM (EACCES for opening a file); the process goes on.
#pragma once

#include <string>
#include <vector>

namespace quelvano {

// Where the kernel offers it (Landlock), this thread and those it starts
// afterwards may open files only for reading, and only below the given
// folders (a reader's own data, such as poppler's character maps). True when
// that holds; false, with the reason in error, when the kernel has no
// Landlock or refuses it. Call before ConfineToOpenDescriptors.
bool RestrictOpeningToFolders(const std::vector<std::string>& folders, std::string& error);

// Confines this process before it runs an outside converter, program (which
// then holds the confinement): where the kernel has Landlock it may read and
// run only the system's programs, libraries and data (/usr, /lib...) and the
// program itself, read their settings (/etc/catdocrc, /etc/fonts...) and the
// document open at the descriptor, nothing else of the user's, and write
// nowhere;
// a filter leaves it no socket, no new process (threads are allowed), no
// signal or debugging of another process, no file opened for writing, made,
// removed or changed. False, with the reason in error, when the filter cannot
// be had; weaker says why Landlock does not hold when it does not.
bool ConfineOutsideProgram(const std::string& program, int document, std::string& error,
                           std::string& weaker);

// Installs the filter for every thread of this process (it is inherited by
// nothing, since nothing can be started). With readingOpens, files may be
// opened for reading only — for a process that RestrictOpeningToFolders
// keeps to its folders; without it no file may be opened. False, with the
// reason in error, when the kernel or the library refuses it: the caller must
// not go on unconfined.
bool ConfineToOpenDescriptors(std::string& error, bool readingOpens = false);

}  // namespace quelvano
