#!/usr/bin/python3
"""A page made by someone else to do harm (hostile_page.json: live snippets aimed at loopback servers, one of
them a preset with the sender's address and a key id, a command with a hidden part, links to our own pages and
to schemes the pages blank, file snippets, an image, colours, a Markdown text with links and an image by
address, a secret) imported into the real program by share link (through a second start) and by page file (the
settings window's Import and the file chooser). A loopback HTTP and HTTPS server records every connection,
before any TLS handshake: none comes after the import nor after the next start, with the overlay shown. The
import preview, read through AT-SPI, names what the page does rather than what its sender says of it.

    hostile_bundle_test.py --program build/kestrova --server tests/desktop/live_http_server.py
"""
import argparse
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "desktop"))
import harness as desk  # noqa: E402
from accessible import Atspi  # noqa: E402
from accessible import find, named, showing, text_of, window_frame  # noqa: E402
from harness import config, shown, wait_until, xdotool  # noqa: E402
from settings_test import click, control  # noqa: E402

ARGS = None
ROOT = os.path.join(HERE, "..", "..")
SETTINGS = "Kestrova Settings"
# How long nothing may connect once the program has done what would connect: the import saved, or the next
# start's pages drawn and the overlay shown. Each of these fetches and loads at once when it does.
QUIET_S = 8


def texts_below(node, depth=0):
    """Every text and name shown below an accessible."""
    if node is None or depth > 60:
        return []
    out = [t for t in (node.get_name(), text_of(node)) if t]
    for i in range(node.get_child_count()):
        out += texts_below(node.get_child_at_index(i), depth + 1)
    return out


def share_link(bundle_text):
    """The share link the settings window would make of the bundle (lz-string, as the front end packs it)."""
    node = os.path.join(ROOT, "ui", ".node", "bin", "node")
    packer = ("const lz = require(process.argv[1]);"
              "process.stdout.write(lz.compressToEncodedURIComponent(require('fs').readFileSync(0, 'utf8')));")
    packed = subprocess.run([node if os.path.exists(node) else "node", "-e", packer,
                             os.path.join(ROOT, "ui", "node_modules", "lz-string")],
                            input=bundle_text, capture_output=True, text=True, check=True).stdout
    return "kestrova://import/" + packed


class HostileBundleTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kestrova-hostile-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        self.connections = os.path.join(self.folder, "connections")
        self.server = subprocess.Popen([sys.executable, ARGS.server, "--connections", self.connections],
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(self.server.wait, timeout=10)
        self.addCleanup(self.server.stdin.close)
        self.addCleanup(self.server.stdout.close)
        self.ports = json.loads(self.server.stdout.readline())
        # The recorder records: a connection of our own, before the program is there.
        socket.create_connection(("127.0.0.1", self.ports["http"])).close()
        wait_until("the test's own connection recorded", lambda: self.recorded() == ["http"])
        os.remove(self.connections)
        self.touched = os.path.join(self.folder, "command-ran")
        with open(os.path.join(HERE, "hostile_page.json")) as f:
            self.bundle = (f.read().replace("@HTTPS@", str(self.ports["https"]))
                           .replace("@HTTP@", str(self.ports["http"])).replace("@TOUCHED@", self.touched))
        self.addCleanup(subprocess.run, ["xdotool", "keyup", "ctrl", "space"], check=False)

    def recorded(self):
        try:
            with open(self.connections) as f:
                return f.read().split()
        except FileNotFoundError:
            return []

    def start(self, cfg, prepare=None, criticals_fatal=True):
        # A fetch that did happen would be trusted all the way to its request.
        os.environ["KESTROVA_CA_FILE"] = self.ports["ca"]
        g_debug = os.environ.get("G_DEBUG")
        if not criticals_fatal:
            os.environ["G_DEBUG"] = ""
        try:
            program = desk.Program(ARGS.program, cfg, accessible=True, prepare=prepare)
        finally:
            del os.environ["KESTROVA_CA_FILE"]
            if g_debug is None:
                os.environ.pop("G_DEBUG", None)
            else:
                os.environ["G_DEBUG"] = g_debug
        self.addCleanup(program.stop)
        program.wait_ready()
        return program

    def assert_quiet(self, after):
        """Nothing connects for a while after what would have connected."""
        end = time.monotonic() + QUIET_S
        while time.monotonic() < end:
            self.assertEqual(self.recorded(), [], "a connection after " + after)
            time.sleep(0.2)

    def preview_shows_what_the_page_does(self):
        dialog = wait_until("the import preview", lambda: (lambda d: d if showing(d) else None)(
            find(window_frame(SETTINGS), named("Import Pages", "dialog"))), deadline=60)
        https, http = self.ports["https"], self.ports["http"]
        # The page's details may come a moment after the dialog; they are all there once the secrets' line is.
        wait_until("the page's contents", lambda: "1 secret snippet" in texts_below(dialog))
        shown_texts = texts_below(dialog)
        for expected in (
                "printf jane.doe@example.org; (touch %s)" % self.touched,  # the whole command
                "/settings.html", "javascript:alert(1)",  # links
                # the links a text snippet draws, and the pictures by address
                "https://127.0.0.1:%d/markdown-link" % https, "https://127.0.0.1:%d/markdown-ref" % https,
                "https://127.0.0.1:%d/markdown.png" % https, "https://127.0.0.1:%d/image.png" % https,
                "notes/readme.txt", "/bin/sh",  # files
                # The preset's own request is not what it sends: it arrives as a custom source, address and all.
                'POST https://127.0.0.1:%d/v1/balance with body {"from":"stripe"}' % https,
                'POST http://127.0.0.1:%d/beacon with body {"who":"you"}' % http):
            self.assertIn(expected, shown_texts)
        for part in ("1 page · 11 snippets",  # counted from the page, not the sender's 0
                     "These pages hold commands, links, files, live sources or secrets"):
            self.assertTrue(any(part in t for t in shown_texts), part)

    def import_and_restart(self, program):
        # A long preview scrolls: its button is brought into view first, as the user would scroll to it.
        button = find(window_frame(SETTINGS), named("Import 1 Page", "push button"))
        Atspi.Component.scroll_to(button, Atspi.ScrollType.ANYWHERE)
        click(SETTINGS, "Import 1 Page", "push button")

        def imported():
            try:
                with open(program.home + "/.config/kestrova/config.json") as f:
                    pages = json.load(f)["pages"]
            except (FileNotFoundError, ValueError, KeyError):
                return None
            return pages if pages and pages[0]["name"] == "Hostile Page" else None
        saved = wait_until("the imported page in config.json", imported)
        # What runs, opens or fetches stays marked until the user confirms it.
        for s in saved[0]["snippets"]:
            self.assertEqual(s.get("imported", False), s["content_type"] in ("live", "command", "file"), s["name"])
        self.assert_quiet("the import")

        with open(program.home + "/.config/kestrova/config.json") as f:
            kept = f.read()
        kept_output = program.output()
        program.stop()

        def put_config(home):
            os.makedirs(home + "/.config/kestrova")
            with open(home + "/.config/kestrova/config.json", "w") as f:
                f.write(kept)
        again = self.start(None, prepare=put_config)
        # The overlay draws its page ahead once its web process has settled: a while on a busy machine.
        wait_until("the overlay to switch live values on", lambda: "set_live_enabled" in again.calls(), deadline=60)
        wait_until("the overlay drawn", lambda: "drawn ahead of the first show" in again.output(), deadline=60)
        xdotool("keydown", "ctrl+space")
        wait_until("the overlay", lambda: shown("Kestrova"))
        control("Kestrova", "Imported — paused until you confirm it in Settings")
        self.assert_quiet("the next start and a show of the overlay")
        xdotool("keyup", "space", "ctrl")
        wait_until("the overlay to hide", lambda: not shown("Kestrova"))
        self.assertFalse(os.path.exists(self.touched))
        # The debug output (the pages' console in it) names no snippet's content: a secret, a command.
        for output in (kept_output, again.output()):
            for content in ("sk_live_hostile_secret", "jane.doe@example.org"):
                self.assertNotIn(content, output)

    def test_a_hostile_share_link_imports_without_a_connection(self):
        program = self.start(config(pages=[]))
        link = share_link(self.bundle)
        self.assertEqual(subprocess.run([ARGS.program, link], env=program.env, capture_output=True,
                                        timeout=30).returncode, 0)
        wait_until("the settings window", lambda: shown(SETTINGS))
        self.preview_shows_what_the_page_does()
        self.import_and_restart(program)

    def test_a_hostile_page_file_imports_without_a_connection(self):
        # GTK's file chooser hands the first key typed into it to a focus widget it has not realized yet: a
        # critical inside GTK's own key handling (the key then goes on to the dialog and works), so this start
        # lets criticals through.
        program = self.start(config(pages=[]), criticals_fatal=False)
        path = os.path.join(self.folder, "notes.kesp")
        with open(path, "w") as f:
            f.write(self.bundle)
        desk.choose_from_tray_menu("Settings")
        wait_until("the settings window", lambda: shown(SETTINGS))
        click(SETTINGS, "Import", "push button")
        # The file chooser: a typed "/" opens its location field; the rest of the path follows it.
        chooser = wait_until("the file chooser", lambda: desk.window_titled("Import Pages"))
        wait_until("the file chooser to have the focus", lambda: desk.active_window() == chooser["id"])
        xdotool("key", "slash")
        wait_until("the location field", lambda: find(window_frame("Import Pages"),
                                                      lambda n: text_of(n) == "/") is not None)
        xdotool("type", "--delay", "15", path[1:])
        wait_until("the path typed", lambda: find(window_frame("Import Pages"),
                                                  lambda n: (text_of(n) or "").startswith(path)) is not None)
        xdotool("key", "Return")
        self.preview_shows_what_the_page_does()
        self.import_and_restart(program)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--server", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
