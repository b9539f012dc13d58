#!/usr/bin/env python3
"""The program under the desktop session, driven as a user would: xdotool's XTEST keys and clicks, the window
tree read with xwininfo. Every wait is for a condition, with a deadline.

    program_test.py --program build/kestrova --grab-key <grab helper> --test-program <kestrova with the test pages>
"""
import argparse
import os
import re
import shlex
import signal
import subprocess
import threading
import sys
import time
import unittest
from unittest import mock

import harness
from harness import (DEADLINE, SCREEN, SNIPPET_PAGE, Grabber, PlainWindow, Program, active_window,
                     choose_from_tray_menu, click_tray, config, geometry, kill_children, run, screen, settled_screen,
                     shown, snippet, tray_icon, wait_until, window_titled, xdotool)

ARGS = None


def shared_memory_kb(pid):
    """The resident kilobytes of the System V shared memory a process maps (cairo's upload pools)."""
    total, sysv = 0, False
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            fields = line.split()
            if "-" in fields[0] and ":" not in fields[0]:
                sysv = len(fields) > 5 and fields[5].startswith("/SYSV")
            elif sysv and fields[0] == "Rss:":
                total += int(fields[1])
    return total


def keyboard_frozen():
    """Whether the X server holds the keyboard's events for a grab of another client (a grab of ours fails
    with GrabFrozen); a grab that succeeds is let go at once."""
    import ctypes
    x = ctypes.cdll.LoadLibrary("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XDefaultRootWindow.argtypes, x.XDefaultRootWindow.restype = [ctypes.c_void_p], ctypes.c_ulong
    x.XGrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                ctypes.c_ulong]
    x.XUngrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(None)
    status = x.XGrabKeyboard(display, x.XDefaultRootWindow(display), 0, 1, 1, 0)  # GrabModeAsync, CurrentTime
    if status == 0:
        x.XUngrabKeyboard(display, 0)
    x.XCloseDisplay(display)
    return status == 4  # GrabFrozen


