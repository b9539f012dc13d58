#!/usr/bin/python3
"""Typing in the real settings window: what a key costs the web process, and how many writes a burst makes.

Runs inside scripts/desktop-session (bench/settings-typing/run starts it at 1600 x 1000). The program starts
with a home of its own and a configuration of 17 pages; the settings window is opened from the tray and made
1600 wide and as tall as the screen leaves it below its title bar (981). Bursts of 17 letters at 80 ms a key (xdotool) go into the page's name, a snippet's name and its
content, several times each. For every key, the web process's CPU time (all its threads: the sum of
/proc/<pid>/task/*/schedstat, in nanoseconds) from that key to the next; after each burst, what followed it
(the write 300 ms after the last key and its echo) and the number of save_config_cmd calls it made.

The controls are found through the accessibility tree (AT-SPI) in a first start with the accessibility bridge
on; a second start with the bridge off (as the desktop session has it) is measured at the same places, so the
figures hold both ways: with and without an assistive technology listening.

    settings_typing.py --program build/kestrova [--bursts 3] [--only on|off] [--theme kestrova] [--full-first-page]
                       [--pictures N] [--perf prefix]
"""
import argparse
import base64
import os
import signal
import statistics
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "desktop"))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "e2e"))
import program_test as desk  # noqa: E402
import settings_test as ui  # noqa: E402  (the AT-SPI helpers)
from program_test import wait_until, xdotool  # noqa: E402

SETTINGS = "Kestrova Settings"
SIZE = (1600, 1000)
GAP = 0.080
LETTERS = "abcdefghijklmnopq"  # 17 keys
# A colour typed whole into a theme's colour field, after its text is selected: 7 keys, the last settles it.
COLOUR = ("numbersign", "1", "2", "3", "4", "5", "6")
THEME_NAME = "Bench theme"
FIELDS = ("page name", "snippet name", "snippet content", "theme name", "theme colour")
TEXT = ("Thanks for the quick reply, number {n}. I will look at the draft tomorrow morning and send my notes "
        "before the meeting, together with the figures from last week.")
CODE = "function debounce(fn, ms) {\n  let t;\n  return (...args) => {\n    clearTimeout(t);\n    t = setTimeout(() => fn(...args), ms);\n  };\n}"


def seventeen_pages(theme, full_first):
    """17 pages of 12 to 48 snippets (text and code), about 500 in all. The first, shown, has 12 snippets on
    6 x 4, or with full_first 48 on 8 x 6."""
    pages = []
    for p in range(17):
        budget = (48 if full_first else 24, 24, 32, 64)[p % 4]
        count = 48 if p == 0 and full_first else min(budget, 12 + (p * 7) % 37)
        cols = {24: 6, 32: 7, 48: 8, 64: 8}[budget]
        snippets = []
        for n in range(count):
            code = n % 4 == 3
            snippets.append({"id": "p%d-s%d" % (p, n), "name": "%s %d" % ("Code" if code else "Reply", n),
                             "content": CODE if code else TEXT.replace("{n}", str(n)), "description": "",
                             "content_type": "code" if code else "text", "col": n % cols, "row": n // cols,
                             "col_span": 1, "row_span": 1})
        pages.append({"id": "page-%d" % p, "name": "Work %d" % p, "cell_budget": budget, "snippets": snippets})
    cfg = desk.config(pages=pages, theme=theme, page_hotkeys={"page-%d" % p: "Ctrl+Shift+%d" % (p + 1) for p in range(9)})
    # A saved theme of the user's own, for its name and colour fields (the theme in use stays as asked).
    cfg["saved_themes"] = [{"id": "custom-bench", "name": THEME_NAME, "colors": {
        "bg_primary": "#1e1e2e", "bg_secondary": "#181825", "bg_card": "#313244", "text_primary": "#cdd6f4",
        "text_secondary": "#a6adc8", "accent": "#89b4fa", "accent_hover": "#b4befe", "border": "#45475a"}}]
    return cfg


def web_process(program):
    def find():
        out = desk.run("pgrep", "-P", str(program.process.pid), "-f", "WebKitWebProcess").split()
        return int(out[0]) if out else None
    return wait_until("the web process", find)


