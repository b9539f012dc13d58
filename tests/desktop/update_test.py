#!/usr/bin/env python3
"""The self-update of the real program against a loopback HTTPS update server: a test build (it takes the
update endpoint, public key and trusted certificate from the environment) installed in a temporary folder,
its test pages checking, installing and restarting at every load. The certificate and the signing keys are
made here, for this run only. Every wait is for a condition, with a deadline.

    update_test.py --program <kestrova_update_test_app>
"""
import argparse
import base64
import http.server
import json
import os
import shutil
import signal
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import harness

ARGS = None
DEADLINE = 30.0


def wait_until(what, predicate, deadline=DEADLINE):
    return harness.wait_until(what, predicate, deadline)


def run(*command, cwd=None):
    subprocess.run(command, check=True, capture_output=True, cwd=cwd)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def processes_running(path):
    """Pids of the processes whose program file is `path`."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.readlink("/proc/%s/exe" % entry) == path:
                    found.append(int(entry))
            except OSError:
                pass
    return found


def children_of(pid):
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    if int(f.read().split(")")[-1].split()[1]) == pid:
                        found.append(int(entry))
            except (OSError, ValueError, IndexError):
                pass
    return found


def command_line(pid):
    """The arguments of a process; none while it is still in its exec (or gone)."""
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return f.read().split(b"\0")[:-1]
    except OSError:
        return []


def environment_of(pid):
    """The environment a process was started with."""
    with open("/proc/%d/environ" % pid, "rb") as f:
        return dict(entry.split(b"=", 1) for entry in f.read().split(b"\0") if b"=" in entry)


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(")")[-1].split()[0] != "Z"
    except OSError:
        return False


class UpdateServer:
    """Serves the manifest and the package over TLS on 127.0.0.1. The first manifest offers `version`; later
    ones offer the running version, so the restarted program finds nothing newer."""

    def __init__(self, folder, package, signature, version="0.3.3", misbehave=None):
        """`misbehave`: "drip-manifest" or "drip-package" send their answer at 2 bytes a second; "huge-package"
        announces 2 GiB and sends as fast as the client takes it."""
        self.requests = []
        self.package_bytes_sent = 0
        self.stopping = threading.Event()
        server = self
        manifests = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def drip(self, length):
                self.send_response(200)
                self.send_header("Content-Length", str(length))
                self.end_headers()
                try:
                    for _ in range(length // 2):
                        self.wfile.write(b"{ ")
                        self.wfile.flush()
                        if server.stopping.wait(1.0):
                            return
                except OSError:
                    pass

            def huge(self):
                self.send_response(200)
                self.send_header("Content-Length", str(2 << 30))
                self.end_headers()
                block = bytes(1 << 16)
                try:
                    while server.package_bytes_sent < (2 << 30) and not server.stopping.is_set():
                        self.wfile.write(block)
                        server.package_bytes_sent += len(block)
                except OSError:
                    pass

            def do_GET(self):
                server.requests.append(self.path)
                if self.path == "/latest.json" and misbehave == "drip-manifest":
                    self.drip(1000)
                    return
                if self.path == "/kestrova-" + version and misbehave == "drip-package":
                    self.drip(64)
                    return
                if self.path == "/kestrova-" + version and misbehave == "huge-package":
                    self.huge()
                    return
                if self.path == "/latest.json":
                    offered = version if not manifests else "0.3.2"
                    manifests.append(offered)
                    body = json.dumps({"version": offered, "notes": "test", "platforms": {
                        platform(): {"url": server.url("/kestrova-" + version),
                                     "signature": base64.b64encode(signature).decode()}}}).encode()
                elif self.path == "/kestrova-" + version:
                    body = package
                else:
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        run("openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", folder + "/key.pem", "-out", folder + "/cert.pem", "-days", "1", "-subj", "/CN=127.0.0.1",
            "-addext", "subjectAltName=IP:127.0.0.1")
        self.ca_file = folder + "/cert.pem"
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(folder + "/cert.pem", folder + "/key.pem")
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.socket = context.wrap_socket(self.httpd.socket, server_side=True)
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path):
        return "https://127.0.0.1:%d%s" % (self.httpd.server_address[1], path)

    def stop(self):
        self.stopping.set()
        self.httpd.shutdown()
        self.httpd.server_close()


def platform():
    machine = os.uname().machine
    return "linux-" + {"x86_64": "x86_64", "aarch64": "aarch64"}.get(machine, machine)


class Signer:
    """A minisign key pair made by the minisign tool for this run."""

    def __init__(self, folder, name):
        self.folder, self.name = folder, name
        run("minisign", "-G", "-W", "-p", "%s/%s.pub" % (folder, name), "-s", "%s/%s.sec" % (folder, name))
        self.pubkey = base64.b64encode(read("%s/%s.pub" % (folder, name))).decode()

    def sign(self, data, comment=None):
        """A release's signature; its trusted comment names the version the server offers and this platform."""
        path = "%s/%s.signed" % (self.folder, self.name)
        with open(path, "wb") as f:
            f.write(data)
        run("minisign", "-S", "-s", "%s/%s.sec" % (self.folder, self.name), "-m", path, "-t",
            comment or "kestrova version:0.3.3 platform:" + platform())
        return read(path + ".minisig")


class UpdateTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kestrova-update-")
        self.cleanups = [lambda: shutil.rmtree(self.folder, ignore_errors=True)]
        # The program as installed: a copy in a folder of its own, which an update may replace.
        os.makedirs(self.folder + "/install")
        self.program = self.folder + "/install/kestrova"
        shutil.copyfile(ARGS.program, self.program)
        os.chmod(self.program, 0o755)
        self.old_bytes = read(self.program)
        # The release: the same program with a mark of its own at the end (it runs all the same).
        self.package = self.old_bytes + b"\n#kestrova-update-test-release\n"
        self.signer = Signer(self.folder, "release")
        self.home = self.folder + "/home"
        os.makedirs(self.home + "/run", mode=0o700)
        os.makedirs(self.home + "/.config/kestrova")
        with open(self.home + "/.config/kestrova/config.json", "w") as f:
            json.dump({"hotkey": "Ctrl+Alt+F7", "pages": [], "onboarding_completed": True}, f)

    def tearDown(self):
        for pid in processes_running(self.program):
            os.kill(pid, signal.SIGKILL)
        for stop in reversed(self.cleanups):
            stop()

    def serve(self, signature, misbehave=None):
        server = UpdateServer(self.folder, self.package, signature, misbehave=misbehave)
        self.cleanups.append(server.stop)
        return server

    def start(self, server, pubkey, args=("--an-argument",), env_extra=None):
        env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=self.home + "/.config",
                   XDG_DATA_HOME=self.home + "/.local/share", XDG_RUNTIME_DIR=self.home + "/run",
                   G_MESSAGES_DEBUG="kestrova",
                   KESTROVA_TEST_UPDATE_ENDPOINT=server.url("/latest.json"),
                   KESTROVA_TEST_UPDATE_PUBKEY=pubkey, KESTROVA_TEST_UPDATE_CA_FILE=server.ca_file,
                   **(env_extra or {}))
        self.output_path = self.home + "/output"
        output = open(self.output_path, "w")
        self.cleanups.append(output.close)
        process = subprocess.Popen([self.program, *args], env=env, stdout=output, stderr=output)

        def stop():
            # A restart waiting for this process to end would start the program again: it goes first.
            waiting = children_of(process.pid) if process.poll() is None else []
            for pid in waiting:
                os.kill(pid, signal.SIGKILL)
            if process.poll() is None:
                process.kill()
            process.wait()
        self.cleanups.append(stop)
        return process

    def output(self):
        with open(self.output_path, errors="replace") as f:
            return f.read()

    def logged(self, text):
        return self.output().count(text)

    def test_check_install_and_restart_replace_the_program_and_bring_it_up_again(self):
        server = self.serve(self.signer.sign(self.package))
        # A link given at the first start is delivered by that start; the restart leaves it out.
        # The user has set one of the variables the program would set for itself.
        first = self.start(server, self.signer.pubkey, args=("--an-argument", "kestrova://nowhere"),
                           env_extra={"WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR": "1"})
        wait_until("the update to be offered", lambda: self.logged("update-test settings: offered 0.3.3"))
        # The overlay page is refused the updater by the permission check.
        wait_until("the overlay's refusal", lambda: self.logged(
            "update-test main: refused: Command plugin:updater|check not allowed by ACL"))
        wait_until("the installation", lambda: self.logged("update-test settings: installed"))
        self.assertEqual(first.wait(timeout=DEADLINE), 0, self.output())

        # A process in the middle of its exec already names the new file but has no arguments yet: it runs
        # once they are there.
        new = wait_until("the program to run again",
                         lambda: [p for p in processes_running(self.program)
                                  if p != first.pid and alive(p) and command_line(p)])
        self.assertEqual(len(new), 1)
        self.assertEqual(command_line(new[0]), [self.program.encode(), b"--an-argument"])
        # It starts with the user's environment, not with what the first start set for itself.
        environment = environment_of(new[0])
        self.assertEqual(environment.get(b"GDK_GL"), os.environb.get(b"GDK_GL"))
        self.assertEqual(environment.get(b"WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR"), b"1")
        # The new program loads the same configuration and finds nothing newer than itself.
        wait_until("the restarted program's check", lambda: self.logged("update-test settings: up to date"))
        self.assertEqual(self.logged("update-test settings: hotkey Ctrl+Alt+F7"), 2)
        self.assertEqual(read(self.program), self.package)
        self.assertEqual(os.stat(self.program).st_mode & 0o7777, 0o755)
        self.assertEqual(os.listdir(self.folder + "/install"), ["kestrova"])
        self.assertIn("/kestrova-0.3.3", server.requests)

    def test_a_bad_signature_leaves_the_program_byte_for_byte_and_running(self):
        # Signed with the right key, but over other bytes than those served.
        server = self.serve(self.signer.sign(self.package + b"x"))
        program = self.start(server, self.signer.pubkey)
        wait_until("the installation to be refused", lambda: self.logged("update-test settings: install failed:"))
        self.assertIn("the update package is refused: the signature does not match the file", self.output())
        self.assertIn("/kestrova-0.3.3", server.requests)
        self.assertEqual(read(self.program), self.old_bytes)
        self.assertEqual(os.listdir(self.folder + "/install"), ["kestrova"])
        self.assertIsNone(program.poll(), self.output())

    def failure_within(self, what, limit_s):
        """The page's failure text once it comes, which must be within `limit_s` of now, and the time it took."""
        started = time.monotonic()
        failed = wait_until(what, lambda: [line for line in self.output().splitlines()
                                           if "update-test settings: check failed:" in line
                                           or "update-test settings: install failed:" in line], deadline=limit_s)
        return failed[0], time.monotonic() - started

    def test_a_dripping_server_fails_the_check_within_its_deadline(self):
        server = self.serve(self.signer.sign(self.package), misbehave="drip-manifest")
        program = self.start(server, self.signer.pubkey, env_extra={"KESTROVA_TEST_UPDATE_DEADLINE_MS": "3000"})
        # 1000 bytes at 2 a second would take over eight minutes.
        line, took = self.failure_within("the check to fail", DEADLINE)
        sys.stderr.write("check failed %.1f s after the start\n" % took)
        self.assertIn("check failed:", line)
        self.assertIn("no complete answer within 3 s", line)
        self.assertIsNone(program.poll(), self.output())

    def test_a_dripping_server_fails_the_installation_within_its_deadline(self):
        server = self.serve(self.signer.sign(self.package), misbehave="drip-package")
        program = self.start(server, self.signer.pubkey, env_extra={"KESTROVA_TEST_UPDATE_DEADLINE_MS": "3000"})
        line, took = self.failure_within("the installation to fail", DEADLINE)
        sys.stderr.write("installation failed %.1f s after the start\n" % took)
        self.assertIn("install failed:", line)
        self.assertIn("cannot download the update: no complete answer within 4 s", line)
        self.assertEqual(read(self.program), self.old_bytes)
        self.assertEqual(os.listdir(self.folder + "/install"), ["kestrova"])
        self.assertIsNone(program.poll(), self.output())

    def test_a_package_announced_too_large_is_refused_before_it_is_read(self):
        server = self.serve(self.signer.sign(self.package), misbehave="huge-package")
        program = self.start(server, self.signer.pubkey)
        line, _ = self.failure_within("the installation to be refused", DEADLINE)
        self.assertIn("cannot download the update: the answer is larger than 536870912 bytes", line)
        # What the server got out before the refusal is what the sockets buffer, not the 512 MiB of the limit.
        self.assertLess(server.package_bytes_sent, 32 << 20)
        with open("/proc/%d/status" % program.pid) as f:
            peak_kb = int(next(l for l in f if l.startswith("VmHWM:")).split()[1])
        sys.stderr.write("refused with %d bytes sent; peak memory %d KiB\n" % (server.package_bytes_sent, peak_kb))
        self.assertLess(peak_kb, 400 * 1024, "peak memory %d KiB" % peak_kb)
        self.assertEqual(read(self.program), self.old_bytes)
        self.assertEqual(os.listdir(self.folder + "/install"), ["kestrova"])
        self.assertIsNone(program.poll(), self.output())

    def test_a_package_signed_by_another_key_is_refused(self):
        other = Signer(self.folder, "other")
        server = self.serve(other.sign(self.package))
        program = self.start(server, self.signer.pubkey)
        wait_until("the installation to be refused", lambda: self.logged("update-test settings: install failed:"))
        self.assertIn("the update package is refused: signed with key", self.output())
        self.assertEqual(read(self.program), self.old_bytes)
        self.assertIsNone(program.poll(), self.output())


    def test_an_older_release_offered_as_newer_is_refused_before_it_is_fetched(self):
        # Signed by the right key, but as the older 0.3.1: the offer of 0.3.3 is a roll-back.
        server = self.serve(self.signer.sign(self.package, "kestrova version:0.3.1 platform:" + platform()))
        program = self.start(server, self.signer.pubkey)
        wait_until("the installation to be refused", lambda: self.logged("update-test settings: install failed:"))
        self.assertIn("the update package is refused: it is signed as version 0.3.1, but the manifest offers 0.3.3",
                      self.output())
        self.assertNotIn("/kestrova-0.3.3", server.requests)
        self.assertEqual(read(self.program), self.old_bytes)
        self.assertEqual(os.listdir(self.folder + "/install"), ["kestrova"])
        self.assertIsNone(program.poll(), self.output())

if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
