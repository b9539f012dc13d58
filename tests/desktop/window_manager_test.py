#!/usr/bin/env python3
"""The overlay's hide, pinned close and first show under the session's window manager (KESTROVA_WM): a hidden
overlay leaves the screen as it was and takes no key, and the first show is above every window and the tray.

    window_manager_test.py --program build/kestrova
KESTROVA_WM_ROUNDS sets how many hides and closes each test makes (default 5).
"""
import argparse
import ctypes
import os
import subprocess
import sys
import time
import unittest

from harness import (SCREEN, SNIPPET_PAGE, PlainWindow, Program, active_window, config, geometry, run, screen,
                     settled_screen, shown, wait_until, xdotool)

ARGS = None
ROUNDS = int(os.environ.get("KESTROVA_WM_ROUNDS", "5"))
# The compositor's copy of a window, read through Xlib (see drawn_share).
XLIB = ctypes.cdll.LoadLibrary("libX11.so.6")
XCOMPOSITE = ctypes.cdll.LoadLibrary("libXcomposite.so.1")
XLIB.XOpenDisplay.restype = ctypes.c_void_p
XLIB.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
XLIB.XInternAtom.restype = ctypes.c_ulong
XLIB.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
XLIB.XGetSelectionOwner.restype = ctypes.c_ulong
XLIB.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                            ctypes.POINTER(ctypes.c_uint)]
XLIB.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                           ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
XLIB.XGetImage.restype = ctypes.c_void_p
XLIB.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
XLIB.XGetPixel.restype = ctypes.c_ulong
XLIB.XDestroyImage.argtypes = [ctypes.c_void_p]
XLIB.XFreePixmap.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
XCOMPOSITE.XCompositeNameWindowPixmap.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
XCOMPOSITE.XCompositeNameWindowPixmap.restype = ctypes.c_ulong
XLIB.XFree.argtypes = [ctypes.c_void_p]
DISPLAY = XLIB.XOpenDisplay(None)
# A window gone meanwhile (BadWindow, BadMatch) is no reason to end the test run; its figure is then 0.
IGNORE_X_ERRORS = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda display, error: 0)
XLIB.XSetErrorHandler(IGNORE_X_ERRORS)


def stacking():
    """The window manager's clients, bottom to top."""
    out = run("xprop", "-root", "_NET_CLIENT_LIST_STACKING")
    return [int(w, 16) for w in out.split("#", 1)[1].replace(",", " ").split()] if "#" in out else []


def outside(box):
    """The screen's pixels outside a box (x, y, width, height): the window manager draws the plain window's
    frame and shadow a little differently as the focus comes and goes."""
    grab = screen()
    pixel = len(grab) // (SCREEN[0] * SCREEN[1])
    x, y, width, height = box
    rows = []
    for row in range(SCREEN[1]):
        line = grab[row * SCREEN[0] * pixel:(row + 1) * SCREEN[0] * pixel]
        rows.append(line[:max(x, 0) * pixel] + line[(x + width) * pixel:] if y <= row < y + height else line)
    return b"".join(rows)


def rows_inside(box):
    """The screen's rows of pixels inside a box (x, y, width, height)."""
    grab = screen()
    pixel = len(grab) // (SCREEN[0] * SCREEN[1])
    x, y, width, height = box
    return [grab[(row * SCREEN[0] + x) * pixel:(row * SCREEN[0] + x + width) * pixel] for row in range(y, y + height)]


def net_wm_state(window):
    return run("xprop", "-id", str(window), "_NET_WM_STATE")


def composited():
    return XLIB.XGetSelectionOwner(DISPLAY, XLIB.XInternAtom(DISPLAY, b"_NET_WM_CM_S0", False)) != 0


def drawn_share(window_id):
    """The share of a window's pixels that are not fully transparent in the compositor's copy of it: the
    pixmap of its top-level window (its own, or the window manager's frame around it), sampled on a grid."""
    root, parent, top = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_ulong(window_id)
    children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    while XLIB.XQueryTree(DISPLAY, top, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                          ctypes.byref(count)) and parent.value != root.value:
        XLIB.XFree(children)
        top = ctypes.c_ulong(parent.value)
    XLIB.XFree(children)
    pixmap = XCOMPOSITE.XCompositeNameWindowPixmap(DISPLAY, top)
    width, height = SCREEN
    image = XLIB.XGetImage(DISPLAY, pixmap, 0, 0, width, height, ctypes.c_ulong(0xffffffff), 2)  # ZPixmap
    if not image:
        return 0.0
    samples = [(x, y) for y in range(0, height, 25) for x in range(0, width, 25)]
    drawn = sum(1 for x, y in samples if XLIB.XGetPixel(image, x, y) >> 24)
    XLIB.XDestroyImage(image)
    XLIB.XFreePixmap(DISPLAY, pixmap)
    return drawn / len(samples)


