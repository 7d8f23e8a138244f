#include "ProgramRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "MainThreadBridge.h"
#include "PathNames.h"
#include "StartupValues.h"

extern char** environ;

namespace quelvano {

std::vector<std::string> SplitParameters(const std::string& parameters) {
    std::vector<std::string> out;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (const char c : parameters) {
        if (quote != 0) {
            word.push_back(c);
            if (c == quote) {
                quote = 0;
            }
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (inWord) {
                out.push_back(word);
                word.clear();
                inWord = false;
            }
        } else {
            if (c == '"' || c == '\'') {
                quote = c;
            }
            word.push_back(c);
            inWord = true;
        }
    }
    if (inWord) {
        out.push_back(word);
    }
    for (std::string& w : out) {
        if (w.size() >= 2 && (w.front() == '"' || w.front() == '\'') && w.back() == w.front()) {
            w = w.substr(1, w.size() - 2);
        }
    }
    return out;
}

namespace {

std::string ChildDirectory(const std::string& program, const std::string& workingDirectory) {
    if (!workingDirectory.empty()) {
        return workingDirectory.back() == '/' ? workingDirectory : workingDirectory + "/";
    }
    const std::size_t slash = program.rfind('/');
    if (slash != std::string::npos) {
        return program.substr(0, slash + 1);
    }
    return {};
}

// posix_spawn's file actions and argument vector, released with the object.
class Spawner {
public:
    Spawner(const std::string& program, std::vector<std::string> arguments,
            const std::string& directory)
        : arguments_(std::move(arguments)) {
        posix_spawn_file_actions_init(&actions_);
        if (!directory.empty()) {
            posix_spawn_file_actions_addchdir_np(&actions_, directory.c_str());
        }
        arguments_.insert(arguments_.begin(), program);
        for (std::string& a : arguments_) {
            argv_.push_back(a.data());
        }
        argv_.push_back(nullptr);
    }
    ~Spawner() { posix_spawn_file_actions_destroy(&actions_); }
    Spawner(const Spawner&) = delete;
    Spawner& operator=(const Spawner&) = delete;

    posix_spawn_file_actions_t* Actions() { return &actions_; }

    // The child leads a process group of its own.
    void OwnProcessGroup() { ownGroup_ = true; }

    // Returns 0 or the error number.
    int Spawn(const std::string& program, pid_t& pid) {
        // Descriptors another thread opened without close-on-exec stay ours.
        posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
        // The child starts with nothing blocked and every signal at its
        // default, whatever this thread blocks or ignores: an interrupt from
        // the terminal, or the program's own, reaches it.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (ownGroup_) {
            posix_spawnattr_setpgroup(&attributes, 0);
            flags |= POSIX_SPAWN_SETPGROUP;
        }
        posix_spawnattr_setflags(&attributes, flags);
        const int error =
            posix_spawnp(&pid, program.c_str(), &actions_, &attributes, argv_.data(), environ);
        posix_spawnattr_destroy(&attributes);
        return error;
    }

private:
    posix_spawn_file_actions_t actions_;
    std::vector<std::string> arguments_;  // argv_ points into these
    std::vector<char*> argv_;
    bool ownGroup_ = false;
};

// What kill() takes to end the children that RunAndWait is waiting for (their
// pids) and the living TPipedChild objects (their process groups, negative),
// so that the end of the program can take them along.
std::mutex runningChildrenMutex;
std::set<pid_t>& RunningChildren() {
    static std::set<pid_t> children;
    return children;
}

std::string StatusText(int status) {
    return std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : status);
}

// Waits for the child. On the main thread: polls every 100 ms and lets events
// through at least every five seconds, and once more at the end.
int WaitForChild(pid_t pid) {
    MainThreadBridge& bridge = CurrentBridge();
    int status = 0;
    if (!bridge.OnMainThread()) {
        while (::waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR) {
                throw std::system_error(errno, std::generic_category(), "waitpid");
            }
        }
        return status;
    }
    auto lastEvents = std::chrono::steady_clock::now();
    while (true) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            break;
        }
        if (done < 0 && errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "waitpid");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (std::chrono::steady_clock::now() - lastEvents >= std::chrono::seconds(5)) {
            bridge.ProcessPendingEvents();
            lastEvents = std::chrono::steady_clock::now();
        }
    }
    bridge.ProcessPendingEvents();
    return status;
}

}  // namespace

