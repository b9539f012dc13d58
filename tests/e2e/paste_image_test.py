#!/usr/bin/python3
"""A pasted image in the real program: with a PNG on the clipboard (served by xclip, as an image editor or a
screenshot tool would), Ctrl+V in the settings window's snippet form turns the new snippet into an image
snippet holding that picture, and config.json then holds it.

    paste_image_test.py --program build/kestrova
"""
import argparse
import base64
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
import harness as desk  # noqa: E402  (the harness: program, windows, waits)
from harness import config, wait_until, xdotool  # noqa: E402
import settings_test as ui  # noqa: E402  (finding and working controls through AT-SPI)

ARGS = None
WIDTH, HEIGHT = 40, 30


def png(width, height):
    """A small PNG whose every row has colours of its own."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\x00" + b"".join(bytes((x * 6 % 256, y * 8 % 256, 128)) for x in range(width))
                    for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", data[16:24])


class PasteImageTest(unittest.TestCase):
    def setUp(self):
        page = {"id": "p1", "name": "Shots", "cell_budget": 24, "snippets": []}
        self.program = desk.Program(ARGS.program, config(pages=[page], page_hotkeys={"p1": "Ctrl+Shift+1"}),
                                    accessible=True)
        self.addCleanup(self.program.stop)
        self.program.wait_ready()

    def serve(self, data, target):
        """Puts data on the clipboard as xclip serves it, under the one target given."""
        held = tempfile.NamedTemporaryFile(delete=False)
        held.write(data)
        held.close()
        self.addCleanup(os.unlink, held.name)
        # -quiet keeps xclip in the foreground: it serves the clipboard until it is ended here (or another
        # owner takes the clipboard).
        server = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t", target, "-i", held.name],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(server.wait)
        self.addCleanup(server.kill)
        wait_until("%s on the clipboard" % target, lambda: target in subprocess.run(
            ["xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"], capture_output=True, text=True).stdout)

    def test_an_image_pasted_into_the_snippet_form_becomes_an_image_snippet(self):
        settings = "Kestrova Settings"
        ui.open_settings(settings)

        ui.click(settings, "+ Add Snippet", "push button")
        # Text pastes into the field as usual (the new form's name field has the focus)...
        self.serve(b"Screen", "UTF8_STRING")
        node, _ = ui.control(settings, "Name")
        xdotool("key", "ctrl+v")
        wait_until("the pasted text in the name field", lambda: ui.text_of(node) == "Screen")
        xdotool("type", "--delay", "15", "shot")
        wait_until("the typed name", lambda: ui.text_of(node) == "Screenshot")
        self.assertIsNone(ui.find(ui.window_frame(settings), ui.named("Preview")), "a text paste took an image")
        # ... and an image turns the form into an image snippet.
        self.serve(png(WIDTH, HEIGHT), "image/png")
        xdotool("key", "ctrl+v")
        ui.control(settings, "Preview")
        ui.click(settings, "Place on Grid", "push button")
        ui.control(settings, "Back to form", "push button")

        _, grid = ui.control(settings, "Snippet grid")
        start = ui.centre(grid, 0.5 / 6, 0.5 / 4)
        end = ui.centre(grid, 1.5 / 6, 1.5 / 4)
        xdotool("mousemove", str(start[0]), str(start[1]), "mousedown", "1")
        xdotool("mousemove", str((start[0] + end[0]) // 2), str((start[1] + end[1]) // 2))
        xdotool("mousemove", str(end[0]), str(end[1]), "mouseup", "1")

        def saved_snippet():
            pages = (ui.stored_config(self.program) or {}).get("pages", [])
            return pages[0]["snippets"][0] if pages and pages[0]["snippets"] else None
        snippet = wait_until("the snippet in config.json", saved_snippet)
        self.assertEqual((snippet["name"], snippet["content_type"], snippet["col_span"], snippet["row_span"]),
                         ("Screenshot", "image", 2, 2))
        prefix = "data:image/png;base64,"
        self.assertTrue(snippet["content"].startswith(prefix), snippet["content"][:60])
        self.assertEqual(png_size(base64.b64decode(snippet["content"][len(prefix):])), (WIDTH, HEIGHT))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
