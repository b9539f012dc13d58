#!/usr/bin/env python3
"""The overlay's main job in the real program, as a user does it: a plain window has the focus, the hotkey is
held, a hint letter typed, the hotkey released; xclip reads what landed on the clipboard.

    overlay_test.py --program build/kestrova
"""
import argparse
import base64
import json
import os
import subprocess
import sys
import struct
import time
import unittest
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
import harness as desk  # noqa: E402  (the harness: program, windows, waits)
from harness import config, input_focus, shown, wait_until, xdotool  # noqa: E402

ARGS = None
LONG_LOOK = 1.0  # seconds: past the X server's auto-repeat delay (660 ms by default)
OVERLAY_PAGE = "kestrova-app://localhost/index.html"


def snippet(sid, name, content, col, content_type="text"):
    return {"id": sid, "name": name, "content": content, "description": "", "content_type": content_type,
            "col": col, "row": 0, "col_span": 1, "row_span": 1}


def red_png(size, padding=0):
    """A PNG of one red square, as an image snippet holds it; `padding` bytes of a private chunk, which
    decoders skip, make it as long as a photograph's."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\x00" + b"\xff\x00\x00" * size for _ in range(size))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)) +
            (chunk(b"prVt", bytes(i % 251 for i in range(padding))) if padding else b"") +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


# Long enough to reach the page by its address on the pages' scheme rather than inside the configuration.
RED_SQUARE = "data:image/png;base64," + base64.b64encode(red_png(40, padding=64 * 1024)).decode()

# Hint letters go to the cells in the page's order: "A", "D", "F", ...
PAGE = {"id": "page-1", "name": "Everyday", "cell_budget": 6, "snippets": [
    # Drawn with "text" in bold: copied as drawn, without the asterisks, and as HTML beside.
    snippet("snp-text", "Greeting", "first **text**", 0),
    snippet("snp-fill", "Letter", "Hello {{name}}, hello {{name}}!", 1),
    # Says so if the command got a variable the program set for itself, or lost one the user had set.
    snippet("snp-cmd", "Hi", '[ -n "${WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR+set}" ] || lost=", the user\'s setting lost";'
                             ' echo "hi${GDK_GL+, GDK_GL=$GDK_GL}$lost"', 2, "command"),
    dict(snippet("snp-pic", "Red square", RED_SQUARE, 0, "image"), row=1),
    dict(snippet("snp-link", "Docs", "https://docs.example.invalid/", 1, "link"), row=1),
]}


def link_handler(home):
    """Makes the user's default program for web links one that writes down the environment it was started with."""
    script = home + "/link-handler"
    with open(script, "w") as f:
        f.write("#!/bin/sh\nenv -0 > '%s/link-handler.env.part' && mv '%s/link-handler.env.part' '%s/link-handler.env'\n"
                % (home, home, home))
    os.chmod(script, 0o755)
    os.makedirs(home + "/.local/share/applications", exist_ok=True)
    with open(home + "/.local/share/applications/link-handler.desktop", "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Link handler\nExec=%s %%u\n"
                "MimeType=x-scheme-handler/https;\n" % script)
    os.makedirs(home + "/.config", exist_ok=True)
    with open(home + "/.config/mimeapps.list", "w") as f:
        f.write("[Default Applications]\nx-scheme-handler/https=link-handler.desktop\n")


def clipboard(target=None):
    out = subprocess.run(["xclip", "-o", "-selection", "clipboard"] + (["-t", target] if target else []),
                         capture_output=True, text=True, timeout=5)
    return out.stdout if out.returncode == 0 else None


def red_pixels(png):
    """How many pure red pixels a PNG holds (Debian's own Python has GdkPixbuf)."""
    count = ("import sys, gi; gi.require_version('GdkPixbuf', '2.0'); from gi.repository import GdkPixbuf;"
             "l = GdkPixbuf.PixbufLoader(); l.write(sys.stdin.buffer.read()); l.close(); p = l.get_pixbuf();"
             "n = p.get_n_channels(); b = p.get_pixels();"
             "print(sum(1 for i in range(0, len(b) - 2, n) if b[i:i + 3] == b'\\xff\\x00\\x00'))")
    return int(subprocess.run(["/usr/bin/python3", "-c", count], input=png, capture_output=True, check=True).stdout)


def wait_drawn(program):
    """Until the overlay's page has drawn its cells once: the first show's letters are typed to them."""
    wait_until("the overlay's page drawn", lambda: "drawn ahead of the first show: " + OVERLAY_PAGE in program.output(),
               deadline=30)


def wait_shown_with_the_keyboard():
    """The overlay on screen, named active by the window manager and holding the X server's keyboard focus."""
    overlay = wait_until("the overlay", lambda: shown("Kestrova"))
    wait_until("the overlay to have the focus",
               lambda: desk.active_window() == overlay["id"] and input_focus() == overlay["id"])
    return overlay


