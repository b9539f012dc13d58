#!/usr/bin/python3
"""Links in a snippet never take a window over: a middle click, a Ctrl+click and a plain click on Markdown links
to our own pages (/onboarding.html, /settings.html) and to the schemes the pages blank, in a pinned overlay,
load no document in any window (the debug output's "page loaded" lines), and the overlay still closes and hides
on the release afterwards. The links are found through AT-SPI.

    links_test.py --program build/kestrova
"""
import argparse
import sys
import unittest

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

import harness  # noqa: E402
from accessible import find, named, showing, window_frame  # noqa: E402
from harness import Program, PlainWindow, active_window, config, shown, snippet, wait_until, xdotool  # noqa: E402

ARGS = None
LINKS = (("setup", "/onboarding.html"), ("settings", "/settings.html"), ("script", "javascript:alert(1)"),
         ("data", "data:text/html,hi"), ("local", "file:///etc/passwd"), ("ours", "kestrova://import/x"))
WAYS = (("middle click", ("click", "2")), ("Ctrl+click", ("keydown", "ctrl", "click", "1", "keyup", "ctrl")),
        ("plain click", ("click", "1")))


class LinksTest(unittest.TestCase):
    def test_no_click_on_a_link_loads_a_document_and_the_overlay_still_hides(self):
        plain = PlainWindow()
        self.addCleanup(plain.stop)
        links = " ".join("[%s](%s)" % link for link in LINKS)
        page = {"id": "p1", "name": "Page", "cell_budget": 6, "snippets": [dict(snippet(1, links), col_span=3)]}
        program = Program(ARGS.program, config(pages=[page]), accessible=True)
        self.addCleanup(program.stop)
        self.addCleanup(xdotool, "keyup", "ctrl", "space")
        program.wait_ready()
        loads = program.output().count("page loaded: ")

        wait_until("the overlay page to have its pages", lambda: "set_live_enabled" in program.calls())
        # Pinned with its key, the overlay stays up after the release.
        xdotool("keydown", "ctrl+space")
        overlay = wait_until("the overlay", lambda: shown("Kestrova"))
        xdotool("key", "p")
        wait_until("the overlay pinned", lambda: "set_pinned" in program.calls())
        program.release_hotkey()
        wait_until("the overlay to have the focus", lambda: active_window() == overlay["id"])
        for name, _ in LINKS:
            def placed():
                node = find(window_frame("Kestrova"), named(name))
                box = node.get_extents(Atspi.CoordType.SCREEN) if showing(node) else None
                return box if box is not None and box.width > 0 else None
            box = wait_until("the link %r" % name, placed)
            for way, keys in WAYS:
                with self.subTest(link=name, way=way):
                    xdotool("mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2), *keys)
                    self.assertTrue(shown("Kestrova"))
        # The next press closes the pinned overlay; a hold shows it again and its release hides it: the window
        # still holds the overlay's page, which answers the release.
        xdotool("key", "ctrl+space")
        wait_until("the pinned overlay to close", lambda: not shown("Kestrova"))
        wait_until("the plain window to have the focus again", lambda: active_window() == plain.id)
        xdotool("keydown", "ctrl+space")
        wait_until("the overlay again", lambda: shown("Kestrova"))
        program.release_hotkey()
        wait_until("the overlay to hide on the release", lambda: not shown("Kestrova"))
        self.assertEqual(program.output().count("page loaded: "), loads, program.output())
        program.assert_running()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    ARGS, rest = parser.parse_known_args()
    harness.ARGS = ARGS
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
