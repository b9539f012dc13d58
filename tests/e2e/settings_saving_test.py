#!/usr/bin/python3
"""Nothing typed in the real settings window is lost: a name typed at 80 ms a key with a 10 MB configuration
reaches config.json whole (its pictures byte for byte, though the window names them rather than sending them
again, and the core holds them as their bytes) and the overlay, its pages exported to a file carry every
picture byte for byte, and an edit made just before Quit in the tray menu is written before the program
ends. Controls are found through AT-SPI and worked with xdotool, as in settings_test.py.

    settings_saving_test.py --program build/kestrova
"""
import argparse
import base64
import json
import os
import random
import struct
import sys
import time
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
import harness as desk  # noqa: E402
import settings_test as ui  # noqa: E402
from harness import config, wait_until, xdotool  # noqa: E402

ARGS = None
SETTINGS = "Kestrova Settings"


def noise_png(width, height, seed):
    """A PNG of random pixels: it does not compress, so its size is about width * height * 3."""
    rng = random.Random(seed)
    rows = b"".join(b"\0" + rng.randbytes(width * 3) for _ in range(height))
    chunk = lambda kind, data: struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 1)) + chunk(b"IEND", b"")


def ten_megabytes():
    """A page to rename first, then a page of ten pasted pictures of about 1 MB each."""
    pictures = [{"id": "img-%d" % n, "name": "Picture %d" % n, "description": "", "content_type": "image",
                 "content": "data:image/png;base64," + base64.b64encode(noise_png(512, 512, n)).decode(),
                 "col": n % 4, "row": n // 4, "col_span": 1, "row_span": 1} for n in range(10)]
    pages = [{"id": "p1", "name": "Work", "cell_budget": 24, "snippets": []},
             {"id": "p2", "name": "Pictures", "cell_budget": 12, "snippets": pictures}]
    return config(pages=pages, page_hotkeys={"p1": "Ctrl+Shift+1", "p2": "Ctrl+Shift+2"})


def page_name_field():
    def look():
        node = ui.find(ui.window_frame(SETTINGS), lambda n: n.get_role_name() == "entry"
                       and (n.get_name() or "").startswith("Page Name"))
        return node if ui.showing(node) else None
    return wait_until("the Page Name field", look)


def click_at_end(node):
    box = node.get_extents(ui.Atspi.CoordType.SCREEN)
    x, y = ui.centre(box, 0.95)
    xdotool("mousemove", str(x), str(y), "click", "1")
    xdotool("key", "End")


class SettingsSavingTest(unittest.TestCase):
    def start(self, cfg):
        self.program = desk.Program(ARGS.program, cfg, accessible=True)
        self.addCleanup(self.program.stop)
        self.program.wait_ready()

    def stored_pages(self):
        return [p["name"] for p in (ui.stored_config(self.program) or {}).get("pages", [])]

    def test_a_name_typed_at_80_ms_a_key_with_a_10_mb_configuration_reaches_config_json_whole(self):
        cfg = ten_megabytes()
        self.start(cfg)
        self.assertGreater(os.path.getsize(self.program.home + "/.config/kestrova/config.json"), 10_000_000)
        ui.open_settings(SETTINGS)
        field = page_name_field()
        click_at_end(field)
        xdotool("key", "ctrl+a", "BackSpace")
        name = "Weekly team planning"  # 20 letters
        xdotool("type", "--delay", "80", name)
        wait_until("the whole name in the field", lambda: ui.text_of(field) == name, deadline=30)
        wait_until("the whole name in config.json", lambda: self.stored_pages() == [name, "Pictures"], deadline=30)
        # Nothing came back from an older write meanwhile.
        time.sleep(1)
        self.assertEqual(ui.text_of(field), name)
        self.assertEqual(self.stored_pages(), [name, "Pictures"])
        # The pictures, which the window names instead of sending them again, reach the file as they were.
        self.assertEqual(ui.stored_config(self.program)["pages"][1]["snippets"], cfg["pages"][1]["snippets"])
        # And the overlay, which gets them named too, put its copy back together: it follows the rename.
        wait_until("the new name in the overlay", lambda: ui.find(ui.window_frame("Kestrova"),
                                                                  ui.named(name, "heading")), deadline=30)

    def test_pages_exported_to_a_file_carry_every_picture_as_it_came(self):
        cfg = ten_megabytes()
        self.start(cfg)
        ui.open_settings(SETTINGS)
        ui.click(SETTINGS, "Pages", "page tab")
        ui.click(SETTINGS, "Export", "push button")
        ui.click(SETTINGS, "Export as File", "push button")
        # The system's save dialog, its name field focused: the whole path typed there, then Return.
        def name_field():
            node = ui.find(ui.window_frame("Export Pages"), lambda n: n.get_role_name() == "text"
                           and n.get_state_set().contains(ui.Atspi.StateType.FOCUSED))
            return node if ui.showing(node) else None
        field = wait_until("the save dialog's name field", name_field, deadline=60)
        path = os.path.join(self.program.home, "pictures.kesp")
        xdotool("key", "--delay", "30", "ctrl+a")
        xdotool("type", "--delay", "15", path)
        wait_until("the path in the name field", lambda: ui.text_of(field) == path)
        xdotool("key", "Return")
        wait_until("the exported file", lambda: os.path.exists(path), deadline=60)
        with open(path) as f:
            bundle = json.load(f)
        exported = {s["id"]: s["content"] for page in bundle["pages"] for s in page["snippets"]}
        for picture in cfg["pages"][1]["snippets"]:
            self.assertEqual(exported[picture["id"]], picture["content"], picture["id"])

    def test_an_edit_just_before_quit_in_the_tray_menu_is_written_before_the_program_ends(self):
        self.start(config(pages=[{"id": "p1", "name": "Work", "cell_budget": 24, "snippets": []}],
                          page_hotkeys={"p1": "Ctrl+Shift+1"}))
        ui.open_settings(SETTINGS)
        field = page_name_field()
        click_at_end(field)
        xdotool("key", "x")
        wait_until("the letter in the field", lambda: ui.text_of(field) == "Workx")
        time.sleep(0.1)
        desk.choose_from_tray_menu("Quit")
        self.assertEqual(self.program.process.wait(timeout=desk.DEADLINE), 0)
        self.assertEqual(self.stored_pages(), ["Workx"])
        output = self.program.output()
        self.assertIn("ending: ", output)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