class WindowManagerTest(unittest.TestCase):
    def setUp(self):
        self.cleanups = []
        # The pointer rests in a corner, away from every cell's hover look.
        xdotool("mousemove", str(SCREEN[0] - 1), str(SCREEN[1] - 1))

    def tearDown(self):
        subprocess.run(["xdotool", "keyup", "ctrl", "space"], check=False)
        for stop in reversed(self.cleanups):
            stop()

    def start(self, cfg):
        program = Program(ARGS.program, cfg)
        self.cleanups.append(program.stop)
        program.wait_ready()
        wait_until("the overlay page to have its pages", lambda: "set_live_enabled" in program.calls(), deadline=60)
        return program

    def plain_window(self):
        w = PlainWindow()
        self.cleanups.append(w.stop)
        return w

    def test_a_hide_leaves_the_screen_as_it_was(self):
        plain = self.plain_window()
        # The hidden overlay stays mapped over the whole screen: its top-left pixel, which no window of ours
        # draws, must be as it was before the program started.
        before = wait_until("the desktop to settle", settled_screen)
        corner = before[:len(before) // (SCREEN[0] * SCREEN[1])]
        program = self.start(config(pages=[SNIPPET_PAGE]))
        x, y, width, height = geometry(plain.id)
        # The plain window with its frame and shadow.
        plain_box = (x - 60, y - 60, width + 120, height + 120)
        wait_until("the desktop to settle", settled_screen)
        desktop = outside(plain_box)
        for round in range(ROUNDS):
            with self.subTest(round=round):
                xdotool("keydown", "ctrl+space")
                overlay = wait_until("the overlay", lambda: shown("Kestrova"))
                wait_until("the overlay to have the focus", lambda: active_window() == overlay["id"])
                wait_until("the overlay on screen", lambda: outside(plain_box) != desktop)
                program.release_hotkey()
                wait_until("the overlay to hide", lambda: not shown("Kestrova") and active_window() == plain.id)
                wait_until("the desktop back as it was", lambda: outside(plain_box) == desktop)
                self.assertEqual(screen()[:len(corner)], corner)

    def test_a_pinned_close_gives_the_focus_back_and_the_next_key_goes_there(self):
        plain = self.plain_window()
        program = self.start(config(pages=[SNIPPET_PAGE], pin_enabled=True))
        for round in range(ROUNDS):
            with self.subTest(round=round):
                xdotool("key", "ctrl+space")
                overlay = wait_until("the overlay", lambda: shown("Kestrova"))
                wait_until("the overlay to have the focus", lambda: active_window() == overlay["id"])
                xdotool("key", "ctrl+space")
                wait_until("the pinned overlay to close", lambda: not shown("Kestrova"))
                wait_until("the plain window to have the focus again", lambda: active_window() == plain.id)
                calls = len(program.calls())
                # "a" names the first snippet on the overlay.
                xdotool("key", "a")
                time.sleep(0.3)  # nothing may happen: there is no state to wait for
                self.assertEqual(active_window(), plain.id)
                # The page may still hear the focus leave (it asks whether the tray is shown then), but no key.
                self.assertNotIn("record_snippet_use", program.calls()[calls:])

    @unittest.skipUnless(composited(), "only a compositor keeps a copy of the hidden window")
    def test_a_hidden_overlay_keeps_its_page_in_the_compositors_copy(self):
        # Shown again, the overlay is composited from that copy before the page can draw anything: an empty
        # copy (the window manager's frame exposed over it) would put an empty window on screen first.
        self.plain_window()
        program = self.start(config(pages=[SNIPPET_PAGE]))
        for round in range(ROUNDS):
            with self.subTest(round=round):
                xdotool("keydown", "ctrl+space")
                overlay = wait_until("the overlay", lambda: shown("Kestrova"))
                wait_until("the overlay's page drawn", lambda: drawn_share(overlay["id"]) > 0.9)
                program.release_hotkey()
                wait_until("the overlay to hide", lambda: not shown("Kestrova"))
                self.assertGreater(drawn_share(overlay["id"]), 0.9)

    def test_the_first_show_is_above_every_window_and_the_tray(self):
        plain = self.plain_window()
        self.start(config(pages=[SNIPPET_PAGE]))
        # The plain window is over the parked overlay; the first show paints the overlay where it was too.
        plain_box = geometry(plain.id)
        wait_until("the desktop to settle", settled_screen)
        plain_rows = rows_inside(plain_box)
        xdotool("keydown", "ctrl+space")
        overlay = wait_until("the overlay", lambda: shown("Kestrova"))
        wait_until("the overlay to have the focus", lambda: active_window() == overlay["id"])
        self.assertEqual(stacking()[-1:], [overlay["id"]])
        self.assertIn("_NET_WM_STATE_ABOVE", net_wm_state(overlay["id"]))
        wait_until("the overlay drawn where the plain window was",
                   lambda: all(now != before for now, before in zip(rows_inside(plain_box), plain_rows)))
        # A window that opens meanwhile stays under it.
        later = subprocess.Popen(["xmessage", "-name", "later", "a later window"], stderr=subprocess.DEVNULL)
        self.cleanups.append(lambda: (later.kill(), later.wait()))
        opened = wait_until("the later window", lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--classname", "later"], capture_output=True, text=True).stdout)
        wait_until("the window manager to stack the later window",
                   lambda: int(opened.split()[0]) in stacking())
        self.assertEqual(stacking()[-1:], [overlay["id"]])


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
