#!/usr/bin/env python3
"""Deep links under the desktop session: a start with a link, a second start, the hand-off file, xdg-open through
the registered handler (through GIO and in xdg-open's generic mode). What reached the pages is read from the
program's debug output (the digest of each "deep-link-open" payload), what the settings page made of a link from its accessible tree
(AT-SPI). Every wait is for a condition, with a deadline.

    deep_link_test.py --program build/kestrova
"""
import argparse
import ctypes
import hashlib
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

import harness
from accessible import find, named, showing, window_frame
from harness import Program, config, shown, wait_until


HANDOFF = "kestrova-deeplink.txt"
# An import link of a bundle with one page, "Linked Page", as the settings window's share button writes it.
BUNDLE_LINK = ("kestrova://import/N4IgtgpgLghgJjWIBcoBmB7ATmRB9ANwiwGcBLDAOxQEYAaESmSFEAGTMoGsI4ACAAowA5hBAM4EEgGMsZ"
               "AA5QK1ZCHEgYAVygALbK3WyIiXnkSsATAAYLANgC0NC49sAVK1eQevVgHQerAC11eREIPGkMTUooWgYSSgV5aAiomJQrAF8GUNES"
               "FABtUDI4VlyIewAbTh5ShiYWVQ5uXkEw9QSk6HzkAoBdTIGgA")


def arrival(link):
    """What the debug line says of a link's delivery: the digest of its payload (a link is never written out)."""
    return hashlib.blake2b(json.dumps(link).encode(), digest_size=16).hexdigest()


def import_preview(page_name):
    """The settings window's import preview, on screen and listing the page."""
    dialog = find(window_frame("Kestrova Settings"), named("Import Pages", "dialog"))
    return dialog if showing(dialog) and find(dialog, named(page_name)) is not None else None


class LinkProgram(Program):
    """A start with arguments of its own."""

    def __init__(self, binary, cfg, args=(), accessible=False):
        self.binary = binary
        saved = subprocess.Popen
        # The base class starts [binary]; the arguments ride along.
        subprocess.Popen = lambda command, **kw: saved(list(command) + list(args), **kw)
        try:
            super().__init__(binary, cfg, accessible)
        finally:
            subprocess.Popen = saved

    @property
    def handoff(self):
        return os.path.join(self.env["XDG_RUNTIME_DIR"], HANDOFF)

    def opened(self):
        """The digests of the "deep-link-open" payloads sent to the pages, in order (compare with arrival())."""
        return re.findall(r"event deep-link-open: \d+ bytes, digest ([0-9a-f]{32})", self.output())

    def second_start(self, *args):
        return subprocess.run([self.binary, *args], env=self.env, capture_output=True, timeout=30).returncode


class Inotify:
    """Opens and closes of the files in a folder, as inotify reports them."""
    IN_CLOSE_NOWRITE = 0x10

    def __init__(self, folder):
        self.libc = ctypes.CDLL("libc.so.6", use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_NONBLOCK)
        self.libc.inotify_add_watch(self.fd, folder.encode(), self.IN_CLOSE_NOWRITE)
        self.closes = {}

    def poll(self):
        try:
            data = os.read(self.fd, 65536)
        except BlockingIOError:
            return self.closes
        off = 0
        while off < len(data):
            _, mask, _, length = struct.unpack_from("iIII", data, off)
            name = data[off + 16:off + 16 + length].rstrip(b"\0").decode()
            self.closes[name] = self.closes.get(name, 0) + 1
            off += 16 + length
        return self.closes

    def close(self):
        os.close(self.fd)