class Cpu:
    """The web process's CPU time in ns, summed over its threads; a thread that ends keeps what it had."""

    def __init__(self, pid):
        self.pid, self.seen, self.total = pid, {}, 0

    def __call__(self):
        for task in os.listdir("/proc/%d/task" % self.pid):
            try:
                with open("/proc/%d/task/%s/schedstat" % (self.pid, task)) as f:
                    now = int(f.read().split()[0])
            except (FileNotFoundError, ProcessLookupError):
                continue
            self.total += now - self.seen.get(task, 0)
            self.seen[task] = now
        return self.total


def writes(program):
    return program.output().count("call from settings: save_config_cmd")


def open_settings(program, binary):
    # A second start brings the settings window forward and ends; the tray's menu is not always found at this
    # screen size.
    subprocess.run([binary], env=program.env, timeout=60, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    window = wait_until("the settings window", lambda: desk.shown(SETTINGS))
    xdotool("windowmove", str(window["id"]), "0", "0")
    xdotool("windowsize", str(window["id"]), str(SIZE[0]), str(SIZE[1]))
    last = [None]

    def placed():
        now = desk.geometry(window["id"])
        same, last[0] = now == last[0] and now[2] == SIZE[0], now
        return same
    # The window manager keeps the title bar on the screen: the height is what is left of 1000.
    wait_until("the settings window 1600 wide", placed)
    return desk.geometry(window["id"])


def click(at):
    xdotool("mousemove", str(at[0]), str(at[1]), "click", "1")


def locate(name, role="entry"):
    """A field's place (near its right end, after its text) by the start of its accessible name."""
    def look():
        node = ui.find(ui.window_frame(SETTINGS),
                       lambda n: n.get_role_name() == role and (n.get_name() or "").startswith(name))
        box = node.get_extents(ui.Atspi.CoordType.SCREEN) if ui.showing(node) else None
        return box if box is not None and box.width > 0 and box.height > 0 else None
    return ui.centre(wait_until("the field %r" % name, look), 0.9)


def burst(program, cpu_ns, keys=LETTERS):
    """Types the keys at 80 ms a key; gives each key's CPU (ms), the CPU after the burst and the writes."""
    before = writes(program)
    time.sleep(0.5)
    samples = []
    start = time.monotonic()
    last = cpu_ns()
    for i, letter in enumerate(keys):
        pause = start + i * GAP - time.monotonic()
        if pause > 0:
            time.sleep(pause)
        now = cpu_ns()
        if i > 0:
            samples.append((now - last) / 1e6)
        last = now
        xdotool("key", letter)
    time.sleep(max(0.0, start + len(keys) * GAP - time.monotonic()))
    now = cpu_ns()
    samples.append((now - last) / 1e6)
    time.sleep(1.5)  # the write 300 ms after the last key, its echo, and quiet
    after = (cpu_ns() - now) / 1e6
    # On a busy machine the page takes the last keys, and so writes, later than 1.5 s after they were sent:
    # its write is waited for (a while), so that it is not counted with the next burst's.
    deadline = time.monotonic() + 5
    while writes(program) == before and time.monotonic() < deadline:
        time.sleep(0.1)
    time.sleep(0.3)
    return samples, after, writes(program) - before


def measure(program, web, places, bursts, perf=None):
    results = {}
    cpu_ns = Cpu(web)
    for field in FIELDS:
        if field == "theme name":
            click(places["themes tab"])
            time.sleep(0.5)
            click(places["theme"])
            time.sleep(0.5)
        keys, afters, counts = [], [], []
        recorder = None
        if perf:
            recorder = subprocess.Popen(["perf", "record", "-q", "-g", "-F", "2000", "-p", str(web), "-o",
                                         "%s.%s" % (perf, field.replace(" ", "-"))], stderr=subprocess.DEVNULL)
            time.sleep(1)
        for _ in range(bursts):
            typed = LETTERS
            if field == "page name":
                click(places["page name"])
                xdotool("key", "End")
            elif field == "theme name":
                # Replaced whole each burst: the name holds 30 letters at most.
                click(places[field])
                xdotool("key", "ctrl+a")
            elif field == "theme colour":
                click(places[field])
                xdotool("key", "ctrl+a")
                typed = COLOUR
            else:
                click(places["snippet"])
                time.sleep(0.5)
                click(places[field])
                xdotool("key", "ctrl+End")
            samples, after, made = burst(program, cpu_ns, typed)
            keys += samples
            afters.append(after)
            counts.append(made)
            if field.startswith("snippet"):
                xdotool("key", "Escape")  # closes the form unsaved
                time.sleep(0.3)
        if recorder is not None:
            recorder.send_signal(signal.SIGINT)
            recorder.wait()
        results[field] = (keys, afters, counts)
    return results


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def report(title, results):
    print(title)
    for field, (keys, afters, counts) in results.items():
        print("  %-16s key: median %6.1f ms  p95 %6.1f ms  max %6.1f ms (%d keys)   after a burst: %6.1f ms   "
              "writes per burst: %s" % (field, statistics.median(keys), percentile(keys, 95), max(keys), len(keys),
                                        statistics.median(afters), ",".join(map(str, counts))))


def start(binary, accessible, args):
    cfg = seventeen_pages(args.theme, args.full_first_page)
    if args.pictures:
        # The last page holds pasted pictures of about 1 MB each: a configuration of that many MB more.
        from settings_saving_test import noise_png
        cfg["pages"][-1]["snippets"] = [
            {"id": "img-%d" % n, "name": "Picture %d" % n, "description": "", "content_type": "image",
             "content": "data:image/png;base64," + base64.b64encode(noise_png(512, 512, n)).decode(),
             "col": n % 8, "row": n // 8, "col_span": 1, "row_span": 1} for n in range(args.pictures)]
    program = desk.Program(binary, cfg, accessible=accessible)
    program.wait_ready()
    return program


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--bursts", type=int, default=3)
    parser.add_argument("--only", choices=("on", "off"))
    parser.add_argument("--theme", default="kestrova")
    parser.add_argument("--full-first-page", action="store_true", help="the page shown has 48 snippets on 8 x 6")
    parser.add_argument("--pictures", type=int, default=0, help="pictures of 1 MB on the last page (at most 64)")
    parser.add_argument("--perf", help="records each field's bursts with perf (bridge off) into PERF.<field>")
    args = parser.parse_args()
    print("load average before: %s" % " ".join(open("/proc/loadavg").read().split()[:3]))

    program = start(args.program, accessible=True, args=args)
    try:
        geometry = open_settings(program, args.program)
        places = {"page name": locate("Page Name")}
        _, grid = ui.control(SETTINGS, "Snippet grid")
        cols, rows = (8, 6) if args.full_first_page else (6, 4)
        places["snippet"] = ui.centre(grid, 0.5 / cols, 0.5 / rows)  # the first snippet
        click(places["snippet"])
        places["snippet name"] = locate("Name")
        places["snippet content"] = locate("Content")
        xdotool("key", "Escape")
        time.sleep(0.5)
        places["themes tab"] = ui.centre(ui.control(SETTINGS, "Themes")[1])
        places["pages tab"] = ui.centre(ui.control(SETTINGS, "Pages")[1])
        click(places["themes tab"])
        places["theme"] = ui.centre(ui.control(SETTINGS, THEME_NAME)[1])
        click(places["theme"])
        places["theme name"] = locate("Theme name")
        places["theme colour"] = locate("Background", "entry")
        click(places["pages tab"])
        time.sleep(0.5)
        if args.only != "off":
            report("accessibility bridge on (%dx%d window):" % geometry[2:], measure(program, web_process(program),
                                                                                  places, args.bursts))
    finally:
        program.stop()

    if args.only != "on":
        program = start(args.program, accessible=False, args=args)
        try:
            if open_settings(program, args.program) != geometry:
                raise AssertionError("the settings window is not where it was")
            # The page is made as the window first shows: with no accessibility tree to wait on, the page asks
            # for the configuration's notices once it has drawn its tabs. Keys sent before that were lost, and
            # the first burst measured the page's load.
            wait_until("the settings page drawn", lambda: "call from settings: get_config_notices" in program.output())
            click(places["page name"])  # the first click only focuses the window
            report("accessibility bridge off:", measure(program, web_process(program), places, args.bursts,
                                                              args.perf))
        finally:
            program.stop()
    print("load average after: %s" % " ".join(open("/proc/loadavg").read().split()[:3]))


if __name__ == "__main__":
    main()
