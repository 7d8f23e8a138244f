#!/usr/bin/python3
"""A real HTTP server on the loopback address for the update-check tests.

Prints "PORT <n>" on standard output once it listens, then serves until it is
killed. Every request line goes to <dir>/requests ("HEAD /path"). What it
answers depends on the path:

  /file/<name>[?lm=<Last-Modified>][&len=<n>]  200 (no Last-Modified without lm)
  /lm/<Last-Modified, %-encoded>/<name>        200 with that Last-Modified
  /405[?lm=...]                                 405, with the same headers
  /chain/<n>/<name>[?lm=...]                    302 to /chain/<n-1>/<name>, 200 at 0;
                                                ?wait=<ms> waits that long before each
  /relative                                     302 with "Location: /files/new.tgz"
  /files/new.tgz                                200
  /self                                         302 to itself
  /moved                                        301 to /files/new.tgz (absolute)
  /silent[/...]                                 accepts and never answers
  /wait/<ms>/<path>                             waits that long, then answers as for /<path>
  anything else                                 404
"""

import argparse
import os
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit, parse_qs, unquote

ARGS = None


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self):
        with open(os.path.join(ARGS.dir, "requests"), "a") as f:
            f.write(f"{self.command} {self.path}\n")

    def origin(self):
        return "http://" + self.headers.get("Host", "127.0.0.1")

    def answer(self, code, headers=(), last_modified=None, length=None):
        self.send_response(code)
        if last_modified:
            self.send_header("Last-Modified", last_modified)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(length if length is not None else 0))
        self.end_headers()

    def do_HEAD(self):
        self.record()
        url = urlsplit(self.path)
        while url.path.startswith("/wait/"):
            ms, _, rest = url.path[len("/wait/"):].partition("/")
            time.sleep(int(ms) / 1000)
            url = url._replace(path="/" + rest)
        query = parse_qs(url.query)
        lm = query.get("lm", [None])[0]
        length = int(query.get("len", ["0"])[0])
        parts = url.path.strip("/").split("/")
        if parts[0] == "lm" and len(parts) >= 3:
            self.answer(200, last_modified=unquote(parts[1]), length=length)
        elif parts[0] == "file":
            self.answer(200, last_modified=lm, length=length)
        elif parts[0] == "405":
            self.answer(405, last_modified=lm, length=length)
        elif parts[0] == "chain" and len(parts) >= 3:
            n = int(parts[1])
            time.sleep(int(query.get("wait", ["0"])[0]) / 1000)
            if n == 0:
                self.answer(200, last_modified=lm, length=length)
            else:
                rest = "/".join(parts[2:])
                target = f"{self.origin()}/chain/{n - 1}/{rest}"
                if url.query:
                    target += "?" + url.query
                self.answer(302, [("Location", target)])
        elif url.path == "/relative":
            self.answer(302, [("Location", "/files/new.tgz")])
        elif url.path == "/files/new.tgz":
            self.answer(200, last_modified="Tue, 03 Mar 2020 10:00:00 GMT", length=1234)
        elif url.path == "/self":
            self.answer(302, [("Location", self.origin() + "/self")])
        elif url.path == "/moved":
            self.answer(301, [("Location", self.origin() + "/files/new.tgz")])
        elif parts[0] == "silent":
            time.sleep(120)
        else:
            self.answer(404)

    do_GET = do_HEAD


def main():
    global ARGS
    p = argparse.ArgumentParser()
    p.add_argument("--dir", required=True)
    ARGS = p.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(f"PORT {server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
