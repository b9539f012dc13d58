#!/usr/bin/env python3
"""A start comes up whatever stands where config.json should be: with a folder or a named pipe in its place the
program starts from the default configuration (the onboarding window), says why, and the tray shows the
overlay. A file that is no configuration and a link that leads nowhere are named at start, and the user's
bytes stay on disk. A config.json its user may not read, with the program run as a user who is not root: named
on the terminal and in the window, no setup offered, never written over, and read whole once mended.

    odd_files_test.py --program build/kestrova
"""
import argparse
import json
import os
import re
import subprocess
import sys
import unittest

import harness as desk
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import settings_test as atspi  # noqa: E402  (our windows through AT-SPI)
from harness import click_tray, shown, wait_until

ARGS = None


def texts_below(node, depth=0):
    """The texts an accessible and those under it show, in order."""
    if node is None or depth > 30:
        return []
    own = atspi.text_of(node)
    found = [own] if own else []
    for i in range(node.get_child_count()):
        found += texts_below(node.get_child_at_index(i), depth + 1)
    return found


def folder(path):
    os.makedirs(path + "/inside")


def fifo(path):
    os.mkfifo(path, 0o600)


class OddFilesTest(unittest.TestCase):
    def start_with(self, make):
        def prepare(home):
            os.makedirs(home + "/.config/kestrova")
            make(home + "/.config/kestrova/config.json")

        program = desk.Program(ARGS.program, None, prepare=prepare)
        self.addCleanup(program.stop)
        return program

    def test_a_start_with_a_folder_or_a_named_pipe_as_config_json_shows_the_overlay(self):
        for name, make, why in (("folder", folder, "Is a directory"), ("named pipe", fifo, "it is a named pipe")):
            with self.subTest(name):
                program = self.start_with(make)
                try:
                    program.wait_ready()
                    self.assertRegex(program.output(),
                                     r"cannot read \S*/config\.json \(%s.*\): starting from the default" % why)
                    wait_until("the onboarding window", lambda: shown("Welcome to Kestrova"))
                    click_tray(1)
                    wait_until("the overlay", lambda: shown("Kestrova"))
                    program.assert_running()
                finally:
                    # The next start must be a first instance of its own.
                    program.stop()

    def test_a_broken_file_and_a_dangling_link_are_named_at_start(self):
        broken = b'{\n  "hotkey": "Ctrl+Space",\n  "pages": [{"id": "p", "col": "1"}\n}'

        def write_broken(path):
            with open(path, "wb") as f:
                f.write(broken)

        def dangling(path):
            os.symlink(os.path.dirname(path) + "/dotfiles/kestrova.json", path)

        for name, make, said in (
                ("broken", write_broken,
                 r"cannot read \S*/config\.json as a configuration \(.*at line 4 column 1\).*"
                 r"a copy is kept as \S*/config\.json\.broken\.1"),
                ("dangling link", dangling,
                 r"config\.json is a link to \S*/dotfiles/kestrova\.json, which does not exist")):
            with self.subTest(name):
                program = self.start_with(make)
                try:
                    program.wait_ready()
                    self.assertRegex(program.output(), said)
                    folder = program.home + "/.config/kestrova/"
                    if make is write_broken:
                        # The first save may replace config.json; the copy is what the user had.
                        with open(folder + "config.json.broken.1", "rb") as f:
                            self.assertEqual(f.read(), broken)
                    else:
                        self.assertTrue(os.path.islink(folder + "config.json"))
                    program.assert_running()
                finally:
                    program.stop()

    def test_the_onboarding_window_says_why_config_json_was_not_read(self):
        broken = b'{\n  "hotkey": "Ctrl+Space",\n  "pages": [\n}'

        def prepare(home):
            os.makedirs(home + "/.config/kestrova")
            with open(home + "/.config/kestrova/config.json", "wb") as f:
                f.write(broken)

        program = desk.Program(ARGS.program, None, accessible=True, prepare=prepare)
        self.addCleanup(program.stop)
        program.wait_ready()
        wait_until("the onboarding window", lambda: shown("Welcome to Kestrova"))

        def notice_text():
            node = atspi.find(atspi.window_frame("Welcome to Kestrova"), atspi.named("Configuration file"))
            return node is not None and " ".join(texts_below(node))

        said = wait_until("the notice in the onboarding window", notice_text)
        self.assertIn("could not be read as a configuration", said)
        self.assertRegex(said, r"line 4 column 1")
        self.assertIn("config.json.broken.1", said)
        program.assert_running()

    def test_a_start_removes_what_a_killed_save_of_an_earlier_run_left(self):
        ended = subprocess.Popen(["true"])
        ended.wait()
        left = ".config.json.kestrova-%d-a1b2c3d4.tmp" % ended.pid  # its writer is gone

        def prepare(home):
            os.makedirs(home + "/.config/kestrova")
            with open(home + "/.config/kestrova/config.json", "w") as f:
                json.dump(desk.config(), f)
            with open(home + "/.config/kestrova/" + left, "w") as f:
                f.write("half a configuration")

        program = desk.Program(ARGS.program, None, prepare=prepare)
        self.addCleanup(program.stop)
        program.wait_ready()
        wait_until("the stale temporary file to go",
                   lambda: not os.path.exists(program.home + "/.config/kestrova/" + left))
        self.assertTrue(os.path.isfile(program.home + "/.config/kestrova/config.json"))
        program.assert_running()