std::string RunAndWait(const std::string& program, const std::string& parameters,
                       const std::string& workingDirectory) {
    std::string result = kCommandNotRun;
    try {
        const TChildEnd end = RunAndWait(program, SplitParameters(parameters), workingDirectory);
        result = end.SpawnError != 0 ? std::strerror(end.SpawnError) : StatusText(end.Status);
    } catch (const std::exception& e) {
        result = e.what();
    }
    return result;
}

TChildEnd RunAndWait(const std::string& program, std::vector<std::string> arguments,
                     const std::string& workingDirectory) {
    Spawner spawner(program, std::move(arguments), ChildDirectory(program, workingDirectory));
    TChildEnd end;
    pid_t pid = 0;
    // Registered before it can run, so that an end of the program in between
    // cannot miss it.
    std::unique_lock<std::mutex> lock(runningChildrenMutex);
    end.SpawnError = spawner.Spawn(program, pid);
    if (end.SpawnError != 0) {
        return end;
    }
    RunningChildren().insert(pid);
    lock.unlock();
    struct Unregister {
        pid_t pid;
        ~Unregister() {
            std::lock_guard<std::mutex> guard(runningChildrenMutex);
            RunningChildren().erase(pid);
        }
    } unregister{pid};
    end.Status = WaitForChild(pid);
    return end;
}

void TerminateRunningChildren() {
    std::lock_guard<std::mutex> lock(runningChildrenMutex);
    for (const pid_t target : RunningChildren()) {
        ::kill(target, SIGTERM);
    }
}

void EndOnSecondInterrupt(const std::function<void()>& lastWords) {
    TerminateRunningChildren();
    if (lastWords) {
        lastWords();
    }
    ::_exit(kInterruptedExitStatus);
}

