// A test server run as a child process (a Python script on the loopback
// address): started with its arguments, asked for the port it listens on
// (its first output line, "PORT <n>"), killed when the object goes.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace quelvano::test {

class ServerProcess {
public:
    ServerProcess() = default;
    ~ServerProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Runs a helper program to its end (standard error silenced); throws when
    // it fails.
    static void Run(std::vector<std::string> args) {
        std::vector<char*> argv = Argv(args);
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::freopen("/dev/null", "w", stderr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            throw std::runtime_error("failed: " + args[0]);
        }
    }

    // Starts the server and returns its port.
    int Start(std::vector<std::string> args, const std::string& what) {
        std::vector<char*> argv = Argv(args);
        int out[2];
        if (::pipe(out) != 0) {
            throw std::runtime_error("pipe");
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        std::string line;
        char c = 0;
        while (::read(out[0], &c, 1) == 1 && c != '\n') {
            line.push_back(c);
        }
        ::close(out[0]);
        if (line.rfind("PORT ", 0) != 0) {
            throw std::runtime_error(what + " did not start: " + line);
        }
        return std::stoi(line.substr(5));
    }

private:
    static std::vector<char*> Argv(std::vector<std::string>& args) {
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        return argv;
    }

    pid_t pid_ = -1;
};

}  // namespace quelvano::test
