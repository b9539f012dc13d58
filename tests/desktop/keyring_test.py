#!/usr/bin/env python3
"""A locked keyring never freezes the program: the settings window asks whether a key is stored (as the live
editor's form does), the session's GNOME Keyring is locked through the Secret Service, and the question brings
up the unlock prompt, which nobody answers. The overlay must still show on the hotkey, about as fast as before
the lock, while the question waits.

    keyring_test.py --program <kestrova with the keyring test pages> --store-key <kestrova_store_live_key>
"""
import argparse
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import program_test as desk  # noqa: E402
from program_test import shown, wait_until, windows, xdotool  # noqa: E402

ARGS = None
OVERLAY = "Kestrova"  # the overlay window's title, whatever its page
KEY_ID = "live-keyring-test"
ANSWER = "keyring-test settings: has true"


def lock_login_keyring():
    subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.secrets",
                    "--object-path", "/org/freedesktop/secrets", "--method", "org.freedesktop.Secret.Service.Lock",
                    "['/org/freedesktop/secrets/collection/login']"], check=True, capture_output=True)


def unlock_prompt():
    return [w for w in windows() if "gcr-prompter" in w["class"].lower()]


class LockedKeyringTest(unittest.TestCase):
    def setUp(self):
        subprocess.run([ARGS.store_key, KEY_ID, "sk-keyring-test"], check=True)
        self.program = desk.Program(ARGS.program, desk.config())
        self.addCleanup(self.program.stop)
        self.addCleanup(subprocess.run, ["xdotool", "keyup", "ctrl", "space"], check=False)

    def show_and_hide(self):
        """Seconds from the press of the hotkey until the overlay is on screen."""
        pressed = time.monotonic()
        xdotool("keydown", "ctrl+space")
        wait_until("the overlay", lambda: shown(OVERLAY))
        took = time.monotonic() - pressed
        xdotool("keyup", "space", "ctrl")
        wait_until("the overlay to hide", lambda: not shown(OVERLAY))
        return took

    def test_the_overlay_shows_while_an_unlock_prompt_waits(self):
        self.program.wait_ready()
        wait_until("the stored key's answer", lambda: ANSWER in self.program.output())
        usual = self.show_and_hide()

        lock_login_keyring()
        wait_until("the unlock prompt", unlock_prompt)
        answered = self.program.output().count(ANSWER)
        took = self.show_and_hide()
        sys.stderr.write("overlay shown %.2f s after the press unlocked, %.2f s with the prompt open\n" % (usual, took))
        self.assertLess(took, usual + 5.0)
        # The question was still waiting for the prompt all that time.
        self.assertTrue(unlock_prompt())
        self.assertEqual(self.program.output().count(ANSWER), answered)
        self.program.assert_running()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--store-key", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
