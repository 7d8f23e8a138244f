// Running outside programs, without a shell: wait for them, collect their
// output, or start them and go on; and the desktop's way to open a file.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <chrono>
#include <string>
#include <vector>

namespace quelvano {

// "Comando non eseguito" until the program has run; then its exit code in
// decimal (the raw wait status when it did not end normally), or the message
// of the error that kept it from running.
inline constexpr const char* kCommandNotRun = "Comando non eseguito";

// Splits a parameter text at white space; a part in double or single quotes
// may hold white space, and the quotes around a whole argument are removed.
std::vector<std::string> SplitParameters(const std::string& parameters);

// Runs program (one word; looked up in PATH when it holds no "/") with the
// parameters and waits for it. The working directory is workingDirectory,
// else the program's own folder when program holds a "/", else the current
// one. On the main thread the wait lets events through every five seconds.
std::string RunAndWait(const std::string& program, const std::string& parameters,
                       const std::string& workingDirectory);

// How a child ended: SpawnError when it could not be started, otherwise its
// wait status.
struct TChildEnd {
    int SpawnError = 0;
    int Status = 0;
};
// The same with the arguments as they are, each one word. While it waits the
// child is known to TerminateRunningChildren.
TChildEnd RunAndWait(const std::string& program, std::vector<std::string> arguments,
                     const std::string& workingDirectory);
// Sends SIGTERM to every child a RunAndWait is waiting for, and to the process
// group of every TPipedChild (the end of the program: no converter outlives it).
void TerminateRunningChildren();

// The status of a program that an interrupt ended, as the shell gives it.
inline constexpr int kInterruptedExitStatus = 130;
// What a second interrupt does: every child is ended (TerminateRunningChildren),
// lastWords runs (what was found is written out, say), and the program ends
// at once with kInterruptedExitStatus.
[[noreturn]] void EndOnSecondInterrupt(const std::function<void()>& lastWords = {});

// A child whose standard output and error come back through pipes, in a
// process group of its own so that ending it takes along whatever it started.
// It is known to TerminateRunningChildren while it lives; the destructor ends
// what is still running (SIGKILL), reaps it and closes everything.
class TPipedChild {
public:
    TPipedChild() = default;
    ~TPipedChild();
    TPipedChild(const TPipedChild&) = delete;
    TPipedChild& operator=(const TPipedChild&) = delete;

    // Starts program (a path) with the arguments, each one word. With
    // standardInput (an open descriptor) the child reads from it, else from
    // /dev/null; addressSpaceLimit (bytes, 0: none) bounds its memory.
    // Returns 0 or the error number; std::system_error when the pipes cannot
    // be made (no descriptor left: a failure of the moment).
    int Start(const std::string& program, std::vector<std::string> arguments, int standardInput,
              std::uint64_t addressSpaceLimit);

    // Non-blocking read ends; -1 once closed.
    int Output() const { return output_; }
    int Errors() const { return errors_; }
    // Readable once the child has ended (a pidfd).
    int Ended() const { return ended_; }
    void CloseOutput();
    void CloseErrors();

    // Sends the signal to the child's process group.
    void Signal(int signal) const;
    // Collects the child's end when it has ended; true then, with its wait status.
    bool TryReap();
    bool Reaped() const { return pid_ < 0 && status_ >= 0; }
    int Status() const { return status_; }

private:
    pid_t pid_ = -1;
    int output_ = -1, errors_ = -1, ended_ = -1;
    int status_ = -1;
};

// Like RunAndWait, with standard output and error joined and split into lines
// (line ends LF, CR or CRLF). A program path that does not exist shows
// "Eseguibile non trovato: " and leaves lines alone. Errors while starting or
// reading are thrown.
std::string RunAndCapture(const std::string& program, const std::string& parameters,
                          const std::string& workingDirectory, std::vector<std::string>& lines);

// Starts "program arguments" split into words (double quotes group a word) and
// does not wait for it; the caller pauses half a second. Throws when the
// program cannot be started.
void StartProgram(const std::string& program, const std::string& arguments, bool showWindow,
                  const std::string& workingDirectory = "");
// The same with the arguments as they are, each one word whatever it holds:
// for names that come from outside (a document's path), which no splitting
// may touch.
void StartProgram(const std::string& program, std::vector<std::string> arguments,
                  const std::string& workingDirectory = "");
// How a started program failed soon after its start: its exit ("uscita 3",
// "segnale 11") and the last lines it wrote on its standard error.
struct TEarlyFailure {
    std::string Exit;
    std::string LastWords;
};
// The same, watching the program: when it ends in failure (an exit status
// other than 0, or a signal) within window of its start, failed is called, on
// a thread of the runner's, with how. Its standard error is read for that
// (and, past the window, only drained): an opener that ends at once with a
// word of why (xdg-open, gio) is heard; a viewer it became and that runs for
// hours is left alone.
void StartProgram(const std::string& program, std::vector<std::string> arguments,
                  std::function<void(const TEarlyFailure&)> failed,
                  std::chrono::milliseconds window = std::chrono::seconds(10));

// Where a program without "/" would be found in PATH (an executable regular
// file); empty when nowhere. A name with "/" is returned when it is executable.
std::string FindProgramInPath(const std::string& program);

}  // namespace quelvano