def usage_lines(program):
    try:
        with open(program.home + "/.config/kestrova/usage.jsonl") as f:
            return [json.loads(line) for line in f]
    except FileNotFoundError:
        return []


class OverlayTest(unittest.TestCase):
    def setUp(self):
        self.cleanups = []
        self.plain = desk.PlainWindow()
        self.cleanups.append(self.plain.stop)
        # The program sets GDK_GL for itself; the user has set one of the variables it would set.
        self.program = desk.Program(ARGS.program, config(pages=[PAGE]), prepare=link_handler,
                                    env={"GDK_GL": None, "WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR": "1"})
        self.cleanups.append(self.program.stop)
        self.program.wait_ready()
        wait_drawn(self.program)

    def tearDown(self):
        subprocess.run(["xdotool", "keyup", "ctrl", "space"], check=False)
        for stop in reversed(self.cleanups):
            stop()

    def hold_hotkey(self):
        """Holds the hotkey and, as a user does, looks for the cell a moment before typing its letter: longer
        than the keyboard's repeat delay, so the held hotkey is repeating when the letter comes. (A letter typed
        together with the press is the desktop suite's case.)"""
        xdotool("keydown", "ctrl+space")
        overlay = wait_shown_with_the_keyboard()
        time.sleep(LONG_LOOK)
        return overlay

    def release_hotkey(self):
        self.program.release_hotkey()

    def uses(self, count):
        """The usage log once it holds count uses: a use is written after its copy lands."""
        def logged():
            lines = usage_lines(self.program)
            return lines if len(lines) >= count else None
        return wait_until("%d uses in the log" % count, logged)

    def assert_hidden_with_the_focus_back(self):
        wait_until("the overlay to hide", lambda: not shown("Kestrova"))
        wait_until("the plain window to have the focus again", lambda: desk.active_window() == self.plain.id)

    def test_a_hint_letter_copies_the_text_and_the_release_gives_the_focus_back(self):
        self.hold_hotkey()
        xdotool("key", "a")  # typed with Ctrl still held
        wait_until("the snippet on the clipboard", lambda: clipboard() == "first text")
        self.assertEqual(clipboard("text/html"), '<meta charset="utf-8"><p>first <strong>text</strong></p>')
        self.release_hotkey()
        self.assert_hidden_with_the_focus_back()
        uses = self.uses(1)
        self.assertEqual([(u["page_id"], u["snippet_id"], u["type"]) for u in uses], [("page-1", "snp-text", "use")])

    def test_the_screenshot_key_puts_the_grid_as_drawn_on_the_clipboard_pictures_included(self):
        self.hold_hotkey()
        xdotool("key", "s")
        wait_until("a picture on the clipboard", lambda: "image/png" in (clipboard("TARGETS") or ""))
        png = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", "image/png"], capture_output=True,
                             timeout=5).stdout
        # The image snippet's square, at its own size but for its rounded corners: served to the page by the core.
        self.assertGreaterEqual(red_pixels(png), 32 * 32)
        self.assertIn("picture served: /picture/0-3/", self.program.output())
        self.release_hotkey()
        self.assert_hidden_with_the_focus_back()

    def test_placeholders_are_filled_in_a_dialog_that_keeps_the_overlay_up(self):
        self.hold_hotkey()
        xdotool("key", "d")
        wait_until("the dialog to pin the overlay", lambda: "set_pinned" in self.program.calls())
        self.release_hotkey()
        # The dialog holds the pin: the release leaves the overlay up, and what is typed goes into its field.
        wait_shown_with_the_keyboard()
        xdotool("type", "--delay", "20", "World")
        xdotool("key", "Return")
        wait_until("the filled text on the clipboard", lambda: clipboard() == "Hello World, hello World!")
        self.assert_hidden_with_the_focus_back()

    def test_a_hotkey_tap_dismisses_the_dialog_and_the_next_show_copies_at_the_first_letter(self):
        self.hold_hotkey()
        xdotool("key", "d")
        wait_until("the dialog to pin the overlay", lambda: "set_pinned" in self.program.calls())
        self.release_hotkey()
        # The dialog is up and holds the pin; as a user does, it is looked at a moment before a tap on the
        # pinned overlay closes it, dialog and all.
        wait_shown_with_the_keyboard()
        time.sleep(LONG_LOOK)
        xdotool("key", "ctrl+space")
        self.assert_hidden_with_the_focus_back()
        self.hold_hotkey()
        xdotool("key", "a")
        wait_until("the snippet on the clipboard", lambda: clipboard() == "first text")
        # Escape is not the dialog's any more: the overlay stays up while the hotkey is held.
        xdotool("key", "Escape")
        xdotool("key", "f")
        wait_until("the command's output on the clipboard", lambda: clipboard() == "hi")
        self.assertTrue(shown("Kestrova"))
        self.release_hotkey()
        self.assert_hidden_with_the_focus_back()
        self.assertEqual([u["snippet_id"] for u in self.uses(2)], ["snp-text", "snp-cmd"])

    def test_a_command_snippet_puts_its_output_on_the_clipboard(self):
        self.hold_hotkey()
        xdotool("key", "f")
        wait_until("the command's output on the clipboard", lambda: (clipboard() or "").startswith("hi"))
        # The command ran in the user's environment, not the program's.
        self.assertEqual(clipboard(), "hi")
        self.release_hotkey()
        self.assert_hidden_with_the_focus_back()
        self.assertEqual([u["snippet_id"] for u in self.uses(1)], ["snp-cmd"])

    def test_a_link_opens_in_the_default_program_with_the_users_environment(self):
        self.hold_hotkey()
        xdotool("key", "h")
        started = self.program.home + "/link-handler.env"
        wait_until("the link's program to start", lambda: os.path.exists(started))
        self.release_hotkey()
        self.assert_hidden_with_the_focus_back()
        with open(started, "rb") as f:
            environment = dict(entry.split(b"=", 1) for entry in f.read().split(b"\0") if b"=" in entry)
        self.assertIsNone(environment.get(b"GDK_GL"))
        self.assertEqual(environment.get(b"WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR"), b"1")