class ProgramTest(unittest.TestCase):
    def setUp(self):
        self.cleanups = []

    def tearDown(self):
        subprocess.run(["xdotool", "keyup", "ctrl", "space"], check=False)
        for stop in reversed(self.cleanups):
            stop()

    def start(self, binary, cfg):
        p = Program(binary, cfg)
        self.cleanups.append(p.stop)
        return p

    def plain_window(self):
        w = PlainWindow()
        self.cleanups.append(w.stop)
        return w

    def test_the_hotkey_shows_the_overlay_over_a_plain_window_and_hiding_gives_the_focus_back(self):
        plain = self.plain_window()
        # The overlay page answers "request-hide" with hide_overlay.
        program = self.start(ARGS.program, config())
        program.wait_ready()
        xdotool("keydown", "ctrl+space")
        overlay = wait_until("the overlay", lambda: shown("Kestrova"))
        wait_until("the overlay to have the focus", lambda: active_window() == overlay["id"])
        self.assertEqual(geometry(overlay["id"]), (0, 0) + SCREEN)
        xdotool("keyup", "space", "ctrl")
        wait_until("the overlay to hide", lambda: not shown("Kestrova"))
        wait_until("the plain window to have the focus again", lambda: active_window() == plain.id)

    def test_the_overlay_is_drawn_once_before_its_first_show_without_taking_the_focus(self):
        plain = self.plain_window()
        program = self.start(ARGS.program, config())
        program.wait_ready()
        wait_until("the overlay to be drawn",
                   lambda: "drawn ahead of the first show: kestrova-app://localhost/index.html" in program.output())
        self.assertIsNone(shown("Kestrova"))
        self.assertEqual(active_window(), plain.id)
        # Its shape and focus rules are its own again: the first show takes the focus and covers the screen.
        xdotool("keydown", "ctrl+space")
        overlay = wait_until("the overlay", lambda: shown("Kestrova"))
        wait_until("the overlay to have the focus", lambda: active_window() == overlay["id"])
        self.assertEqual(geometry(overlay["id"]), (0, 0) + SCREEN)
        self.assertIn("No window shape defined", run("xwininfo", "-shape", "-id", str(overlay["id"])))
        xdotool("keyup", "space", "ctrl")
        wait_until("the overlay to hide", lambda: not shown("Kestrova"))

    def test_the_engine_runs_no_memory_watch_of_its_own(self):
        # Its thread would read /proc/meminfo every 5 s (and the web process its whole smaps every 30 s): most of
        # what an idle minute cost. The engine starts it with its first web context, so it would be there now.
        program = self.start(ARGS.program, config())
        program.wait_ready()
        task = "/proc/%d/task" % program.process.pid
        names = []
        for tid in os.listdir(task):
            try:
                with open("%s/%s/comm" % (task, tid)) as f:
                    names.append(f.read().strip())
            except FileNotFoundError:
                pass  # a thread that ended meanwhile
        self.assertTrue(names)
        self.assertNotIn("PressureMonitor", names)

    def test_a_hidden_overlay_takes_no_clicks_nor_the_focus_and_comes_back_complete(self):
        plain = self.plain_window()
        program = self.start(ARGS.program, config(pages=[SNIPPET_PAGE]))
        program.wait_ready()
        wait_until("the overlay page to have its pages", lambda: "set_live_enabled" in program.calls())
        # The pointer rests in a corner at both shows, away from every cell's hover look.
        xdotool("mousemove", "--sync", str(SCREEN[0] - 1), str(SCREEN[1] - 1))
        xdotool("keydown", "ctrl+space")
        overlay = wait_until("the overlay", lambda: shown("Kestrova"))
        wait_until("the overlay to have the focus", lambda: active_window() == overlay["id"])
        # What the first show ends up showing: the screen once it stays the same.
        drawn = wait_until("the overlay to be drawn", settled_screen)
        xdotool("keyup", "space", "ctrl")
        wait_until("the overlay to hide", lambda: not shown("Kestrova") and active_window() == plain.id)
        calls = len(program.calls())
        # Where the hidden window still is, clicks reach the window under it (a corner of the plain window, away
        # from its button).
        x, y, _, _ = geometry(plain.id)
        xdotool("mousemove", "--sync", str(x + 4), str(y + 4))
        under = re.search(r"WINDOW=(\d+)", subprocess.run(["xdotool", "getmouse", "--shell"], capture_output=True,
                                                          text=True).stdout)  # none over the bare root
        self.assertNotEqual(int(under.group(1)) if under else None, overlay["id"])
        xdotool("click", "1")
        xdotool("key", "a")
        time.sleep(0.3)  # nothing may happen: there is no state to wait for
        self.assertEqual(active_window(), plain.id)
        self.assertEqual(len(program.calls()), calls, program.calls()[calls:])
        # Its frame went to the X server through cairo's shared-memory pool, which keeps the frame's pages; a
        # while after the hide they are let go, and the frame still comes back whole.
        frame_kb = SCREEN[0] * SCREEN[1] * 4 // 1024
        self.assertGreaterEqual(shared_memory_kb(program.process.pid), frame_kb)
        wait_until("the upload pool to go", lambda: shared_memory_kb(program.process.pid) < frame_kb, deadline=60)
        xdotool("mousemove", "--sync", str(SCREEN[0] - 1), str(SCREEN[1] - 1))
        # The program does not count it visible: the next press remembers the plain window and gives it the
        # focus back, and the overlay comes back as it was.
        xdotool("keydown", "ctrl+space")
        overlay = wait_until("the overlay", lambda: shown("Kestrova"))
        wait_until("the overlay to have the focus", lambda: active_window() == overlay["id"])
        wait_until("the overlay to come back complete", lambda: screen() == drawn)
        xdotool("keyup", "space", "ctrl")
        wait_until("the overlay to hide", lambda: not shown("Kestrova") and active_window() == plain.id)
        # Between shows it keeps that frame past the engine's ten seconds only while the engine takes the
        # parked window for the active one: an engine that listens to the window otherwise would not be told.
        self.assertIn("frame kept while the window is not active", program.output())

    def test_libcurl_is_opened_only_for_a_request(self):
        # With it come OpenSSL, GnuTLS, libssh2 and LDAP: megabytes that a program asked for no live value or
        # update never uses.
        program = self.start(ARGS.program, config())
        program.wait_ready()
        wait_until("the overlay to be drawn",
                   lambda: "drawn ahead of the first show: kestrova-app://localhost/index.html" in program.output())
        with open("/proc/%d/maps" % program.process.pid) as f:
            self.assertEqual(sorted({line.split()[-1] for line in f if "libcurl" in line}), [])

    def test_pages_whose_web_process_died_are_loaded_again(self):
        plain = self.plain_window()
        program = self.start(ARGS.program, config())
        program.wait_ready()
        pages = ("index.html", "settings.html")
        # A finished onboarding is never shown again: its page is not made; the settings page is made when its
        # window first opens.
        self.assertEqual(program.page_loads("onboarding.html"), 0)
        self.assertEqual(program.page_loads("settings.html"), 0)
        choose_from_tray_menu("Settings")
        wait_until("the settings page", lambda: program.page_loads("settings.html") == 1)
        loads = [program.page_loads(page) for page in pages]
        web = subprocess.run(["pgrep", "-P", str(program.process.pid), "-f", "WebKitWebProcess"],
                             capture_output=True, text=True).stdout.split()
        self.assertTrue(web)
        for pid in web:
            subprocess.run(["kill", "-9", pid], check=False)
        wait_until("the pages to load again",
                   lambda: all(program.page_loads(page) > n for page, n in zip(pages, loads)))
        self.assertIn("web process crashed", program.output())
        settings = wait_until("the settings window", lambda: shown("Kestrova Settings"))
        wait_until("the settings window to have the focus", lambda: active_window() == settings["id"])
        xdotool("key", "alt+F4")
        wait_until("the plain window to have the focus", lambda: active_window() == plain.id)
        # The overlay works as before.
        xdotool("keydown", "ctrl+space")
        overlay = wait_until("the overlay", lambda: shown("Kestrova"))
        wait_until("the overlay to have the focus", lambda: active_window() == overlay["id"])
        xdotool("keyup", "space", "ctrl")
        wait_until("the overlay to hide", lambda: not shown("Kestrova"))
        wait_until("the plain window to have the focus again", lambda: active_window() == plain.id)

    def test_no_count_of_web_process_kills_leaves_an_overlay_that_does_not_hide(self):
        plain = self.plain_window()
        program = self.start(ARGS.program, config())
        program.wait_ready()

        def kill_web_process():
            crashed = program.output().count("web process crashed")
            web = subprocess.run(["pgrep", "-P", str(program.process.pid), "-f", "WebKitWebProcess"],
                                 capture_output=True, text=True).stdout.split()
            self.assertTrue(web)
            for pid in web:
                subprocess.run(["kill", "-9", pid], check=False)
            wait_until("the crash to be seen", lambda: program.output().count("web process crashed") > crashed)

        loads = program.page_loads("index.html")
        for kill in range(1, 8):
            if kill > 1:
                # Past five crashes in a short time the page loads again only later: the next kill waits for it.
                wait_until("the overlay page to load again", lambda: program.page_loads("index.html") > loads,
                           deadline=max(DEADLINE, 45))
            loads = program.page_loads("index.html")
            kill_web_process()
            if kill < 6:
                continue
            with self.subTest(kill=kill):
                xdotool("keydown", "ctrl+space")
                wait_until("the overlay", lambda: shown("Kestrova"))
                xdotool("keyup", "space", "ctrl")
                wait_until("the overlay to hide", lambda: not shown("Kestrova"))
                wait_until("the plain window to have the focus again", lambda: active_window() == plain.id)
        self.assertIn("loading it again in", program.output())
        program.assert_running()

    def test_every_show_maps_the_overlay_at_the_screens_size(self):
        # Mapped at another size and made full-screen only then, the page is laid out and drawn twice per show.
        self.plain_window()
        program = self.start(ARGS.program, config())
        program.wait_ready()
        overlay = wait_until("the overlay window", lambda: window_titled("Kestrova"))
        xev = subprocess.Popen(["stdbuf", "-oL", "xev", "-id", hex(overlay["id"]), "-event", "structure", "-event", "property"],
                               stdout=subprocess.PIPE, text=True)
        self.cleanups.append(lambda: (xev.kill(), xev.wait(), xev.stdout.close()))
        lines = []
        threading.Thread(target=lambda: lines.extend(xev.stdout), daemon=True).start()
        # A property of our own, set until xev reports it: from then on it hears the window's changes (and
        # once more at the end: all it heard before has been read).
        def mark(value):
            heard = sum("KESTROVA_TEST" in line for line in list(lines))
            wait_until("xev to hear " + value, lambda: run("xprop", "-id", str(overlay["id"]), "-f", "KESTROVA_TEST",
                                                           "8s", "-set", "KESTROVA_TEST", value) is not None
                       and sum("KESTROVA_TEST" in line for line in list(lines)) > heard)
        mark("before")
        for _ in range(2):
            xdotool("keydown", "ctrl+space")
            wait_until("the overlay", lambda: shown("Kestrova"))
            xdotool("keyup", "space", "ctrl")
            wait_until("the overlay to hide", lambda: not shown("Kestrova"))
        mark("after")
        events = "".join(list(lines))
        sizes = {(int(w), int(h)) for w, h in re.findall(r"ConfigureNotify event.*?width (\d+), height (\d+)", events, re.S)}
        self.assertLessEqual(sizes, {SCREEN}, events)

    def test_a_tap_of_the_hotkey_shows_the_overlay_and_hides_it_again(self):
        plain = self.plain_window()
        program = self.start(ARGS.program, config())
        # The first tap comes as soon as the pages have loaded, before the overlay page has subscribed to the
        # core's events; the second once it runs.
        program.wait_ready()
        for n, tap in enumerate(("at start", "later"), start=1):
            with self.subTest(tap=tap):
                # One xdotool run: the release comes 20 ms after the press.
                xdotool("keydown", "ctrl+space", "sleep", "0.02", "keyup", "space", "ctrl")
                # The tap can be over before the window is even shown: on a busy machine "hidden" alone may be
                # read before the show, so the page's hide is waited for too.
                wait_until("the overlay to hide", lambda: program.calls().count("hide_overlay") >= n
                           and not shown("Kestrova") and active_window() == plain.id)
                program.assert_running()
                # The page answers the release with its own hide.
                wait_until("the page's hide", lambda: program.calls().count("hide_overlay") == n)

    def test_a_press_as_soon_as_the_tray_icon_is_there_shows_the_overlay_once_drawn(self):
        # The icon comes before the pages: a press then finds the overlay's window without its page (or with
        # its page still loading). Nothing of the window is on screen until its page has drawn (an empty
        # full-screen window is black), a held key keeps it up, and the page takes the release once it runs.
        presses = (("held", ("keydown", "ctrl+space")),
                   ("tapped", ("keydown", "ctrl+space", "sleep", "0.02", "keyup", "space", "ctrl")))
        for way, press in presses:
            with self.subTest(way=way):
                plain = PlainWindow()
                program = Program(ARGS.program, config())
                try:
                    wait_until("the tray icon to dock", tray_icon)
                    xdotool(*press)
                    wait_until("the overlay shown", lambda: "window main shown" in program.output())
                    if way == "held":
                        def seen():
                            # The window first, then the line the program writes before it shows the window.
                            w = shown("Kestrova")
                            if w is not None:
                                self.assertIn("window main shown, its page drawn", program.output(),
                                              "the overlay was on screen before its page had drawn")
                            return w
                        overlay = wait_until("the overlay", seen, deadline=60)
                        wait_until("the pages to load", lambda: "all pages loaded" in program.output(), deadline=60)
                        # Held, it stays up while its page comes, and has the focus.
                        wait_until("the overlay to have the focus", lambda: active_window() == overlay["id"])
                        self.assertIsNotNone(shown("Kestrova"))
                        program.release_hotkey()
                    wait_until("the overlay page to hide it", lambda: program.calls().count("hide_overlay") == 1,
                               deadline=60)
                    wait_until("the overlay to hide", lambda: not shown("Kestrova") and active_window() == plain.id)
                    program.assert_running()
                finally:
                    subprocess.run(["xdotool", "keyup", "ctrl", "space"], check=False)
                    program.stop()
                    plain.stop()

    def test_a_hint_letter_typed_at_once_uses_its_snippet(self):
        self.plain_window()
        program = self.start(ARGS.program, config(pages=[SNIPPET_PAGE]))
        program.wait_ready()
        # The page has its configuration once it turns the live values on.
        wait_until("the overlay page to have its pages", lambda: "set_live_enabled" in program.calls())
        icon = tray_icon()
        at = (str(icon["at"][0] + icon["size"][0] // 2), str(icon["at"][1] + icon["size"][1] // 2))
        # The letter follows the press in the same xdotool run, long before the window manager focuses the
        # overlay; "A" is the first cell's hint.
        ways = (("the hotkey held", ("keydown", "ctrl+space", "key", "a"), ("keyup", "space", "ctrl")),
                ("a tray click", ("mousemove", *at, "click", "1", "key", "a"), ("key", "Escape")))
        for n, (way, act, done) in enumerate(ways, start=1):
            with self.subTest(way=way):
                xdotool(*act)
                # The page records a use once its copy has resolved.
                wait_until("the snippet used", lambda: program.calls().count("record_snippet_use") == n)
                xdotool(*done)
                if way == "the hotkey held":
                    wait_until("the overlay to hide", lambda: not shown("Kestrova"))

    def test_a_key_typed_while_the_tray_icon_is_pressed_reaches_the_overlay(self):
        self.plain_window()
        program = self.start(ARGS.program, config(pages=[SNIPPET_PAGE]))
        program.wait_ready()
        wait_until("the overlay page to have its pages", lambda: "set_live_enabled" in program.calls())
        wait_until("the press to hold the keys", lambda: "the tray icon's left press holds the keys" in program.output())
        icon = tray_icon()
        xdotool("mousemove", str(icon["at"][0] + icon["size"][0] // 2), str(icon["at"][1] + icon["size"][1] // 2))
        # Stopped, the program reads the press only after the key: the key is typed before any show, as it can
        # be when the user types while clicking. The X server holds it once the press is the program's.
        os.kill(program.process.pid, signal.SIGSTOP)
        try:
            xdotool("mousedown", "1")
            wait_until("the keyboard held for the press", keyboard_frozen)
            xdotool("key", "a")
        finally:
            os.kill(program.process.pid, signal.SIGCONT)
        # "A" is the first cell's hint: the key went to the overlay, not to the window in front.
        wait_until("the snippet used", lambda: program.calls().count("record_snippet_use") == 1)
        xdotool("mouseup", "1")
        xdotool("key", "Escape")
        wait_until("the overlay to hide", lambda: not shown("Kestrova"))
        program.assert_running()

    def test_a_hint_letter_typed_soon_after_the_press_is_never_lost(self):
        plain = self.plain_window()
        program = self.start(ARGS.program, config(pages=[SNIPPET_PAGE]))
        program.wait_ready()
        wait_until("the overlay page to have its pages", lambda: "set_live_enabled" in program.calls())
        used = 0
        # Every delay lands in another phase of the show: before the window is mapped, while the window
        # manager has not focused it yet, around the focus change, and after it.
        for load in ("idle", "every core busy"):
            hogs = []
            if load != "idle":
                hogs = [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(os.cpu_count() or 2)]
            try:
                for round in range(3):
                    for delay in ("0", "0.04", "0.12", "0.3"):
                        with self.subTest(load=load, round=round, delay=delay):
                            xdotool("keydown", "ctrl+space", "sleep", delay, "key", "a")
                            used += 1
                            wait_until("the snippet used (%s, %s s after the press)" % (load, delay),
                                       lambda: program.calls().count("record_snippet_use") == used)
                            xdotool("keyup", "space", "ctrl")
                            wait_until("the overlay to hide", lambda: not shown("Kestrova"))
                            wait_until("the plain window to have the focus again",
                                       lambda: active_window() == plain.id)
            finally:
                for hog in hogs:
                    hog.kill()
                    hog.wait()
        program.assert_running()

    def test_a_pinned_overlay_keeps_the_focus_and_the_next_press_closes_it(self):
        plain = self.plain_window()
        # Pin-on-show: the press pins the overlay, so the release leaves it up.
        program = self.start(ARGS.program, config(pin_enabled=True))
        program.wait_ready()
        xdotool("key", "ctrl+space")
        overlay = wait_until("the overlay", lambda: shown("Kestrova"))
        wait_until("the overlay to have the focus", lambda: active_window() == overlay["id"])
        xdotool("windowactivate", str(plain.id))
        wait_until("the overlay to take the focus back", lambda: active_window() == overlay["id"])
        self.assertTrue(shown("Kestrova"))
        # The next press closes the pinned overlay and gives the focus back.
        xdotool("key", "ctrl+space")
        wait_until("the overlay to hide", lambda: not shown("Kestrova"))
        wait_until("the plain window to have the focus again", lambda: active_window() == plain.id)

    def test_a_closed_overlay_comes_back_on_the_next_press(self):
        plain = self.plain_window()
        program = self.start(ARGS.program, config(pin_enabled=True))
        program.wait_ready()
        # What the closes and the shows write. At start-up, before any page exists, GDK can report its own
        # configure bookkeeping as a critical on a slow machine; that start is not what this test is about.
        started = len(program.output())
        for round in ("closed", "shown again"):
            xdotool("key", "ctrl+space")
            overlay = wait_until("the overlay", lambda: shown("Kestrova"))
            wait_until("the overlay to have the focus", lambda: active_window() == overlay["id"])
            # openbox's close key on the pinned overlay, then the next press closes it as a pinned overlay.
            xdotool("key", "alt+F4" if round == "closed" else "ctrl+space")
            wait_until("the overlay to hide", lambda: not shown("Kestrova"))
            wait_until("the plain window to have the focus again", lambda: active_window() == plain.id)
        program.assert_running()
        self.assertNotRegex(program.output()[started:], "CRITICAL|assertion")

    def test_the_first_letter_after_a_pinned_close_is_never_lost(self):
        plain = self.plain_window()
        program = self.start(ARGS.program, config(pages=[SNIPPET_PAGE]))
        program.wait_ready()
        wait_until("the overlay page to have its pages", lambda: "set_live_enabled" in program.calls())
        hogs = [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(os.cpu_count() or 2)]
        try:
            for round in range(20):
                with self.subTest(round=round):
                    pins = program.calls().count("set_pinned")
                    used = program.calls().count("record_snippet_use")
                    # Pinned with its key, the overlay outlives the release; the next press closes it. Each
                    # press waits until the program has seen the last hold end, as a hand's pauses let it.
                    xdotool("keydown", "ctrl+space")
                    wait_until("the overlay", lambda: shown("Kestrova"))
                    xdotool("key", "p")
                    wait_until("the overlay pinned", lambda: program.calls().count("set_pinned") > pins)
                    program.release_hotkey()
                    ended = program.output().count("hotkey hold ended")
                    xdotool("key", "ctrl+space")
                    wait_until("the pinned overlay to close", lambda: not shown("Kestrova"))
                    wait_until("the hold to end", lambda: program.output().count("hotkey hold ended") > ended)
                    # Shown again at once, with the hint letter in the same run.
                    xdotool("keydown", "ctrl+space", "key", "a")
                    wait_until("the snippet used in round %d" % round,
                               lambda: program.calls().count("record_snippet_use") > used)
                    program.release_hotkey()
                    wait_until("the overlay to hide", lambda: not shown("Kestrova"))
                    wait_until("the plain window to have the focus again", lambda: active_window() == plain.id)
        finally:
            for hog in hogs:
                hog.kill()
                hog.wait()
        program.assert_running()

    def test_a_stalled_page_does_not_keep_the_overlay_up(self):
        plain = self.plain_window()
        # The test pages in place of the front end: the overlay's page never hides the overlay itself, and
        # "h" stalls it.
        program = self.start(ARGS.test_program, config())
        program.wait_ready()
        self.cleanups.append(lambda: kill_children(program.process.pid))
        xdotool("keydown", "ctrl+space")
        overlay = wait_until("the overlay", lambda: shown("Kestrova"))
        xdotool("key", "h")
        wait_until("the engine to report the page unresponsive", lambda: "page main unresponsive" in program.output())
        xdotool("keyup", "space", "ctrl")
        wait_until("the overlay to hide on the release", lambda: not shown("Kestrova"))
        wait_until("the plain window to have the focus again", lambda: active_window() == plain.id)
        # Shown from the tray (nothing held), Escape takes it down.
        click_tray(1)
        wait_until("the overlay again", lambda: shown("Kestrova"))
        wait_until("the overlay to have the focus", lambda: active_window() == overlay["id"])
        xdotool("key", "Escape")
        wait_until("the overlay to hide on Escape", lambda: not shown("Kestrova"))
        wait_until("the plain window to have the focus once more", lambda: active_window() == plain.id)
        program.assert_running()

    def test_a_page_that_stops_answering_still_closes_on_one_escape_pinned_and_on_the_release(self):
        plain = self.plain_window()
        program = self.start(ARGS.program, config(pages=[SNIPPET_PAGE]))
        program.wait_ready()
        wait_until("the overlay page to have its pages", lambda: "set_live_enabled" in program.calls())
        web = subprocess.run(["pgrep", "-P", str(program.process.pid), "-f", "WebKitWebProcess"],
                             capture_output=True, text=True).stdout.split()
        self.assertTrue(web)

        def stall(stop):
            # The pages' process stopped: as a script that never ends, it hears nothing and answers nothing.
            for pid in web:
                subprocess.run(["kill", "-STOP" if stop else "-CONT", pid], check=False)
        self.cleanups.append(lambda: stall(False))
        for pinned in (True, False):
            with self.subTest(pinned=pinned):
                silent = program.output().count("the page did not answer in time")
                xdotool("keydown", "ctrl+space")
                overlay = wait_until("the overlay", lambda: shown("Kestrova"))
                if pinned:
                    pins = program.calls().count("set_pinned")
                    xdotool("key", "p")
                    wait_until("the overlay pinned", lambda: program.calls().count("set_pinned") > pins)
                    program.release_hotkey()
                    wait_until("the overlay to have the focus", lambda: active_window() == overlay["id"])
                    stall(True)
                    # Not yet called unresponsive by the engine: the page gets the key, and is asked.
                    xdotool("key", "Escape")
                else:
                    stall(True)
                    xdotool("keyup", "space", "ctrl")
                wait_until("the overlay to hide", lambda: not shown("Kestrova"))
                wait_until("the plain window to have the focus again", lambda: active_window() == plain.id)
                self.assertGreater(program.output().count("the page did not answer in time"), silent)
                stall(False)
        program.assert_running()

    def test_a_hotkey_another_client_holds_or_a_typo_is_named_and_takes_no_other_down(self):
        grabber = Grabber("space", 4)  # Control
        self.cleanups.append(grabber.stop)
        self.assertEqual(grabber.answer, "grabbed")
        program = self.start(ARGS.program, config(pages=[SNIPPET_PAGE, dict(SNIPPET_PAGE, id="p2", name="Other")],
                                                  page_hotkeys={"p1": "Ctrl+Shift+1", "p2": "Ctrl+Spcae"}))
        program.wait_ready()
        # Said on the terminal, each with its reason.
        wait_until("the refused grab on the terminal",
                   lambda: "kestrova: The hotkey Ctrl+Space is already taken by another program" in program.output())
        self.assertIn("kestrova: Failed to register page hotkey 'Ctrl+Spcae': 'Ctrl+Spcae' names no key combination",
                      program.output())
        # The page hotkey after them still shows the overlay, and its release hides it.
        xdotool("keydown", "ctrl+shift+1")
        wait_until("the overlay on the page hotkey", lambda: shown("Kestrova"))
        xdotool("keyup", "1", "shift", "ctrl")
        wait_until("the overlay to hide on the release", lambda: not shown("Kestrova"))
        # The tray works and the settings window opens from its menu.
        choose_from_tray_menu("Settings")
        wait_until("the settings window", lambda: shown("Kestrova Settings"))
        program.assert_running()

    def test_a_left_click_on_the_tray_icon_shows_the_overlay_unpinned(self):
        plain = self.plain_window()
        program = self.start(ARGS.program, config())
        program.wait_ready()
        click_tray(1)
        overlay = wait_until("the overlay", lambda: shown("Kestrova"))
        wait_until("the overlay to have the focus", lambda: active_window() == overlay["id"])
        self.assertEqual(geometry(overlay["id"]), (0, 0) + SCREEN)
        # The engine's menu on a right click offers no navigation (a reload would start the page afresh).
        xdotool("mousemove", "800", "500", "click", "3")
        menu = wait_until("the context menu", lambda: re.search(r"context menu: (\d+) navigation items taken out, (\d+) left",
                                                              program.output()))
        self.assertGreater(int(menu.group(1)), 0)
        xdotool("key", "Escape")
        # Unpinned: another window may take the focus and keep it.
        xdotool("windowactivate", str(plain.id))
        wait_until("the plain window to have the focus", lambda: active_window() == plain.id)

    def test_an_overlay_shown_from_the_tray_closes_on_escape_and_on_a_click_outside_the_cells(self):
        plain = self.plain_window()
        program = self.start(ARGS.program, config(pages=[SNIPPET_PAGE]))
        # The first show comes as soon as the icon is there, the overlay's page possibly still starting: the
        # Escape typed once the overlay has the focus waits for the page rather than being lost.
        program.wait_ready()
        escape = ("key", "Escape")
        ways = (("Escape", escape, False),
                # The screen's bottom right corner: the page's margin, below and beside every cell.
                ("a click outside the cells", ("mousemove", str(SCREEN[0] - 4), str(SCREEN[1] - 4), "click", "1"), False),
                # The page keeps naming the last hold while hidden; the tray's show gives it up.
                ("Escape after a show the hotkey held", escape, True))
        for way, act, held_before in ways:
            with self.subTest(way=way):
                if held_before:
                    xdotool("keydown", "ctrl+space")
                    wait_until("the held overlay", lambda: shown("Kestrova"))
                    program.release_hotkey()
                    wait_until("the held overlay to hide", lambda: not shown("Kestrova"))
                hides = program.calls().count("hide_overlay")
                click_tray(1)
                overlay = wait_until("the overlay", lambda: shown("Kestrova"))
                wait_until("the overlay to have the focus", lambda: active_window() == overlay["id"])
                xdotool(*act)
                wait_until("the page to close the overlay", lambda: program.calls().count("hide_overlay") > hides)
                wait_until("the overlay to hide", lambda: not shown("Kestrova"))
                wait_until("the plain window to have the focus back", lambda: active_window() == plain.id)
        program.assert_running()

    def test_the_letter_printed_on_the_key_picks_its_cell_on_every_layout(self):
        self.plain_window()
        # Seventeen cells in reading order take the hint alphabet's first seventeen letters, Q, Y and Z among them.
        labels = "ADFGHJKLQWERTYUIZ"
        cells = [dict(snippet(i + 1, "cell " + label), col=i % 6, row=i // 6) for i, label in enumerate(labels)]
        program = self.start(ARGS.program, config(pages=[{"id": "p1", "name": "Letters", "cell_budget": 24,
                                                          "snippets": cells}]))
        program.wait_ready()
        wait_until("the overlay page to have its pages", lambda: "set_live_enabled" in program.calls())
        self.cleanups.append(lambda: run("setxkbmap", "us"))
        # xdotool types the key that carries the keysym in the layout: AZERTY's "a" is QWERTY's Q key,
        # QWERTZ's "z" its Y key, the Russian "ф" its A key and "я" its Z key (read by position).
        cases = (("fr", "a", "A"), ("fr", "q", "Q"), ("de", "z", "Z"), ("de", "y", "Y"),
                 ("ru", "Cyrillic_ef", "A"), ("ru", "Cyrillic_ya", "Z"))
        for layout, keysym, label in cases:
            with self.subTest(layout=layout, keysym=keysym):
                run("setxkbmap", layout)
                subprocess.run(["xclip", "-selection", "clipboard", "-i"], input="nothing yet", text=True, check=True)
                used = program.calls().count("record_snippet_use")
                xdotool("keydown", "ctrl+space", "key", keysym)
                wait_until("a snippet used", lambda: program.calls().count("record_snippet_use") > used)
                program.release_hotkey()
                wait_until("the overlay to hide", lambda: not shown("Kestrova"))
                self.assertEqual(run("xclip", "-selection", "clipboard", "-o"), "cell " + label)
        program.assert_running()

    def test_quit_in_the_tray_menu_ends_the_program_with_zero(self):
        program = self.start(ARGS.program, config())
        program.wait_ready()
        choose_from_tray_menu("Quit")
        self.assertEqual(program.process.wait(timeout=DEADLINE), 0)
        wait_until("the tray icon to go", lambda: tray_icon() is None)

    def test_closing_the_settings_window_hides_it_and_settings_shows_it_again_unreloaded(self):
        program = self.start(ARGS.program, config())
        program.wait_ready()
        choose_from_tray_menu("Settings")
        settings = wait_until("the settings window", lambda: shown("Kestrova Settings"))
        wait_until("the settings window to have the focus", lambda: active_window() == settings["id"])
        self.assertGreaterEqual(geometry(settings["id"])[2], SCREEN[0] - 20)  # maximised
        # Its page is made at the first opening, and may still be loading as the window shows.
        wait_until("the settings page to load", lambda: program.page_loads("settings.html") == 1)
        # openbox's close key sends the close request.
        xdotool("key", "alt+F4")
        wait_until("the settings window to hide", lambda: not shown("Kestrova Settings"))
        program.assert_running()
        choose_from_tray_menu("Settings")
        wait_until("the settings window again", lambda: shown("Kestrova Settings"))
        self.assertEqual(program.page_loads("settings.html"), 1)

    def test_the_settings_page_is_made_at_its_first_opening_and_let_go_a_while_after_a_close(self):
        with mock.patch.dict(os.environ, {"KESTROVA_HIDDEN_PAGE_KEEP_S": "2"}):
            program = self.start(ARGS.program, config())
        program.wait_ready()
        self.assertEqual(program.page_loads("settings.html"), 0)
        asked = lambda: program.output().count("call from settings: get_config\n")
        for opening in (1, 2):
            choose_from_tray_menu("Settings")
            settings = wait_until("the settings window", lambda: shown("Kestrova Settings"))
            # On screen only once its page, made as the menu opened, has loaded and has its configuration.
            self.assertEqual((program.page_loads("settings.html"), asked()), (opening, opening))
            wait_until("the settings window to have the focus", lambda: active_window() == settings["id"])
            xdotool("key", "alt+F4")
            wait_until("the settings window to hide", lambda: not shown("Kestrova Settings"))
            wait_until("its page to go", lambda: program.output().count("page settings let go") == opening)
        # Its window goes on hearing the core: a second start brings it forward with a page made anew.
        subprocess.run([ARGS.program], env=program.env, check=True, timeout=DEADLINE)
        wait_until("the settings window", lambda: shown("Kestrova Settings"))
        self.assertEqual(asked(), 3)
        program.assert_running()

    def test_the_tray_menu_makes_the_settings_page_as_it_opens_and_a_page_not_opened_is_let_go(self):
        with mock.patch.dict(os.environ, {"KESTROVA_HIDDEN_PAGE_KEEP_S": "3"}):
            program = self.start(ARGS.program, config())
        program.wait_ready()
        loads = lambda: program.page_loads("settings.html")
        let_go = lambda: program.output().count("page settings let go")
        # Picked once its page has loaded, the window shows that page: nothing loads at the pick.
        click_tray(3)
        wait_until("the tray menu", harness.menu_open)
        wait_until("the settings page to load behind the menu", lambda: loads() == 1)
        self.assertIsNone(shown("Kestrova Settings"))
        xdotool("key", "Down", "Return")
        settings = wait_until("the settings window", lambda: shown("Kestrova Settings"))
        wait_until("the settings window to have the focus", lambda: active_window() == settings["id"])
        self.assertEqual(loads(), 1)
        xdotool("key", "alt+F4")
        wait_until("its page to go after the close", lambda: let_go() == 1)
        # The menu opened and closed without a pick: the page made for it goes as after a close.
        click_tray(3)
        wait_until("the tray menu again", harness.menu_open)
        wait_until("the settings page to load behind the menu again", lambda: loads() == 2)
        xdotool("key", "Escape")
        wait_until("the page made for the menu to go", lambda: let_go() == 2)
        self.assertIsNone(shown("Kestrova Settings"))
        program.assert_running()

    def test_a_first_start_shows_the_onboarding_window_and_no_hotkey_works(self):
        program = self.start(ARGS.program, None)
        program.wait_ready()
        onboarding = wait_until("the onboarding window", lambda: shown("Welcome to Kestrova"))
        wait_until("the onboarding window to have the focus", lambda: active_window() == onboarding["id"])
        self.assertGreaterEqual(geometry(onboarding["id"])[2], SCREEN[0] - 20)  # maximised
        self.assertIsNone(shown("Kestrova"))
        # No combination is ours: another client can take the default hotkey and the first page hotkey.
        for keysym, mask in (("space", 4), ("1", 5)):
            grabber = Grabber(keysym, mask)
            self.cleanups.append(grabber.stop)
            self.assertEqual(grabber.answer, "grabbed", keysym)
        # Closed unfinished, it first stays to say how to come back (e2e.onboarding reads the word), then goes; it
        # comes back at a second start and from the tray's Settings, its page made once.
        xdotool("key", "alt+F4")
        wait_until("the word on how to come back", lambda: "event onboarding-close-requested" in program.output())
        self.assertIsNotNone(shown("Welcome to Kestrova"))
        xdotool("key", "alt+F4")
        wait_until("the onboarding window to hide", lambda: not shown("Welcome to Kestrova"))
        second = subprocess.run([ARGS.program], env=program.env, capture_output=True, timeout=30)
        self.assertEqual(second.returncode, 0)
        onboarding = wait_until("the onboarding window again", lambda: shown("Welcome to Kestrova"))
        wait_until("the onboarding window to have the focus", lambda: active_window() == onboarding["id"])
        xdotool("key", "alt+F4")
        wait_until("the onboarding window to hide again", lambda: not shown("Welcome to Kestrova"))
        choose_from_tray_menu("Settings")
        wait_until("the onboarding window from the tray", lambda: shown("Welcome to Kestrova"))
        self.assertIsNone(shown("Kestrova Settings"))
        self.assertEqual(program.page_loads("onboarding.html"), 1)

    def test_the_url_scheme_names_this_program(self):
        program = self.start(ARGS.program, config())
        program.wait_ready()
        env = program.env
        handler = run("env", "HOME=" + env["HOME"], "XDG_CONFIG_HOME=" + env["XDG_CONFIG_HOME"],
                      "XDG_DATA_HOME=" + env["XDG_DATA_HOME"], "gio", "mime", "x-scheme-handler/kestrova")
        self.assertIn("com.kestrova.desktop.desktop", handler.splitlines()[0])
        # The program, then the link (the string escape undone first).
        with open(env["XDG_DATA_HOME"] + "/applications/com.kestrova.desktop.desktop") as f:
            exec_line = next(line for line in f.read().splitlines() if line.startswith("Exec="))
        self.assertEqual(shlex.split(exec_line[5:].replace("\\\\", "\\")), [os.path.realpath(ARGS.program), "%u"])

    def test_the_windows_and_the_desktop_entry_carry_the_icon_in_every_size(self):
        sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools"))
        from gen_app_context import decode_png_rgba
        icons = os.path.join(os.path.dirname(__file__), "..", "..", "ui", "art", "icons")
        sizes = (16, 24, 32, 48, 64, 128, 256)
        program = self.start(ARGS.program, config())
        program.wait_ready()
        # _NET_WM_ICON: width, height and that many ARGB pixels, for each size the window offers.
        choose_from_tray_menu("Settings")
        settings = wait_until("the settings window", lambda: shown("Kestrova Settings"))
        values = [int(v) for v in run("xprop", "-len", "100000000", "-id", str(settings["id"]), "-notype", "32c",
                                      "_NET_WM_ICON").split("=", 1)[1].split(",")]
        offered = {}
        while values:
            width, height = values[0], values[1]
            offered[(width, height)] = values[2:2 + width * height]
            values = values[2 + width * height:]
        self.assertEqual(sorted(offered), [(n, n) for n in sizes])
        for n in sizes:
            with open(os.path.join(icons, "%dx%d.png" % (n, n)), "rb") as f:
                _, _, rgba = decode_png_rgba(f.read())
            argb = [rgba[i + 3] << 24 | rgba[i] << 16 | rgba[i + 1] << 8 | rgba[i + 2]
                    for i in range(0, len(rgba), 4)]
            self.assertEqual(offered[(n, n)], argb, "the %d x %d icon's pixels" % (n, n))
        # The desktop entry names the icon, and the icon theme finds this program's own file at every size.
        env = program.env
        with open(env["XDG_DATA_HOME"] + "/applications/com.kestrova.desktop.desktop") as f:
            name = next(line[5:] for line in f.read().splitlines() if line.startswith("Icon="))
        look = ("import gi, sys; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk;"
                "theme = Gtk.IconTheme.get_default();"
                "print('\\n'.join(theme.lookup_icon(sys.argv[1], int(n), 0).get_filename() for n in sys.argv[2:]))")
        # Debian's own Python has the GTK bindings.
        found = subprocess.run(["env", "XDG_DATA_HOME=" + env["XDG_DATA_HOME"], "HOME=" + env["HOME"],
                                "/usr/bin/python3", "-c", look, name] + [str(n) for n in sizes],
                               check=True, capture_output=True, text=True).stdout.split()
        self.assertEqual(found, ["%s/icons/hicolor/%dx%d/apps/%s.png" % (env["XDG_DATA_HOME"], n, n, name)
                                 for n in sizes])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--grab-key", required=True)
    parser.add_argument("--test-program", required=True)
    ARGS, rest = parser.parse_known_args()
    harness.ARGS = ARGS
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
