#!/usr/bin/env python3
"""A first start, as a user goes through it: the onboarding window is worked with the keyboard alone (Tab,
Return), two roles are chosen and setup finished; config.json then holds the suggested pages with their page
hotkeys, and the main hotkey works at once, on the first of those pages. On a small screen (SmallScreenTest, run
at 1280 x 720) every step's buttons lie on the screen, the last step names the hotkey, and a close before the
end says how to come back. The system Python: the controls are read through AT-SPI.

    onboarding_test.py --program build/kestrova [OnboardingTest | SmallScreenTest]
"""
import argparse
import json
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness as desk  # noqa: E402
from harness import input_focus, shown, wait_until, xdotool  # noqa: E402
from accessible import Atspi, find, text_of, window_frame  # noqa: E402
from settings_test import centre, control  # noqa: E402

ARGS = None
TITLE = "Welcome to Kestrova"
LONG_LOOK = 1.0  # seconds: past the X server's auto-repeat delay, as in the overlay suite

FRONTEND_THEN_BACKEND = ["git", "javascript", "typescript", "react", "css", "html", "vscode", "npm", "markdown",
                         "figma", "sql", "linux-cli", "python", "docker", "ssh", "kubernetes", "http-status"]


def clipboard():
    out = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, text=True, timeout=5)
    return out.stdout if out.returncode == 0 else None


def keys(*names):
    for name in names:
        xdotool("key", "--clearmodifiers", name)


def first_start(test):
    test.program = desk.Program(ARGS.program, None, accessible=True)
    test.addCleanup(test.program.stop)
    test.program.wait_ready()
    test.path = test.program.home + "/.config/kestrova/config.json"


class OnboardingTest(unittest.TestCase):
    def setUp(self):
        first_start(self)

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
        # The last step names the hotkey, with the keyboard on "Done".
        control(TITLE, "Done", "push button")
        keys("Return")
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



def screen_size():
    width, height = xdotool("getdisplaygeometry").split()
    return int(width), int(height)


def placed(title):
    """The window once the window manager has put it where it stays (maximised, on a first start)."""
    window = wait_until("the window %r" % title, lambda: shown(title))
    last = [None]

    def settled():
        now = desk.geometry(window["id"])
        same, last[0] = now == last[0], now
        return same
    wait_until("the window %r to be placed" % title, settled)
    return window


def text_containing(title, words):
    node = find(window_frame(title), lambda n: words in (text_of(n) or ""))
    return text_of(node) if node is not None else None


class SmallScreenTest(unittest.TestCase):
    """Run with KESTROVA_SCREEN=1280x720."""

    def setUp(self):
        first_start(self)

    def assert_on_screen(self, name):
        _, box = control(TITLE, name, "push button")
        width, height = screen_size()
        frame = window_frame(TITLE).get_extents(Atspi.CoordType.SCREEN)
        left, top = max(0, frame.x), max(0, frame.y)
        right, bottom = min(width, frame.x + frame.width), min(height, frame.y + frame.height)
        inside = left <= box.x and top <= box.y and box.x + box.width <= right and box.y + box.height <= bottom
        self.assertTrue(inside, "%r at %s lies outside the window's part of the %dx%d screen (%s)"
                        % (name, (box.x, box.y, box.width, box.height), width, height, (left, top, right, bottom)))
        return box

    def click(self, name):
        xdotool("mousemove", *map(str, centre(self.assert_on_screen(name))), "click", "1")

    def test_every_steps_buttons_are_on_screen_and_the_last_step_names_the_hotkey(self):
        self.assertEqual(screen_size(), (1280, 720), "run with KESTROVA_SCREEN=1280x720")
        placed(TITLE)
        self.assert_on_screen("Skip")
        self.assert_on_screen("Next")
        card = wait_until("a role card", lambda: find(window_frame(TITLE),
                                                      lambda n: "Backend Developer" in (n.get_name() or "")))
        box = card.get_extents(Atspi.CoordType.SCREEN)
        xdotool("mousemove", *map(str, centre(box)), "click", "1")
        wait_until("Next to be enabled", lambda: find(window_frame(TITLE), lambda n: n.get_name() == "Next" and
                                                     n.get_state_set().contains(Atspi.StateType.ENABLED)))
        self.click("Next")
        self.assert_on_screen("Back")
        self.click("Get Started (9 pages)")
        wait_until("the last step", lambda: text_containing(TITLE, "anywhere to show your pages"))
        self.assertIn("Ctrl+Space", text_containing(TITLE, "anywhere to show your pages"))
        self.click("Done")
        wait_until("the onboarding window to hide", lambda: not shown(TITLE))

    def test_a_close_before_the_end_says_how_to_come_back_and_the_tray_brings_it_back(self):
        window = placed(TITLE)
        wait_until("the onboarding window to have the focus", lambda: desk.active_window() == window["id"])
        # Drawn, the page listens for the close: it subscribed as it started.
        control(TITLE, "Skip", "push button")
        xdotool("key", "alt+F4")
        note = wait_until("the word on how to come back", lambda: text_containing(TITLE, "To come back to it"))
        self.assertIn("Settings in Kestrova's tray menu or start Kestrova again", note)
        self.assertTrue(shown(TITLE), "the first close took the window away with its word")
        xdotool("key", "alt+F4")
        wait_until("the onboarding window to hide", lambda: not shown(TITLE))
        desk.choose_from_tray_menu("Settings")
        wait_until("the onboarding back from the tray", lambda: shown(TITLE))
        self.assertFalse(shown("Kestrova Settings"))

if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
