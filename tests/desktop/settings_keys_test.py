#!/usr/bin/env python3
"""The settings window at the keyboard, in the real program: a hotkey another X client grabs while the program
runs is refused when saved in the Hotkey tab, which says why, and the stored hotkey keeps working; a hotkey is
recorded by pressing it (Super as the engine reports it too) and then fires, and "s" typed into the key list
picks S; each dialog
(import preview, delete, export) keeps Tab inside it and closes on Escape. Controls are found by their
accessible names (AT-SPI) and worked with xdotool's pointer and keys.

    settings_keys_test.py --program build/kestrova --grab-key <grab helper>
"""
import argparse
import json
import os
import subprocess
import sys
import unittest

import gi

import harness as desk
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import settings_test as atspi  # noqa: E402  (our windows through AT-SPI)
from harness import SNIPPET_PAGE, Grabber, config, shown, wait_until, xdotool  # noqa: E402
from deep_link_test import BUNDLE_LINK  # noqa: E402

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

ARGS = None
SETTINGS = "Kestrova Settings"
CONTROL, MOD1 = 4, 8  # X's masks for Ctrl and Alt


def stored(program):
    with open(program.home + "/.config/kestrova/config.json") as f:
        return json.load(f)


def stored_hotkey(program):
    return stored(program)["hotkey"]


def dialog_named(name):
    dialog = atspi.find(atspi.window_frame(SETTINGS), atspi.named(name, "dialog"))
    return dialog if atspi.showing(dialog) else None


def is_focused(node):
    return node.get_state_set().contains(Atspi.StateType.FOCUSED)


def focused():
    """The focused control of the settings window (the innermost focused accessible: the document around it
    is focused too), and where it is, which tells two controls apart."""
    node = atspi.find(atspi.window_frame(SETTINGS), is_focused)
    while node is not None:
        inner = next((c for c in (node.get_child_at_index(i) for i in range(node.get_child_count()))
                      if c is not None and atspi.find(c, is_focused) is not None), None)
        if inner is None:
            break
        node = atspi.find(inner, is_focused)
    if node is None:
        return None, None
    box = node.get_extents(Atspi.CoordType.SCREEN)
    return node, (node.get_role_name(), node.get_name(), box.x, box.y, box.width, box.height)


def focus_in(dialog_name):
    """Whether the focused control of the settings window lies inside the named dialog."""
    node, _ = focused()
    while node is not None:
        if node.get_role_name() == "dialog":
            return node.get_name() == dialog_name
        node = node.get_parent()
    return False


def tab_to(name, most=4):
    """Moves the focus on with Tab until it is on the control of that name."""
    for _ in range(most):
        _, before = focused()
        xdotool("key", "Tab")
        wait_until("the focus to move on", lambda: focused()[1] != before)
        if focused()[0].get_name() == name:
            return
    raise AssertionError("Tab did not reach %r" % name)


