// A real SMTP server (Python's aiosmtpd) on the loopback address, started for
// one test and stopped when the object goes. With TLS it serves a self-signed
// certificate made for the occasion; CertFile is what the client must trust.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BuildPaths.h"
#include "ServerProcess.h"
#include "TestDir.h"

namespace quelvano::test {

class SmtpTestServer {
public:
    struct Options {
        const char* Tls = "none";  // "none", "starttls", "implicit"
        std::string User{};        // authentication on when set
        std::string Password{};
        std::vector<std::string> RefusedRecipients{};
        bool RefuseSender = false;
        int QuitCode = 221;
        bool Silent = false;  // accepts connections and never says a word
    };

    explicit SmtpTestServer(const Options& options) {
        std::vector<std::string> args = {"/usr/bin/python3", kSmtpTestServer, "--dir",
                                         dir_.Root(),        "--tls",         options.Tls};
        if (std::string(options.Tls) != "none") {
            CertFile = dir_.Path("cert.pem");
            const std::string key = dir_.Path("key.pem");
            ServerProcess::Run({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                                "-subj", "/CN=localhost", "-addext",
                                "subjectAltName=DNS:localhost,IP:127.0.0.1", "-days", "2",
                                "-keyout", key, "-out", CertFile});
            args.insert(args.end(), {"--cert", CertFile, "--key", key});
        }
        if (!options.User.empty()) {
            const std::string passwordFile = dir_.File("password", options.Password);
            ::chmod(passwordFile.c_str(), 0600);
            args.insert(args.end(), {"--user", options.User, "--password-file", passwordFile});
        }
        for (const std::string& address : options.RefusedRecipients) {
            args.insert(args.end(), {"--refuse-rcpt", address});
        }
        if (options.RefuseSender) {
            args.push_back("--refuse-mail");
        }
        args.insert(args.end(), {"--quit-code", std::to_string(options.QuitCode)});
        if (options.Silent) {
            args.push_back("--silent");
        }
        Port = process_.Start(args, "the SMTP test server");
    }
    SmtpTestServer(const SmtpTestServer&) = delete;
    SmtpTestServer& operator=(const SmtpTestServer&) = delete;

    int Port = 0;
    std::string CertFile;

    // The command verbs the server received, one per line (MAIL with its parameters).
    std::string Commands() const { return Read("commands"); }
    // The n-th message accepted (raw bytes as received) and its envelope.
    std::string Message(int n = 1) const { return Read("message-" + std::to_string(n) + ".eml"); }
    std::string Envelope(int n = 1) const { return Read("envelope-" + std::to_string(n)); }
    bool Received(int n = 1) const {
        return std::filesystem::exists(dir_.Path("message-" + std::to_string(n) + ".eml"));
    }

private:
    std::string Read(const std::string& name) const {
        std::ifstream in(dir_.Path(name), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    TestDir dir_;
    ServerProcess process_;
};

}  // namespace quelvano::test