MINE = desk.config(pages=[dict(desk.SNIPPET_PAGE, id="p1", name="Deploys"),
                          dict(desk.SNIPPET_PAGE, id="p2", name="Queries")],
                   page_hotkeys={"p1": "Ctrl+Shift+1", "p2": "Ctrl+Shift+2"})


def identity(path):
    """What a write over the file or a rename onto it would change."""
    st = os.stat(path)
    return (st.st_ino, st.st_size, st.st_mtime_ns, st.st_mode, st.st_uid)


class UnreadableFileTest(unittest.TestCase):
    """The user's config.json that the program's user may not read, the program run as a user who is not root
    (root reads any file): mode 000, and a file of root's after a start under sudo."""

    def check_kept_until_mended(self, owner, mend, said_fix):
        mine = json.dumps(MINE).encode()
        folder = "/.config/kestrova/"

        def prepare(home):
            path = home + folder + "config.json"
            with open(path, "wb") as f:
                f.write(mine)
            if owner == "the user":
                os.chown(path, *desk.plain_user())
                os.chmod(path, 0)
            else:
                os.chmod(path, 0o600)  # root's, as a start under sudo leaves it

        program = desk.Program(ARGS.program, None, accessible=True, prepare=prepare, plain=True)
        self.addCleanup(program.stop)
        path = program.home + folder + "config.json"
        before = identity(path)
        program.wait_ready()
        fix = said_fix % path
        self.assertRegex(program.output(), re.escape("cannot read %s (Permission denied" % path) +
                         r"[^:]*" + re.escape(": starting from the default configuration; it is not replaced until "
                                              "it can be read (run: %s)" % fix))

        # The window says so, and offers no setup as on a first install.
        wait_until("the onboarding window", lambda: shown("Welcome to Kestrova"))
        said = " ".join(wait_until("the notice", lambda: program.accessible_texts("Welcome to Kestrova",
                                                                                  "Configuration file")))
        self.assertIn("Kestrova cannot read " + path, said)
        self.assertIn("Permission denied", said)
        self.assertIn("To mend it, run %s and restart Kestrova" % fix, said)
        wait_until("no setup offered",
                   lambda: "Pick your roles" not in " ".join(program.accessible_texts("Welcome to Kestrova") or []))

        # The tray's overlay and Quit, with its last writes, leave the file as it was.
        click_tray(1)
        wait_until("the overlay", lambda: shown("Kestrova"))
        desk.xdotool("key", "Escape")
        wait_until("the overlay to hide", lambda: not shown("Kestrova"))
        desk.choose_from_tray_menu("Quit")
        wait_until("the program to end", lambda: program.process.poll() is not None)
        self.assertEqual(identity(path), before)
        self.assertEqual(sorted(os.listdir(program.home + folder)), ["config.json"])
        program.stop(keep_home=True)

        mend(path, fix)
        with open(path, "rb") as f:
            self.assertEqual(f.read(), mine)
        again = desk.Program(ARGS.program, None, accessible=True, plain=True, home=program.home)
        self.addCleanup(again.stop)
        again.wait_ready()
        self.assertNotIn("cannot read", again.output())
        self.assertIsNone(shown("Welcome to Kestrova"))
        # Each page's own hotkey shows it, named in the overlay.
        for digit, name in (("1", "Deploys"), ("2", "Queries")):
            desk.xdotool("keydown", "ctrl+shift+" + digit)
            wait_until("the overlay", lambda: shown("Kestrova"))
            wait_until(name + " in the overlay", lambda: name in (again.accessible_texts("Kestrova") or []))
            desk.xdotool("keyup", digit, "shift", "ctrl")
            wait_until("the overlay to hide", lambda: not shown("Kestrova"))
        again.assert_running()

    def test_a_file_of_mode_000_is_kept_until_its_user_mends_it(self):
        def chmod_as_the_user(path, fix):
            subprocess.run(desk.Program.run_as() + ["sh", "-c", fix], check=True)
        self.check_kept_until_mended("the user", chmod_as_the_user, "chmod u+rw '%s'")

    @unittest.skipUnless(os.geteuid() == 0, "a file of root's is made as root")
    def test_a_file_of_roots_is_kept_until_it_is_given_to_the_user(self):
        # sudo chown $USER, as the notice says, done by the root the tests run as.
        self.check_kept_until_mended("root", lambda path, fix: os.chown(path, *desk.plain_user()),
                                     "sudo chown $USER '%s'")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
