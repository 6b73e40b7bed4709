#!/usr/bin/env python3
"""Local HTTP(S) server for the netz tests: listens on 127.0.0.1 only, on a free port that it
prints as its first line, and serves until it is killed.

Paths: /echo (method, path, query, headers and body as JSON), /status/N (status N; ?len=K gives
K bytes of text), /redirect/N (N hops, ?code=C, then /echo), /goto?to=URL&code=C, /slow?ms=M,
/gzip, /big?n=N, /multi (a header sent twice), /binary (invalid UTF-8), /empty.
Usage: server.py [CERT KEY]"""
import gzip
import json
import ssl
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body=b"", headers=()):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def handle_any(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        body = self.rfile.read(length) if length else b""
        url = urlsplit(self.path)
        q = parse_qs(url.query)
        parts = url.path.strip("/").split("/")
        if parts[0] == "echo":
            doc = {"method": self.command, "path": url.path, "query": url.query,
                   "headers": {k: v for k, v in self.headers.items()},
                   "has_length": "Content-Length" in self.headers,
                   "body": body.decode("utf-8", "replace")}
            self.send(200, json.dumps(doc).encode(), [("Content-Type", "application/json")])
        elif parts[0] == "status":
            n = int(q.get("len", ["0"])[0])
            self.send(int(parts[1]), ("  " + "x" * n + "\n").encode() if n else b"")
        elif parts[0] == "redirect":
            n = int(parts[1])
            code = int(q.get("code", ["302"])[0])
            to = "/redirect/%d?code=%d" % (n - 1, code) if n > 1 else "/echo"
            self.send(code, b"moved", [("Location", to)])
        elif parts[0] == "goto":
            self.send(int(q.get("code", ["302"])[0]), b"", [("Location", q["to"][0])])
        elif parts[0] == "slow":
            time.sleep(int(q["ms"][0]) / 1000)
            self.send(200, b"late")
        elif parts[0] == "gzip":
            self.send(200, gzip.compress(b"hallo gzip " * 100), [("Content-Encoding", "gzip")])
        elif parts[0] == "big":
            self.send(200, b"b" * int(q["n"][0]))
        elif parts[0] == "multi":
            self.send(200, b"m", [("X-Multi", "a"), ("X-Multi", "b")])
        elif parts[0] == "binary":
            self.send(200, b"ok\xff\xfe")
        elif parts[0] == "empty":
            self.send(200)
        else:
            self.send(404, b"not found")

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = do_OPTIONS = handle_any


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if len(sys.argv) == 3:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(sys.argv[1], sys.argv[2])
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
    sys.stdout.write("%d\n" % server.server_address[1])
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
