#!/usr/bin/python3
"""The settings window in the real program, as a user works it: open it from the tray, add a page, draw a text
snippet on its grid, type its name and content; config.json then holds them, and the page's own hotkey
(Ctrl+Shift+1) shows that page with the snippet in the overlay. Controls are found by their accessible names
(AT-SPI) and worked with xdotool's pointer and keys.

    settings_test.py --program build/kestrova
"""
import argparse
import json
import os
import subprocess
import sys
import unittest

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
import harness as desk  # noqa: E402  (the harness: program, windows, waits)
from harness import config, shown, wait_until, xdotool  # noqa: E402
# The AT-SPI helpers; the other settings suites reach them through this module too.
from accessible import find, named, showing, text_of, window_frame  # noqa: E402,F401

ARGS = None


def control(title, name, role=None):
    """A control of a window by its accessible name, once it is on screen and laid out."""
    def look():
        node = find(window_frame(title), named(name, role))
        if node is None or not showing(node):
            return None
        box = node.get_extents(Atspi.CoordType.SCREEN)
        return (node, box) if box.width > 0 and box.height > 0 else None
    try:
        return wait_until("%r in %r" % (name, title), look)
    except AssertionError:
        print(outline(window_frame(title)), file=sys.stderr)
        raise


def outline(node, depth=0):
    """The window's accessible tree as text, for the failure report."""
    if node is None or depth > 40:
        return ""
    try:
        line = "%s%s %r %r\n" % ("  " * depth, node.get_role_name(), node.get_name(), text_of(node))
        return line + "".join(outline(node.get_child_at_index(i), depth + 1) for i in range(node.get_child_count()))
    except gi.repository.GLib.Error:
        return ""


def centre(box, fx=0.5, fy=0.5):
    return int(box.x + box.width * fx), int(box.y + box.height * fy)


def click(title, name, role=None):
    _, box = control(title, name, role)
    x, y = centre(box)
    xdotool("mousemove", str(x), str(y), "click", "1")


def type_into(title, name, text):
    """Types into a field and waits until the page holds the text: keys reach the web view in their own time."""
    node, _ = control(title, name)
    xdotool("type", "--delay", "15", text)
    wait_until("%r in the field %r" % (text, name), lambda: text_of(node) == text)


def open_settings(title):
    """Opens the settings window from the tray menu; gives it once the window manager has placed it."""
    desk.choose_from_tray_menu("Settings")
    window = wait_until("the settings window", lambda: shown(title))
    # The window manager places the window after mapping it; the controls' places hold once it stays put.
    last = [None]

    def placed():
        now = desk.geometry(window["id"])
        same, last[0] = now == last[0], now
        return same
    wait_until("the settings window to be placed", placed)
    return window


def stored_config(program):
    try:
        with open(program.home + "/.config/kestrova/config.json") as f:
            return json.load(f)
    except (FileNotFoundError, json.JSONDecodeError):
        return None


class SettingsTest(unittest.TestCase):
    def setUp(self):
        self.program = desk.Program(ARGS.program, config(pages=[]), accessible=True)
        self.addCleanup(self.program.stop)
        self.program.wait_ready()

    def tearDown(self):
        subprocess.run(["xdotool", "keyup", "ctrl", "shift", "1"], check=False)

    def test_a_page_and_a_text_snippet_made_in_settings_reach_the_overlay(self):
        settings = "Kestrova Settings"
        open_settings(settings)

        click(settings, "+ Add Page", "push button")
        page_id = wait_until("the new page in config.json",
                             lambda: next((p["id"] for p in (stored_config(self.program) or {}).get("pages", [])), None))
        self.assertEqual(stored_config(self.program)["page_hotkeys"], {page_id: "Ctrl+Shift+1"})

        click(settings, "+ Add Snippet", "push button")
        type_into(settings, "Name", "Greeting")  # the new form's name field takes the focus
        click(settings, "Content")
        type_into(settings, "Content", "Hello from the settings window")
        click(settings, "Place on Grid", "push button")
        control(settings, "Back to form", "push button")  # the grid takes a rectangle now

        # Draw over the first two cells of the top row (the 6 x 4 grid of a new page).
        _, grid = control(settings, "Snippet grid")
        start = centre(grid, 0.5 / 6, 0.5 / 4)
        end = centre(grid, 1.5 / 6, 0.5 / 4)
        xdotool("mousemove", str(start[0]), str(start[1]), "mousedown", "1")
        xdotool("mousemove", str((start[0] + end[0]) // 2), str(start[1]))
        xdotool("mousemove", str(end[0]), str(end[1]), "mouseup", "1")

        def saved_snippet():
            pages = (stored_config(self.program) or {}).get("pages", [])
            return pages[0]["snippets"][0] if pages and pages[0]["snippets"] else None
        snippet = wait_until("the snippet in config.json", saved_snippet)
        self.assertEqual({k: snippet[k] for k in ("name", "content", "content_type", "col", "row", "col_span", "row_span")},
                         {"name": "Greeting", "content": "Hello from the settings window", "content_type": "text",
                          "col": 0, "row": 0, "col_span": 2, "row_span": 1})

        # The page's own hotkey shows that page, with the snippet, in the overlay.
        xdotool("keydown", "ctrl+shift+1")
        wait_until("the overlay", lambda: shown("Kestrova"))
        control("Kestrova", "New Page", "heading")
        control("Kestrova", "Hello from the settings window")
        xdotool("keyup", "1", "shift", "ctrl")
        wait_until("the overlay to hide", lambda: not shown("Kestrova"))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