class DeepLinkTest(unittest.TestCase):
    def setUp(self):
        self.cleanups = []

    def tearDown(self):
        for stop in reversed(self.cleanups):
            stop()

    def start(self, args=(), before=None, accessible=False):
        p = LinkProgram(ARGS.program, config(), args, accessible) if before is None else None
        if p is None:
            # Something must be in place in the runtime folder before the program starts.
            p = LinkProgram.__new__(LinkProgram)
            home_setup = Program.__init__
            saved = subprocess.Popen

            def popen(command, **kw):
                before(kw["env"]["XDG_RUNTIME_DIR"])
                return saved(list(command) + list(args), **kw)
            subprocess.Popen = popen
            try:
                p.binary = ARGS.program
                home_setup(p, ARGS.program, config())
            finally:
                subprocess.Popen = saved
        self.cleanups.append(p.stop)
        return p

    def test_a_first_start_with_a_link_opens_the_settings_window_with_it(self):
        link = "kestrova://import/N4Ig|x y"
        program = self.start(args=[link])
        wait_until("the settings window", lambda: shown("Kestrova Settings"))
        wait_until("the link delivered", lambda: program.opened() == [arrival(link)])
        self.assertFalse(os.path.lexists(program.handoff))
        self.assertNotIn("import/N4Ig", program.output())  # the debug output names no link
        # Read, then blanked where every process of the user can read it.
        with open(f"/proc/{program.process.pid}/cmdline", "rb") as f:
            self.assertNotIn(b"kestrova://", f.read())

    def test_a_first_start_with_an_import_link_shows_its_preview(self):
        program = self.start(args=[BUNDLE_LINK], accessible=True)
        wait_until("the settings window", lambda: shown("Kestrova Settings"))
        wait_until("the link delivered", lambda: program.opened() == [arrival(BUNDLE_LINK)])
        # The link is sent while the settings page may still be loading: the page itself has to get it.
        wait_until("the import preview", lambda: import_preview("Linked Page"), deadline=60)

    def test_a_second_start_with_a_link_comes_by_three_roads_and_is_delivered_once(self):
        program = self.start()
        program.wait_ready()
        link = "kestrova://import/ABC"
        self.assertEqual(program.second_start(link), 0)
        wait_until("the link delivered", lambda: program.opened() == [arrival(link)])
        wait_until("the hand-off file taken", lambda: not os.path.lexists(program.handoff))
        self.assertEqual(program.opened(), [arrival(link)])
        wait_until("the settings window", lambda: shown("Kestrova Settings"))
        # Capitals: only the service's road matches, with the scheme lower-cased; that start deletes the file.
        self.assertEqual(program.second_start("KESTROVA://import/DEF"), 0)
        wait_until("the second arrival", lambda: len(program.opened()) == 2)
        self.assertEqual(program.opened()[1], arrival("kestrova://import/DEF"))
        self.assertFalse(os.path.lexists(program.handoff))

    def test_a_start_without_a_link_removes_a_stale_hand_off_file(self):
        def stale(run_dir):
            with open(os.path.join(run_dir, HANDOFF), "w") as f:
                f.write("kestrova://import/stale")
        program = self.start(before=stale)
        program.wait_ready()
        # The poller works: a link put there now arrives, and the stale one never did.
        with open(program.handoff + ".new", "w") as f:
            f.write("kestrova://import/fresh\n")
        os.rename(program.handoff + ".new", program.handoff)
        wait_until("the fresh link", lambda: program.opened() == [arrival("kestrova://import/fresh")])
        self.assertFalse(os.path.lexists(program.handoff))

    def test_xdg_open_reaches_the_running_program_through_the_registered_handler(self):
        program = self.start()
        program.wait_ready()
        env = {k: program.env[k] for k in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR")}
        wait_until("the handler registered", lambda: os.path.exists(
            env["XDG_DATA_HOME"] + "/applications/com.kestrova.desktop.desktop"))
        # As on a GNOME desktop, where xdg-open hands the link to GIO; and as under a plain window manager, where
        # its generic mode reads the Exec line itself (its first word is the program, quotes and all). BROWSER:
        # were our handler refused, the generic mode would go on to try the web browsers.
        for desktop in ("GNOME", "X-Generic"):
            with self.subTest(desktop=desktop):
                link = "kestrova://import/" + desktop
                opened = subprocess.run(["xdg-open", link], env=dict(os.environ, XDG_CURRENT_DESKTOP=desktop,
                                                                      BROWSER="/bin/false", **env),
                                        capture_output=True, text=True, timeout=30)
                self.assertEqual(opened.returncode, 0, opened.stderr)
                wait_until("the link delivered", lambda: arrival(link) in program.opened())
        wait_until("the settings window", lambda: shown("Kestrova Settings"))

    def test_gio_starts_a_program_whose_path_needs_quoting(self):
        # A blank and a "$" in the path: the Exec line quotes and escapes it, and GIO reads it back.
        folder = tempfile.mkdtemp(prefix="kestrova-apps-")
        self.cleanups.append(lambda: shutil.rmtree(folder, ignore_errors=True))
        binary = os.path.join(folder, "my apps $1", "kestrova")
        os.makedirs(os.path.dirname(binary))
        shutil.copy2(ARGS.program, binary)
        program = LinkProgram(binary, config())
        self.cleanups.append(program.stop)
        program.wait_ready()
        env = {k: program.env[k] for k in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR")}
        entry = env["XDG_DATA_HOME"] + "/applications/com.kestrova.desktop.desktop"
        wait_until("the handler registered", lambda: os.path.exists(entry))
        with open(entry) as f:
            self.assertIn('Exec="%s" %%u\n' % binary.replace("$", "\\\\$"), f.read())
        link = "kestrova://import/quoted"
        opened = subprocess.run(["xdg-open", link], env=dict(os.environ, XDG_CURRENT_DESKTOP="GNOME", **env),
                                capture_output=True, text=True, timeout=30)
        self.assertEqual(opened.returncode, 0, opened.stderr)
        wait_until("the link delivered", lambda: arrival(link) in program.opened())

    def test_a_hand_off_file_of_another_user_is_ignored(self):
        program = self.start()
        program.wait_ready()
        watch = Inotify(program.env["XDG_RUNTIME_DIR"])
        self.cleanups.append(watch.close)
        planted = program.handoff + ".planted"
        with open(planted, "w") as f:
            f.write("kestrova://import/planted")
        os.chown(planted, 65534, 65534)
        os.rename(planted, program.handoff)
        # The poller opens it, looks at its owner and leaves it; it goes on with the next file that lands.
        wait_until("a look at the file", lambda: watch.poll().get(HANDOFF, 0) >= 1)
        self.assertTrue(os.path.exists(program.handoff))
        self.assertEqual(program.opened(), [])
        with open(program.handoff + ".new", "w") as f:
            f.write("kestrova://import/own")
        os.rename(program.handoff + ".new", program.handoff)
        wait_until("the user's own link", lambda: program.opened() == [arrival("kestrova://import/own")])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    ARGS, rest = parser.parse_known_args()
    harness.ARGS = ARGS
    if os.getuid() != 0:
        DeepLinkTest.test_a_hand_off_file_of_another_user_is_ignored = unittest.skip("needs root to chown")(
            DeepLinkTest.test_a_hand_off_file_of_another_user_is_ignored)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