def tooltips():
    """Our tooltip windows on screen: small top-level windows of the program beside its own windows."""
    return [w for w in desk.windows() if w["class"].startswith('"kestrova') and w["name"] != "Kestrova"
            and w["depth"] <= 5 and w["size"][0] < 800 and desk.viewable(w["id"])]


def described(sid, name, description, col):
    cell = snippet(sid, name, "content of " + name, col)
    cell["description"] = description
    return cell


class TooltipTest(unittest.TestCase):
    # Page One's middle cell lies where page Two has no cell.
    PAGES = [{"id": "page-1", "name": "One", "cell_budget": 3, "snippets": [
                 described("snp-l", "Left", "left", 0), described("snp-m", "Middle", "the first page's tooltip", 1),
                 described("snp-r", "Right", "right", 2)]},
             {"id": "page-2", "name": "Two", "cell_budget": 6, "snippets": [described("snp-o", "Other", "other", 0)]}]

    def setUp(self):
        self.plain = desk.PlainWindow()
        self.program = desk.Program(ARGS.program, config(pages=self.PAGES, page_hotkeys={"page-2": "Ctrl+Shift+2"}))
        self.program.wait_ready()
        wait_drawn(self.program)

    def tearDown(self):
        subprocess.run(["xdotool", "keyup", "ctrl", "shift", "space", "2"], check=False)
        self.program.stop()
        self.plain.stop()

    def show_tooltip_by_hand(self):
        """Moves the pointer a pixel now and then (not more often than GTK's hover delay) until the cell under it
        shows its tooltip."""
        nudged = [0.0]

        def hovered():
            if tooltips():
                return True
            if time.monotonic() - nudged[0] > 1.0:
                xdotool("mousemove_relative", "--", "1", "0")
                nudged[0] = time.monotonic()
            return False
        wait_until("the middle cell's tooltip", hovered)

    def assert_no_tooltip_for_a_while(self):
        # Nothing to wait for: a tooltip would come within GTK's hover delay (500 ms).
        end = time.monotonic() + 3 * LONG_LOOK
        while time.monotonic() < end:
            self.assertEqual(tooltips(), [])
            time.sleep(0.05)

    def test_a_tooltip_waits_for_the_pointer_to_move_and_goes_with_what_a_key_takes_away(self):
        # The pointer rests where the middle cell appears.
        xdotool("mousemove", str(desk.SCREEN[0] // 2), str(desk.SCREEN[1] // 4))
        xdotool("keydown", "ctrl+space")
        wait_until("the overlay", lambda: shown("Kestrova"))
        self.assert_no_tooltip_for_a_while()
        self.show_tooltip_by_hand()
        # The page picker takes the grid's place: the cell's tooltip goes with it.
        xdotool("key", "Tab")
        wait_until("the tooltip to go", lambda: tooltips() == [])
        xdotool("keyup", "space", "ctrl")

    def test_no_tooltip_of_the_last_page_is_left_under_a_still_pointer(self):
        xdotool("mousemove", str(desk.SCREEN[0] // 2), str(desk.SCREEN[1] // 4))
        xdotool("keydown", "ctrl+space")
        wait_until("the overlay", lambda: shown("Kestrova"))
        # The hidden overlay stays mapped, so a show brings the page no crossing event.
        self.show_tooltip_by_hand()
        xdotool("keyup", "space", "ctrl")
        wait_until("the overlay to hide", lambda: not shown("Kestrova"))
        # The hide takes the tooltip down with it; what the next show must not do is bring it back.
        wait_until("the tooltip to go with the overlay", lambda: tooltips() == [])
        xdotool("keydown", "ctrl+shift+2")
        wait_until("the overlay", lambda: shown("Kestrova"))
        self.assert_no_tooltip_for_a_while()
        xdotool("keyup", "2", "shift", "ctrl")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
