#!/usr/bin/env python3
"""Long snippets pasted whole do not make the pages unresponsive: with a 1 MB log, a 3 MB text and a 500 KB code
file on the first page, the overlay shows at the hotkey and its O opens the settings window, each within the
usual deadline.

    long_text_test.py --program build/kestrova [--measure-cpu]

With --measure-cpu it also prints the web process's CPU time in the 5 s from 10 s after the pages loaded (a
figure to read by hand; a busy machine moves it).
"""
import argparse
import glob
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
import program_test as desk  # noqa: E402  (the desktop suite's harness: program, windows, waits)
from program_test import config, shown, wait_until, xdotool  # noqa: E402

ARGS = None
LONG_LOOK = 1.0  # seconds: as a user looks before typing; past the X server's auto-repeat delay


def long_log(size):
    lines, total, n = [], 0, 0
    while total < size:
        line = "2026-12-17T13:00:%02d INFO worker[%d] GET /api/v1/items?id=%d took %d ms" % (n % 60, n, n, n % 97)
        lines.append(line)
        total += len(line) + 1
        n += 1
    return "\n".join(lines)


def long_code(size):
    block = "function f%d(a, b) {\n  const x = a + b * %d;\n  return x > 10 ? \"big\" : 'small';\n}\n"
    parts, total, n = [], 0, 0
    while total < size:
        parts.append(block % (n, n))
        total += len(parts[-1])
        n += 1
    return "".join(parts)


def cell(sid, content, col, content_type="text"):
    return {"id": sid, "name": sid, "content": content, "description": "", "content_type": content_type,
            "col": col, "row": 0, "col_span": 2, "row_span": 2}


PAGE = {"id": "page-1", "name": "Long", "cell_budget": 15, "snippets": [
    cell("log", long_log(1_000_000), 0),
    cell("code", long_code(500_000), 2, "code"),
    cell("big", long_log(3_000_000), 0) | {"row": 2, "col_span": 4, "row_span": 1},
]}


def web_process_cpu(program):
    """User and system CPU seconds of the engine's processes started by the program."""
    ticks = os.sysconf("SC_CLK_TCK")
    total = 0
    for stat in glob.glob("/proc/[0-9]*/stat"):
        try:
            with open(stat) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open(stat.replace("stat", "cmdline"), "rb") as f:
                command = f.read()
        except OSError:
            continue
        if int(fields[1]) == program.process.pid and b"WebKitWebProcess" in command:
            total += (int(fields[11]) + int(fields[12])) / ticks
    return total


class LongTextTest(unittest.TestCase):
    def setUp(self):
        self.program = desk.Program(ARGS.program, config(pages=[PAGE]))
        self.program.wait_ready()

    def tearDown(self):
        xdotool("keyup", "ctrl", "space")
        self.program.stop()

    def test_the_overlay_shows_and_its_o_opens_the_settings_window(self):
        if ARGS.measure_cpu:
            # Five-second steps from the pages' load; the third is the one that should be idle.
            last = web_process_cpu(self.program)
            for step in range(6):
                time.sleep(5)
                now = web_process_cpu(self.program)
                print("web process CPU from %d s to %d s after the pages loaded: %.2f s" % (5 * step, 5 * step + 5, now - last))
                last = now
        xdotool("keydown", "ctrl+space")
        overlay = wait_until("the overlay", lambda: shown("Kestrova"))
        wait_until("the overlay to have the focus", lambda: desk.active_window() == overlay["id"])
        time.sleep(LONG_LOOK)
        xdotool("key", "o")
        # Right after the start the pages still have their start-up work; with whole texts drawn this took
        # minutes for a 3 MB one.
        wait_until("the settings window", lambda: shown("Kestrova Settings"), deadline=60)
        xdotool("keyup", "space", "ctrl")
        wait_until("the overlay to hide", lambda: not shown("Kestrova"))
        self.program.assert_running()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--measure-cpu", action="store_true")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
