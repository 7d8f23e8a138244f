// A real HTTP server (Python's http.server) on the loopback address, started
// for one test and stopped when the object goes. What it answers depends on
// the path asked for (see http_test_server.py).
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "BuildPaths.h"
#include "ServerProcess.h"
#include "TestDir.h"

namespace quelvano::test {

class HttpTestServer {
public:
    HttpTestServer() {
        Port = process_.Start({"/usr/bin/python3", kHttpTestServer, "--dir", dir_.Root()},
                              "the HTTP test server");
    }

    int Port = 0;
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(Port) + path;
    }
    // The requests received, one "METHOD /path" per line.
    std::string Requests() const {
        std::ifstream in(dir_.Path("requests"));
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

private:
    TestDir dir_;
    ServerProcess process_;
};

}  // namespace quelvano::test
