#!/usr/bin/env python3
"""Overlay latency while a 40 MB configuration is saved, on the real program in its real engine.

The configuration is the overlay bench's two full pages plus a third page holding one 30 MB image and ten
snippets of 1 MB text (about 40 MB of JSON). The settings window is open; the overlay bench's 20 shows and
releases run twice: once alone, then while "+ Add Page" is pressed in the settings window (through AT-SPI, so
the focus stays where it is), each press a whole 40 MB save, the next one `KESTROVA_BENCH_SAVE_EVERY` seconds
(default 1.5) after the page has had the answer to the last. Both runs print the overlay bench's figures; compare them.   config_save.py <build folder>
"""
import base64
import json
import os
import random
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "desktop"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
import program_test as desk  # noqa: E402
import settings_test as ui  # noqa: E402  (AT-SPI helpers: the app, find, named)
import gi  # noqa: E402
from gi.repository import Atspi  # noqa: E402

BUILD = sys.argv[1]
SAVE_EVERY = float(os.environ.get("KESTROVA_BENCH_SAVE_EVERY", "1.5"))


def large_config(path):
    subprocess.run([sys.executable, os.path.join(HERE, "..", "overlay-latency", "full_pages.py"), path], check=True)
    with open(path) as f:
        config = json.load(f)
    rng = random.Random(7)
    image = "data:image/png;base64," + base64.b64encode(rng.randbytes(22_500_000)).decode()
    big = [{"id": "big-image", "name": "Screenshot", "content": image, "description": "", "content_type": "image",
            "col": 0, "row": 0, "col_span": 1, "row_span": 1}]
    for n in range(10):
        big.append({"id": "big-%d" % n, "name": "Log %d" % n, "content": ("line of a long log %d\n" % n) * 50_000,
                    "description": "", "content_type": "text", "col": n % 8 + (1 if n < 7 else 0), "row": n // 7,
                    "col_span": 1, "row_span": 1})
    config["pages"].append({"id": "page-big", "name": "Attachments", "cell_budget": 64, "snippets": big})
    with open(path, "w") as f:
        json.dump(config, f)
    return os.path.getsize(path)


def cpu_seconds(pid):
    """User and system time of a process, all its threads."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return 0.0
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def peak_mb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return 0.0


def main():
    program = desk.Program(os.path.join(BUILD, "kestrova"), None, accessible=True,
                           prepare=lambda home: (os.makedirs(home + "/.config/kestrova"),
                                                 print("config.json: %.1f MB" % (large_config(
                                                     home + "/.config/kestrova/config.json") / 1e6))))
    try:
        started = time.monotonic()
        program.wait_ready()
        print("start until all pages loaded: %.1f s" % (time.monotonic() - started))
        desk.choose_from_tray_menu("Settings")
        desk.wait_until("the settings window", lambda: desk.shown("Kestrova Settings"), 60)
        node = desk.wait_until("+ Add Page", lambda: ui.find(ui.window_frame("Kestrova Settings"),
                                                             ui.named("+ Add Page", "push button")), 60)
        web = subprocess.run(["pgrep", "-P", str(program.process.pid), "-f", "WebKitWebProcess"],
                             capture_output=True, text=True).stdout.split()
        latency = [os.path.join(BUILD, "bench", "overlay-latency", "kestrova_overlay_latency"), web[0] if web else "0"]
        env = dict(os.environ, KESTROVA_BENCH_PAUSE_MS=os.environ.get("KESTROVA_BENCH_PAUSE_MS", "700"))

        print("\n== shows and releases alone (load %.1f)" % os.getloadavg()[0])
        subprocess.run(latency, env=env, check=False)

        stop = threading.Event()
        saves = [0]
        unanswered = [0]
        late = [0]
        answered = lambda: program.output().count("call from settings: update_hotkey")

        def press():
            while not stop.is_set():
                before = answered()
                try:
                    Atspi.Action.do_action(node, 0)
                except gi.repository.GLib.Error:
                    # The press still happens; the program was too busy to answer AT-SPI in time.
                    unanswered[0] += 1
                saves[0] += 1
                # The page asks for update_hotkey once the core has answered its save: the next press waits for
                # that, so that presses do not pile up on a busy machine.
                deadline = time.monotonic() + 60
                while answered() == before and time.monotonic() < deadline and not stop.is_set():
                    time.sleep(0.02)
                if answered() == before and not stop.is_set():
                    late[0] += 1
                stop.wait(SAVE_EVERY)
        web_pid = int(latency[1])
        core_before, web_before = cpu_seconds(program.process.pid), cpu_seconds(web_pid)
        saver = threading.Thread(target=press)
        saver.start()
        print("\n== while a 40 MB save is asked for every %.1f s after the last one's answer (load %.1f)"
              % (SAVE_EVERY, os.getloadavg()[0]))
        subprocess.run(latency, env=env, check=False)
        stop.set()
        saver.join()
        core_cpu, web_cpu = cpu_seconds(program.process.pid) - core_before, cpu_seconds(web_pid) - web_before
        saved = program.output().count("event config-changed")
        print("saves asked: %d (%d presses unanswered by AT-SPI in time, %d saves not answered within 60 s), "
              "config-changed sent: %d, load %.1f" % (saves[0], unanswered[0], late[0], saved, os.getloadavg()[0]))
        if saves[0]:
            print("CPU per save (with the shows and releases): core %.0f ms, web process %.0f ms"
                  % (1000 * core_cpu / saves[0], 1000 * web_cpu / saves[0]))
        print("peak memory (VmHWM): core %.0f MB, web process %.0f MB"
              % (peak_mb(program.process.pid), peak_mb(web_pid)))
        program.assert_running()
    finally:
        if os.environ.get("KESTROVA_BENCH_OUTPUT"):
            with open(os.environ["KESTROVA_BENCH_OUTPUT"], "w") as f:
                f.write(program.output())
        program.stop()


if __name__ == "__main__":
    main()
