#!/usr/bin/env python3
"""Shows the overlay from the tray icon (a left click) and with the hotkey, over a focused plain window, and
counts the shows after which the window manager names the overlay the active window and keeps it so.

    tray_focus.py <program>     (inside scripts/desktop-session; KESTROVA_BENCH_RUNS shows of each, default 10)
"""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../tests/desktop"))
import program_test as pt  # noqa: E402  the desktop tests' helpers: windows, the tray icon, waits

RUNS = int(os.environ.get("KESTROVA_BENCH_RUNS", "10"))
# How long the overlay must stay the active window once it is: KWin took it back within 0.3 s.
KEPT = 1.0


def pointer():
    location = pt.xdotool("getmouselocation", "--shell")
    return {key: int(value) for key, value in (line.split("=") for line in location.splitlines())}


def pointer_location():
    at = pointer()
    return (at["X"], at["Y"])


def window_under_pointer():
    return pointer()["WINDOW"]


def tray_windows(icon_id):
    """The tray icon's window and every window that holds it, up to the root window."""
    chain = {icon_id}
    window = icon_id
    while True:
        parent = re.search(r"Parent window id: (0x[0-9a-f]+)", pt.run("xwininfo", "-children", "-id", str(window)))
        window = int(parent.group(1), 16)
        if window == 0:
            return chain
        chain.add(window)


def point_at_tray():
    """Moves the pointer onto the tray icon and waits until it is over the tray (KWin keeps a window over the
    top-left corner, where the session's tray is, that takes the first click after the pointer comes there)."""
    icon = pt.tray_icon()
    at = (icon["at"][0] + icon["size"][0] // 2, icon["at"][1] + icon["size"][1] // 2)
    # Without --sync, which waits for a motion and so for ever when the pointer is there already: the position
    # is waited for instead.
    pt.xdotool("mousemove", str(at[0]), str(at[1]))
    pt.wait_until("the pointer at the tray icon", lambda: pointer_location() == at, deadline=3)
    tray = tray_windows(icon["id"])
    try:
        pt.wait_until("the pointer over the tray", lambda: window_under_pointer() in tray, deadline=3)
    except AssertionError:
        # Another window manager may name some window of its own there: the click goes anyway.
        print("(the pointer is over window %#x, not the tray's)" % window_under_pointer(), flush=True)


def became_and_stayed_active(overlay):
    try:
        pt.wait_until("the overlay to be active", lambda: pt.active_window() == overlay, deadline=3)
    except AssertionError:
        return False
    end = time.monotonic() + KEPT
    while time.monotonic() < end:
        if pt.active_window() != overlay:
            return False
        time.sleep(0.02)
    return True


def main():
    plain = pt.PlainWindow()
    program = pt.Program(sys.argv[1], pt.config())
    counts = {"tray click": 0, "hotkey": 0}
    try:
        program.wait_ready()
        pt.wait_until("the overlay drawn ahead", lambda: "drawn ahead of the first show" in program.output(), 60)
        for run in range(RUNS):
            for way in counts:
                subprocess.run(["xdotool", "windowactivate", str(plain.id)], check=False)
                pt.wait_until("the plain window to have the focus", lambda: pt.active_window() == plain.id)
                if way == "tray click":
                    point_at_tray()
                    pt.xdotool("click", "1")
                else:
                    pt.xdotool("keydown", "ctrl+space")
                overlay = pt.wait_until("the overlay", lambda: pt.shown("Kestrova"))["id"]
                active = became_and_stayed_active(overlay)
                counts[way] += active
                print("%-10s show %2d: %s" % (way, run + 1, "active" if active else
                                              "not active (active window %s)" % pt.active_window()), flush=True)
                if way == "tray click":
                    pt.xdotool("keydown", "ctrl+space", "keyup", "space", "ctrl")
                else:
                    program.release_hotkey()
                pt.wait_until("the overlay to hide", lambda: not pt.shown("Kestrova"))
        for way, n in counts.items():
            print("%s: overlay active in %d of %d shows" % (way, n, RUNS))
    finally:
        program.stop()
        plain.stop()


if __name__ == "__main__":
    main()