class SettingsKeysTest(unittest.TestCase):
    def start(self, cfg=None):
        program = desk.Program(ARGS.program, cfg or config(), accessible=True)
        self.addCleanup(program.stop)
        program.wait_ready()
        return program

    def tearDown(self):
        subprocess.run(["xdotool", "keyup", "ctrl", "alt", "space", "j", "k"], check=False)

    def test_a_hotkey_another_client_grabbed_while_running_is_refused_at_save_and_the_stored_one_works(self):
        program = self.start()
        grabber = Grabber("k", CONTROL | MOD1)
        self.addCleanup(grabber.stop)
        self.assertEqual(grabber.answer, "grabbed")
        atspi.open_settings(SETTINGS)
        atspi.click(SETTINGS, "Hotkey", "page tab")
        # Ctrl is ticked for the stored Ctrl+Space; Alt and K make the combination the other client holds.
        atspi.click(SETTINGS, "Alt", "check box")
        tab_to("Main Key")  # past Super
        xdotool("key", "k")
        atspi.click(SETTINGS, "Save Hotkey", "push button")
        said = "Ctrl+Alt+K is not working: The hotkey Ctrl+Alt+K is already taken by another program. " \
               "Ctrl+Space stays the hotkey."
        wait_until("the tab to say why", lambda: atspi.find(atspi.window_frame(SETTINGS), atspi.named(said)))
        self.assertIn("kestrova: The hotkey Ctrl+Alt+K is already taken by another program", program.output())
        self.assertEqual(stored_hotkey(program), "Ctrl+Space")
        atspi.control(SETTINGS, "Ctrl+Space")  # still named as the current hotkey
        # The stored hotkey still shows the overlay, and its release hides it.
        xdotool("keydown", "ctrl+space")
        wait_until("the overlay on the stored hotkey", lambda: shown("Kestrova"))
        program.release_hotkey()
        wait_until("the overlay to hide", lambda: not shown("Kestrova"))
        program.assert_running()

    def test_s_typed_into_the_key_list_picks_s_and_a_hotkey_is_recorded_by_pressing_it(self):
        program = self.start(config(hotkey="Ctrl+T"))
        atspi.open_settings(SETTINGS)
        atspi.click(SETTINGS, "Hotkey", "page tab")
        # From "T" on, the engine's own type-ahead took the next entry that starts with "s": "Space" or the
        # list's placeholder, never "S".
        atspi.click(SETTINGS, "Alt", "check box")
        tab_to("Main Key")
        xdotool("key", "s")
        atspi.click(SETTINGS, "Save Hotkey", "push button")
        wait_until("Ctrl+Alt+S stored", lambda: stored_hotkey(program) == "Ctrl+Alt+S")

        # A recorded hotkey is stored and then registers and fires; Super, which the engine reports by its own
        # key alone, is recorded as Super.
        for keys, stored in (("ctrl+alt+j", "Ctrl+Alt+J"), ("super+k", "Super+K")):
            atspi.click(SETTINGS, "Record Main Hotkey", "toggle button")
            atspi.control(SETTINGS, "Escape cancels")
            xdotool("key", keys)
            wait_until(f"{stored} recorded and stored", lambda: stored_hotkey(program) == stored)
            xdotool("keydown", keys)
            wait_until(f"the overlay on {stored}", lambda: shown("Kestrova"))
            xdotool("keyup", *reversed(keys.split("+")))
            wait_until("the overlay to hide", lambda: not shown("Kestrova"))
        program.assert_running()

    def test_each_dialog_keeps_tab_inside_and_closes_on_escape(self):
        program = self.start(config(pages=[dict(SNIPPET_PAGE, name="Work"), dict(SNIPPET_PAGE, id="p2", name="Home")]))
        atspi.open_settings(SETTINGS)

        def delete_dialog():
            _, row = atspi.control(SETTINGS, "2")  # the second row's number: its menu is the row's
            x, y = atspi.centre(row)
            xdotool("mousemove", str(x), str(y), "click", "3")
            atspi.click(SETTINGS, "Delete", "menu item")

        def import_preview():
            # A second start with a link hands it to the running program, whose settings window previews it.
            subprocess.run([ARGS.program, BUNDLE_LINK], env=program.env, check=True, timeout=60)

        dialogs = (("Export", lambda: atspi.click(SETTINGS, "Export", "push button")),
                   ("Delete Home?", delete_dialog),
                   ("Import Pages", import_preview))
        for name, open_it in dialogs:
            with self.subTest(dialog=name):
                atspi.click(SETTINGS, "Pages", "page tab")
                open_it()
                wait_until("the dialog %r" % name, lambda: dialog_named(name), deadline=60)
                wait_until("the focus in the dialog", lambda: focus_in(name))
                # Round the dialog's controls and past them, both ways: the focus never reaches the page behind.
                for key in ("Tab",) * 8 + ("shift+Tab",) * 8:
                    _, before = focused()
                    xdotool("key", key)
                    wait_until("the focus to move on %s" % key, lambda: focused()[1] != before)
                    self.assertTrue(focus_in(name), "%s took the focus out of the dialog %r" % (key, name))
                xdotool("key", "Escape")
                wait_until("the dialog %r to close" % name, lambda: dialog_named(name) is None)
        self.assertEqual(len(stored(program)["pages"]), 2)
        program.assert_running()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--grab-key", required=True)
    ARGS, rest = parser.parse_known_args()
    desk.ARGS = ARGS
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
