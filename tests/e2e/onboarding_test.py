#!/usr/bin/env python3
"""A first start, as a user goes through it: the onboarding window is worked with the keyboard alone (Tab,
Return), two roles are chosen and setup finished; config.json then holds the suggested pages with their page
hotkeys, and the main hotkey works at once, on the first of those pages.

    onboarding_test.py --program build/kestrova
"""
import argparse
import json
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
import harness as desk  # noqa: E402
from harness import input_focus, shown, wait_until, xdotool  # noqa: E402

ARGS = None
LONG_LOOK = 1.0  # seconds: past the X server's auto-repeat delay, as in the overlay suite

FRONTEND_THEN_BACKEND = ["git", "javascript", "typescript", "react", "css", "html", "vscode", "npm", "markdown",
                         "figma", "sql", "linux-cli", "python", "docker", "ssh", "kubernetes", "http-status"]


def clipboard():
    out = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, text=True, timeout=5)
    return out.stdout if out.returncode == 0 else None


def keys(*names):
    for name in names:
        xdotool("key", "--clearmodifiers", name)


class OnboardingTest(unittest.TestCase):
    def setUp(self):
        self.program = desk.Program(ARGS.program, None)
        self.addCleanup(self.program.stop)
        self.program.wait_ready()
        self.path = self.program.home + "/.config/kestrova/config.json"

    def tearDown(self):
        subprocess.run(["xdotool", "keyup", "ctrl", "space"], check=False)

    def saved(self):
        try:
            with open(self.path) as f:
                return json.load(f)
        except (FileNotFoundError, json.JSONDecodeError):
            return None

    def test_two_roles_give_their_pages_with_page_hotkeys_and_the_hotkey_works_at_once(self):
        window = wait_until("the onboarding window", lambda: shown("Welcome to Kestrova"))
        wait_until("the onboarding window to have the focus", lambda: desk.active_window() == window["id"])
        # The window manager names the active window before the X server gives it the keyboard.
        wait_until("the keyboard on the onboarding window", lambda: input_focus() == window["id"])
        wait_until("the onboarding page to read the configuration",
                   lambda: "call from onboarding: get_config" in self.program.output())

        # Roles step: it opens with the keyboard on the first role card; the cards come first in the tab order,
        # then "Skip" and "Next".
        # The web view takes the first key that reaches the window for its own focus-in; a lone Shift is that key.
        keys("shift")
        keys("Return")  # Frontend Developer
        keys("Tab", "Return")  # Backend Developer
        keys(*["Tab"] * 20, "Return")  # past the other 18 cards and "Skip", to "Next"
        # Configure step: it opens with the keyboard on the finishing button.
        keys("Return")

        cfg = wait_until("the first configuration", lambda: (c := self.saved()) and c.get("onboarding_completed") and c)
        wait_until("the onboarding window to hide", lambda: not shown("Welcome to Kestrova"))
        # Done for good: the window goes, and its page with it.
        wait_until("the onboarding window to go", lambda: desk.window_titled("Welcome to Kestrova") is None)
        self.assertEqual(cfg["added_library_pages"], FRONTEND_THEN_BACKEND)
        self.assertEqual(cfg["personas_selected"], ["frontend", "backend"])
        self.assertEqual([p["id"].rsplit("-", 1)[1] for p in cfg["pages"]], [str(i) for i in range(17)])
        self.assertEqual([p["name"] for p in cfg["pages"]][:3], ["Git Essentials", "JavaScript", "TypeScript"])
        self.assertEqual(cfg["page_hotkeys"], {p["id"]: "Ctrl+Shift+%d" % (i + 1) for i, p in enumerate(cfg["pages"][:9])})
        self.assertEqual(cfg["hotkey"], "Ctrl+Space")

        # No restart: holding the hotkey shows the overlay on the first page, whose first cell is "git status".
        plain = desk.PlainWindow()
        self.addCleanup(plain.stop)
        xdotool("keydown", "ctrl+space")
        overlay = wait_until("the overlay", lambda: shown("Kestrova"))
        wait_until("the overlay to have the focus", lambda: desk.active_window() == overlay["id"])
        time.sleep(LONG_LOOK)
        xdotool("key", "a")
        wait_until("the first snippet of the first page on the clipboard", lambda: clipboard() == "git status")
        xdotool("keyup", "space", "ctrl")
        wait_until("the overlay to hide", lambda: not shown("Kestrova"))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
