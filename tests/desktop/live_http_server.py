#!/usr/bin/env python3
"""Loopback HTTP and HTTPS servers for the live request tests.

    live_http_server.py [--log FILE] [--connections FILE]
      --log          one line per request: method, path, Authorization
      --connections  one line per connection accepted, before any TLS handshake: "http" or "https"

Prints one JSON line {"http": port, "https": port, "https2": port, "ca": path} once all listen, then serves until
stdin closes. "https2" is a second HTTPS listener: another origin on this machine, for keys that must not reach it.
The TLS certificate is made now with openssl, for 127.0.0.1 only, and signed by a throwaway authority whose
certificate the client is told to trust.

Paths:
  /status/N          answers status N with a short body
  /json              {"n": 5, "list": [1, 2]}
  /count             {"n": 42}
  /counter           {"n": 41 + the number of times it was asked}: 42, then 43...
  /delay?ms=M        {"n": 42} after M milliseconds
  /gzip              the same, gzip-compressed
  /big               3 MiB JSON string
  /slow-head         waits 3 s before answering
  /slow-body?seconds=S   sends the head and part of the body, waits S seconds (3 by default), hangs up
  /hang              never answers: holds the connection until /release is asked (a minute at most), then hangs up
  /release           204; every /hang held, and every one to come, hangs up at once
  /echo              the request as JSON: method, path, headers (pairs in order), body, and the port that answered
  /redirect?code=C&to=URL   answers C with Location URL
"""
import argparse
import gzip
import json
import os
import shutil
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


OPTIONS = argparse.ArgumentParser()
OPTIONS.add_argument("--log")
OPTIONS.add_argument("--connections")
OPTIONS = OPTIONS.parse_args()
LOG = OPTIONS.log
COUNTER, COUNTER_LOCK = [0], threading.Lock()
RELEASED = threading.Event()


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
        if LOG:
            with open(LOG, "a") as f:
                f.write("%s %s %s\n" % (self.command, self.path, self.headers.get("Authorization") or "-"))
        url = urllib.parse.urlsplit(self.path)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        path = url.path
        if path.startswith("/status/"):
            self.send(int(path[len("/status/"):]), b'{"status": "body"}')
        elif path == "/delay":
            time.sleep(int(urllib.parse.parse_qs(url.query).get("ms", ["100"])[0]) / 1000)
            self.send(200, b'{"n": 42}', [("Content-Type", "application/json")])
        elif path == "/count":
            self.send(200, b'{"n": 42}', [("Content-Type", "application/json")])
        elif path == "/counter":
            with COUNTER_LOCK:
                COUNTER[0] += 1
                n = 41 + COUNTER[0]
            self.send(200, json.dumps({"n": n}).encode(), [("Content-Type", "application/json")])
        elif path == "/json":
            self.send(200, b'{"n": 5, "list": [1, 2]}', [("Content-Type", "application/json")])
        elif path == "/gzip":
            wanted = "gzip" in (self.headers.get("Accept-Encoding") or "")
            data = b'{"n": 6, "packed": true}'
            if wanted:
                self.send(200, gzip.compress(data), [("Content-Encoding", "gzip")])
            else:
                self.send(406, b"gzip not announced")
        elif path == "/big":
            self.send(200, b'"' + b"x" * (3 * 1024 * 1024) + b'"')
        elif path == "/slow-head":
            time.sleep(3)
            self.send(200, b"1")
        elif path == "/slow-body":
            q = urllib.parse.parse_qs(url.query)
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b'{"n": ')
            self.wfile.flush()
            time.sleep(float(q.get("seconds", ["3"])[0]))
            self.close_connection = True
        elif path == "/hang":
            RELEASED.wait(60)
            self.close_connection = True
        elif path == "/release":
            RELEASED.set()
            self.send(204)
        elif path == "/echo":
            echo = {
                "method": self.command,
                "path": self.path,
                "headers": [[k, v] for k, v in self.headers.items()],
                "body": body.decode("utf-8", "replace"),
                "port": self.server.server_address[1],
            }
            self.send(200, json.dumps(echo).encode(), [("Content-Type", "application/json")])
        elif path == "/redirect":
            q = urllib.parse.parse_qs(url.query)
            self.send(int(q["code"][0]), b"", [("Location", q["to"][0])])
        else:
            self.send(404, b"no such path")

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = handle_any


class Server(ThreadingHTTPServer):
    daemon_threads = True
    tls = None  # the context of the HTTPS server

    def get_request(self):
        # A connection is recorded before its handshake: a client that gives up on the certificate came all
        # the same.
        connection, address = self.socket.accept()
        if OPTIONS.connections:
            with open(OPTIONS.connections, "a") as f:
                f.write(("https" if self.tls else "http") + "\n")
        if self.tls:
            connection = self.tls.wrap_socket(connection, server_side=True)
        return connection, address

    def handle_error(self, request, client_address):
        pass  # clients that hang up early are what several tests do


def make_certificate(folder):
    ca_key, ca_crt = os.path.join(folder, "ca.key"), os.path.join(folder, "ca.crt")
    key, csr, crt = (os.path.join(folder, n) for n in ("server.key", "server.csr", "server.crt"))
    ext = os.path.join(folder, "ext.cnf")
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n")
    run = lambda *a: subprocess.run(a, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=Kestrova test CA",
        "-keyout", ca_key, "-out", ca_crt)
    run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", key, "-out", csr)
    run("openssl", "x509", "-req", "-in", csr, "-CA", ca_crt, "-CAkey", ca_key, "-CAcreateserial", "-days", "1",
        "-extfile", ext, "-out", crt)
    return ca_crt, crt, key


def main():
    folder = tempfile.mkdtemp(prefix="kestrova-tls-")
    ca, crt, key = make_certificate(folder)
    plain = Server(("127.0.0.1", 0), Handler)
    secure = Server(("127.0.0.1", 0), Handler)
    other = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(crt, key)
    secure.tls = other.tls = context
    for server in (plain, secure, other):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    ports = {"http": plain.server_address[1], "https": secure.server_address[1], "https2": other.server_address[1]}
    print(json.dumps({**ports, "ca": ca}), flush=True)
    sys.stdin.read()  # until the test closes our input
    shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