int TPipedChild::Start(const std::string& program, std::vector<std::string> arguments,
                       int standardInput, std::uint64_t addressSpaceLimit) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe");
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(out[0]);
        ::close(out[1]);
        throw std::system_error(error, std::generic_category(), "pipe");
    }
    output_ = out[0];
    errors_ = err[0];
    ::fcntl(output_, F_SETFL, O_NONBLOCK);
    ::fcntl(errors_, F_SETFL, O_NONBLOCK);
    Spawner spawner(program, std::move(arguments), "");
    spawner.OwnProcessGroup();
    if (standardInput >= 0) {
        posix_spawn_file_actions_adddup2(spawner.Actions(), standardInput, STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(spawner.Actions(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(spawner.Actions(), out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(spawner.Actions(), err[1], STDERR_FILENO);
    pid_t pid = 0;
    int error = 0;
    {
        // Registered before it can run, so that an end of the program in
        // between cannot miss it.
        std::lock_guard<std::mutex> lock(runningChildrenMutex);
        error = spawner.Spawn(program, pid);
        if (error == 0) {
            RunningChildren().insert(-pid);
        }
    }
    ::close(out[1]);
    ::close(err[1]);
    if (error != 0) {
        return error;
    }
    pid_ = pid;
    if (addressSpaceLimit > 0) {
        // posix_spawn cannot set a limit for the child alone: it is set as soon
        // as the child runs, long before the converter has read a byte.
        const rlimit limit{addressSpaceLimit, addressSpaceLimit};
        ::prlimit(pid, RLIMIT_AS, &limit, nullptr);
    }
    // A descriptor that becomes readable when the child ends (-1 on kernels
    // without it; the wait then looks every few milliseconds).
    ended_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    return 0;
}

void TPipedChild::CloseOutput() {
    if (output_ >= 0) {
        ::close(output_);
        output_ = -1;
    }
}

void TPipedChild::CloseErrors() {
    if (errors_ >= 0) {
        ::close(errors_);
        errors_ = -1;
    }
}

void TPipedChild::Signal(int signal) const {
    if (pid_ > 0) {
        ::kill(-pid_, signal);
    }
}

bool TPipedChild::TryReap() {
    if (pid_ < 0) {
        return status_ >= 0;
    }
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done != pid_) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(runningChildrenMutex);
        RunningChildren().erase(-pid_);
    }
    status_ = status;
    pid_ = -1;
    return true;
}

TPipedChild::~TPipedChild() {
    if (pid_ > 0) {
        Signal(SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        std::lock_guard<std::mutex> lock(runningChildrenMutex);
        RunningChildren().erase(-pid_);
    }
    CloseOutput();
    CloseErrors();
    if (ended_ >= 0) {
        ::close(ended_);
    }
}

std::string RunAndCapture(const std::string& program, const std::string& parameters,
                          const std::string& workingDirectory, std::vector<std::string>& lines) {
    if (program.find('/') != std::string::npos && !PathExists(program)) {
        CurrentBridge().ShowMessage("Eseguibile non trovato: " + program);
        return kCommandNotRun;
    }
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe");
    }
    struct Closer {
        int& fd;
        ~Closer() {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    } readCloser{pipeEnds[0]}, writeCloser{pipeEnds[1]};

    Spawner spawner(program, SplitParameters(parameters),
                    ChildDirectory(program, workingDirectory));
    posix_spawn_file_actions_adddup2(spawner.Actions(), pipeEnds[1], 1);
    posix_spawn_file_actions_adddup2(spawner.Actions(), pipeEnds[1], 2);
    pid_t pid = 0;
    if (const int error = spawner.Spawn(program, pid); error != 0) {
        throw std::system_error(error, std::generic_category(), program);
    }
    ::close(pipeEnds[1]);
    pipeEnds[1] = -1;

    // Read until the child has closed its end; the main thread lets events
    // through at most every five seconds meanwhile.
    MainThreadBridge& bridge = CurrentBridge();
    auto lastEvents = std::chrono::steady_clock::now();
    std::string buffer;
    char chunk[2048];
    while (true) {
        const ssize_t n = ::read(pipeEnds[0], chunk, sizeof chunk);
        if (n > 0) {
            buffer.append(chunk, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            const int error = errno;
            ::waitpid(pid, nullptr, 0);
            throw std::system_error(error, std::generic_category(), "read");
        }
        if (bridge.OnMainThread() &&
            std::chrono::steady_clock::now() - lastEvents >= std::chrono::seconds(5)) {
            bridge.ProcessPendingEvents();
            lastEvents = std::chrono::steady_clock::now();
        }
    }
    const int status = WaitForChild(pid);

    lines.clear();
    std::string line;
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        const char c = buffer[i];
        if (c == '\n' || c == '\r') {
            lines.push_back(line);
            line.clear();
            if (c == '\r' && i + 1 < buffer.size() && buffer[i + 1] == '\n') {
                ++i;
            }
        } else {
            line.push_back(c);
        }
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    return StatusText(status);
}

void StartProgram(const std::string& program, const std::string& arguments, bool /*showWindow*/,
                  const std::string& workingDirectory) {
    std::vector<std::string> words = SplitParameters(program + " " + arguments);
    if (words.empty()) {
        throw std::runtime_error("nessun programma da avviare");
    }
    const std::string command = words.front();
    words.erase(words.begin());
    StartProgram(command, std::move(words), workingDirectory);
}

void StartProgram(const std::string& program, std::vector<std::string> arguments,
                  const std::string& workingDirectory) {
    Spawner spawner(program, std::move(arguments), ChildDirectory(program, workingDirectory));
    pid_t pid = 0;
    if (const int error = spawner.Spawn(program, pid); error != 0) {
        throw std::system_error(error, std::generic_category(), program);
    }
    // The program goes on by itself; a thread of ours collects its end so that
    // it leaves no zombie behind.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

namespace {

// The last lines of what a program wrote, at most this many bytes of them.
constexpr std::size_t kLastWordsBytes = 2048;

std::string LastLines(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    // Whole lines only, unless one line is all there is.
    if (text.size() > kLastWordsBytes / 2) {
        const std::size_t cut = text.find('\n', text.size() - kLastWordsBytes / 2);
        if (cut != std::string::npos) {
            text.erase(0, cut + 1);
        }
    }
    return text;
}

// Watches a started program through its standard error until it ends (and
// then until nobody holds that pipe any more), calling failed once when it
// ends in failure within the window.
void WatchProgram(pid_t pid, int errors, std::chrono::steady_clock::time_point started,
                  std::chrono::milliseconds window,
                  const std::function<void(const TEarlyFailure&)>& failed) {
    std::string tail;
    char buffer[4096];
    const auto drain = [&] {
        while (true) {
            const ssize_t n = ::read(errors, buffer, sizeof buffer);
            if (n > 0) {
                tail.append(buffer, static_cast<std::size_t>(n));
                if (tail.size() > kLastWordsBytes) {
                    tail.erase(0, tail.size() - kLastWordsBytes);
                }
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                return n == 0;  // true: nobody writes any more
            }
        }
    };
    int status = 0;
    bool closed = false;
    while (true) {
        // Once nobody writes there, the end is simply waited for.
        const pid_t done = ::waitpid(pid, &status, closed ? 0 : WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) {
            break;
        }
        pollfd watched{errors, POLLIN, 0};
        if (!closed && ::poll(&watched, 1, 200) > 0) {
            closed = drain();
        }
    }
    if (!closed) {
        closed = drain();
    }
    const bool success = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!success && std::chrono::steady_clock::now() - started <= window) {
        TEarlyFailure failure;
        failure.Exit = WIFSIGNALED(status) ? "segnale " + std::to_string(WTERMSIG(status))
                                           : "uscita " + std::to_string(WEXITSTATUS(status));
        failure.LastWords = LastLines(tail);
        try {
            failed(failure);
        } catch (...) {
            // Only a report: the watch ends anyway.
        }
    }
    // What the program left running (the viewer an opener started) may still
    // write there: it is read until the last writer is gone.
    if (!closed) {
        const int flags = ::fcntl(errors, F_GETFL);
        ::fcntl(errors, F_SETFL, flags & ~O_NONBLOCK);
        while (true) {
            const ssize_t n = ::read(errors, buffer, sizeof buffer);
            if (n == 0 || (n < 0 && errno != EINTR)) {
                break;
            }
        }
    }
    ::close(errors);
}

}  // namespace

void StartProgram(const std::string& program, std::vector<std::string> arguments,
                  std::function<void(const TEarlyFailure&)> failed,
                  std::chrono::milliseconds window) {
    int errors[2];
    if (::pipe2(errors, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe");
    }
    ::fcntl(errors[0], F_SETFL, O_NONBLOCK);
    Spawner spawner(program, std::move(arguments), ChildDirectory(program, ""));
    posix_spawn_file_actions_adddup2(spawner.Actions(), errors[1], STDERR_FILENO);
    pid_t pid = 0;
    const int error = spawner.Spawn(program, pid);
    ::close(errors[1]);
    if (error != 0) {
        ::close(errors[0]);
        throw std::system_error(error, std::generic_category(), program);
    }
    std::thread(WatchProgram, pid, errors[0], std::chrono::steady_clock::now(), window,
                std::move(failed))
        .detach();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

std::string FindProgramInPath(const std::string& program) {
    const auto runnable = [](const std::string& path) {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
               ::access(path.c_str(), X_OK) == 0;
    };
    if (program.empty()) {
        return {};
    }
    if (program.find('/') != std::string::npos) {
        return runnable(program) ? program : std::string();
    }
    const char* path = std::getenv("PATH");
    for (const std::string_view folder :
         ColonListEntries(path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin")) {
        // An empty entry of PATH is the current directory, as for the shell.
        const std::string candidate =
            (folder.empty() ? std::string(".") : std::string(folder)) + "/" + program;
        if (runnable(candidate)) {
            return candidate;
        }
    }
    return {};
}

}  // namespace quelvano
