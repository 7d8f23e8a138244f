#!/usr/bin/python3
"""A real SMTP server on the loopback address for the mail tests.

Prints "PORT <n>" on standard output once it listens, then serves until it is
killed. Every command verb it receives goes to <dir>/commands (one per line,
with the MAIL parameters), every accepted message to <dir>/message-<n>.eml
with its envelope in <dir>/envelope-<n>.
"""

import argparse
import logging
import warnings
import asyncio
import os
import socket
import ssl
import sys
import time

from aiosmtpd.smtp import SMTP, AuthResult


def parse_args():
    p = argparse.ArgumentParser()
    p.add_argument("--dir", required=True)
    p.add_argument("--tls", choices=["none", "starttls", "implicit"], default="none")
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--user")
    p.add_argument("--password-file")
    p.add_argument("--refuse-rcpt", action="append", default=[])
    p.add_argument("--refuse-mail", action="store_true")
    p.add_argument("--quit-code", type=int, default=221)
    p.add_argument("--silent", action="store_true", help="accept and never answer")
    p.add_argument("--port", type=int, default=0, help="0: any free port")
    return p.parse_args()


ARGS = parse_args()
warnings.filterwarnings("ignore")
logging.getLogger("mail.log").setLevel(logging.ERROR)


def log(line):
    with open(os.path.join(ARGS.dir, "commands"), "a") as f:
        f.write(line + "\n")


class Handler:
    def __init__(self):
        self.count = 0

    async def handle_MAIL(self, server, session, envelope, address, options):
        if ARGS.refuse_mail:
            return "550 5.1.8 Sender refused"
        envelope.mail_from = address
        envelope.mail_options.extend(options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, options):
        if address in ARGS.refuse_rcpt:
            return "550 5.1.1 Recipient refused"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(ARGS.dir, "%d" % self.count)
        with open(base + ".tmp", "wb") as f:
            f.write(envelope.original_content)
        with open(os.path.join(ARGS.dir, "envelope-%d" % self.count), "w") as f:
            f.write("from %s\n" % envelope.mail_from)
            for r in envelope.rcpt_tos:
                f.write("to %s\n" % r)
            tls = session.ssl is not None or server.transport.get_extra_info("ssl_object")
            f.write("tls %s\n" % ("yes" if tls else "no"))
            f.write("auth %s\n" % ("yes" if session.authenticated else "no"))
        os.rename(base + ".tmp", os.path.join(ARGS.dir, "message-%d.eml" % self.count))
        return "250 Message accepted"


def logged(verb, words):
    """An SMTP command of the base class that first writes down its verb and
    the first `words` words of its argument (all of them for None)."""
    async def command(self, arg):
        kept = (arg or "").split(" ")[:words] if words != 0 else []
        log(" ".join([verb] + kept))
        return await getattr(SMTP, "smtp_" + verb)(self, arg)
    return command


class LoggingSMTP(SMTP):
    smtp_EHLO = logged("EHLO", 0)
    smtp_HELO = logged("HELO", 0)
    smtp_STARTTLS = logged("STARTTLS", 0)
    smtp_AUTH = logged("AUTH", 1)  # the mechanism, never the credentials
    smtp_MAIL = logged("MAIL", None)
    smtp_RCPT = logged("RCPT", None)
    smtp_DATA = logged("DATA", 0)

    async def smtp_QUIT(self, arg):
        log("QUIT")
        if ARGS.quit_code == 221:
            return await super().smtp_QUIT(arg)
        await self.push("%d 4.3.0 Closing with an error" % ARGS.quit_code)
        self._handler_coroutine.cancel()
        self.transport.close()


def authenticator(server, session, envelope, mechanism, auth_data):
    password = open(ARGS.password_file, "rb").read().strip() if ARGS.password_file else b""
    ok = (auth_data.login or b"").decode() == (ARGS.user or "") and auth_data.password == password
    return AuthResult(success=ok, handled=False)


def context():
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(ARGS.cert, ARGS.key)
    return ctx


async def silent_client(reader, writer):
    log("CONNECT")
    await asyncio.sleep(3600)


async def main():
    loop = asyncio.get_running_loop()
    if ARGS.silent:
        server = await asyncio.start_server(silent_client, "127.0.0.1", ARGS.port)
    else:
        handler = Handler()
        options = dict(hostname="localhost", authenticator=authenticator if ARGS.user else None,
                       auth_require_tls=ARGS.tls != "implicit", auth_exclude_mechanism=[])
        if ARGS.tls == "starttls":
            options["tls_context"] = context()

        def factory():
            return LoggingSMTP(handler, **options)

        server = await loop.create_server(factory, "127.0.0.1", ARGS.port,
                                          ssl=context() if ARGS.tls == "implicit" else None)
    port = server.sockets[0].getsockname()[1]
    print("PORT %d" % port, flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    asyncio.run(main())
