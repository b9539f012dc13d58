#!/usr/bin/env python3
"""PSS and RSS of each of the program's processes (UI, web, network) from smaps_rollup, a while after the start,
for several configurations and for the floor (one bare WebKit view), in one session.   memory.py <build folder>

KESTROVA_BENCH_AFTER=S measures S seconds after the start (default 25); KESTROVA_BENCH_CONFIGS=a,b,... picks the
configurations (full, library, pictures, pictures40, floor; default all but pictures40); KESTROVA_BENCH_PROGRAM
runs another build; KESTROVA_FLOORS is the folder of the floor programs (default ../shared/floors);
"private" is what no other process shares (USS: the pages
only this process maps), which other programs running meanwhile do not move as they move PSS.
KESTROVA_BENCH_MAPS=1 also prints each process's largest mappings by PSS; KESTROVA_BENCH_SMAPS=<folder> keeps a copy
of each process's whole smaps there, to compare by mapping. KESTROVA_BENCH_SETTINGS=1 then opens
the settings window (a second start brings it forward), times its opening to its content settled, and measures
again with it open and once it has been closed for KESTROVA_BENCH_CLOSED=S seconds (default 70: the bench has its page
let go 60 s after the window hides, unless KESTROVA_HIDDEN_PAGE_KEEP_S says otherwise), then opens it from the
tray's menu, its item picked KESTROVA_BENCH_PICK=S seconds after the menu is up (default 0.5), and times that too.
KESTROVA_BENCH_ROADS=start,okey,link,tray times instead the window's first opening by each road, each in a start of
its own, KESTROVA_BENCH_ROUNDS=N times (default 1), alternating the builds KESTROVA_BENCH_PROGRAM names (a:b).
memory.py --write <configuration> <file> writes one of the configurations (for bench/startup, say)."""
import base64
import ctypes
import json
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
BUILD = sys.argv[1] if len(sys.argv) == 2 else ""
PROGRAMS = os.environ.get("KESTROVA_BENCH_PROGRAM", os.path.join(BUILD, "kestrova")).split(":")
PROGRAM = PROGRAMS[0]
AFTER = float(os.environ.get("KESTROVA_BENCH_AFTER", "25"))
FLOORS = os.environ.get("KESTROVA_FLOORS", os.path.join(ROOT, "..", "shared", "floors"))
CONFIGS = os.environ.get("KESTROVA_BENCH_CONFIGS", "full,library,pictures,floor").split(",")
MAPS = os.environ.get("KESTROVA_BENCH_MAPS") == "1"
SMAPS = os.environ.get("KESTROVA_BENCH_SMAPS", "")
SETTINGS = os.environ.get("KESTROVA_BENCH_SETTINGS") == "1"
CLOSED = float(os.environ.get("KESTROVA_BENCH_CLOSED", "70"))
PICK = float(os.environ.get("KESTROVA_BENCH_PICK", "0.5"))
ROADS = [r for r in os.environ.get("KESTROVA_BENCH_ROADS", "").split(",") if r]
ROUNDS = int(os.environ.get("KESTROVA_BENCH_ROUNDS", "1"))
# An import link of a bundle with one page, as the settings window's share button writes it.
BUNDLE_LINK = ("kestrova://import/N4IgtgpgLghgJjWIBcoBmB7ATmRB9ANwiwGcBLDAOxQEYAaESmSFEAGTMoGsI4ACAAowA5hBAM4EEgGMsZ"
               "AA5QK1ZCHEgYAVygALbK3WyIiXnkSsATAAYLANgC0NC49sAVK1eQevVgHQerAC11eREIPGkMTUooWgYSSgV5aAiomJQrAF8GUNES"
               "FABtUDI4VlyIewAbTh5ShiYWVQ5uXkEw9QSk6HzkAoBdTIGgA")


def full_pages(path):
    subprocess.run([sys.executable, os.path.join(HERE, "..", "overlay-latency", "full_pages.py"), path], check=True)
    with open(path) as f:
        return json.load(f)


def noise_png(rng, width, height):
    """A real picture that does not compress: what a screenshot pasted into a snippet weighs."""
    raw = b"".join(b"\0" + rng.randbytes(width * 3) for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 1)) + chunk(b"IEND", b""))


def with_pictures(count):
    def write(path):
        config = full_pages(path)
        rng = random.Random(7)
        snippets = []
        for n in range(count):
            data = "data:image/png;base64," + base64.b64encode(noise_png(rng, 800, 600)).decode()
            snippets.append({"id": "pic-%d" % n, "name": "Picture %d" % n, "content": data, "description": "",
                             "content_type": "image", "col": n % 8, "row": n // 8, "col_span": 1, "row_span": 1})
        config["pages"].append({"id": "page-pictures", "name": "Pictures", "cell_budget": 64, "snippets": snippets})
        return config
    return write


def library(path):
    """Every page of the built-in library, as the settings window adds them (written by the page code itself)."""
    bundle = path + ".mjs"
    subprocess.run([os.path.join(ROOT, "ui", "node_modules", ".bin", "rolldown"), os.path.join(HERE, "library_config.ts"),
                    "--format", "esm", "--platform", "node", "-o", bundle], cwd=os.path.join(ROOT, "ui"), check=True,
                   capture_output=True)
    out = subprocess.run(["node", bundle], check=True, capture_output=True, text=True).stdout
    os.remove(bundle)
    config = json.loads(out)
    config.update({"hotkey": "Ctrl+Space", "onboarding_completed": True, "page_hotkeys": {}})
    return config


WRITERS = {"full": ("2 full 8 x 8 pages", full_pages), "library": ("the whole library", library),
           "pictures": ("2 pages + 5 pictures", with_pictures(5)),
           "pictures40": ("2 pages + 21 pictures", with_pictures(21))}


def descendants(pid):
    found = [pid]
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/children" % (pid, task)) as f:
                for child in f.read().split():
                    found += descendants(int(child))
    except OSError:
        pass
    return found


def rollup(pid):
    fields = {}
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                parts = line.split()
                if len(parts) >= 2 and parts[0].endswith(":") and parts[1].isdigit():
                    fields[parts[0][:-1]] = int(parts[1])
    except OSError:
        pass
    return fields


def largest_mappings(pid, count=8):
    by_name = {}
    name = None
    try:
        with open("/proc/%d/smaps" % pid) as f:
            for line in f:
                parts = line.split()
                if parts and "-" in parts[0] and not parts[0].endswith(":"):
                    name = os.path.basename(parts[5]) if len(parts) > 5 else "[anonymous]"
                elif parts and parts[0] == "Pss:":
                    by_name[name] = by_name.get(name, 0) + int(parts[1])
    except OSError:
        return []
    return sorted(by_name.items(), key=lambda kv: -kv[1])[:count]


def keep_smaps(pid, label, r):
    """A copy of the process's whole smaps in the SMAPS folder, named by the measurement and the process."""
    os.makedirs(SMAPS, exist_ok=True)
    name = "".join(c if c.isalnum() else "-" for c in label.split(" (")[0].strip()).strip("-")
    try:
        shutil.copyfile("/proc/%d/smaps" % pid, os.path.join(SMAPS, "%s.%s.%d.smaps" % (name, r, pid)))
    except OSError:
        pass


def role(pid, root):
    if pid == root:
        return "UI"
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            name = os.path.basename(f.read().split(b"\0")[0].decode())
    except OSError:
        return None
    return {"WebKitWebProcess": "web", "WebKitNetworkProcess": "network"}.get(name, name)


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class WindowPixels:
    """The pixels of one X window as the X server holds them, read whole (XGetImage), as a checksum."""

    def __init__(self):
        self.x = ctypes.cdll.LoadLibrary("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XGetImage.restype = ctypes.POINTER(XImage)
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        u = ctypes.POINTER(ctypes.c_uint)
        i = ctypes.POINTER(ctypes.c_int)
        self.x.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), i, i, u, u,
                                        u, u]
        # A window not viewable (yet) answers BadMatch: no image, not the end of the bench.
        handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
        self.ignore = handler(lambda display, event: 0)
        self.x.XSetErrorHandler(self.ignore)
        self.display = self.x.XOpenDisplay(None)

    def size(self, window):
        root, x, y = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
        w, h, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
        if not self.x.XGetGeometry(self.display, window, ctypes.byref(root), ctypes.byref(x), ctypes.byref(y),
                                   ctypes.byref(w), ctypes.byref(h), ctypes.byref(border), ctypes.byref(depth)):
            return None
        return w.value, h.value

    def checksum(self, window):
        """None while the window is not viewable."""
        size = self.size(window)
        if size is None:
            return None
        image = self.x.XGetImage(self.display, window, 0, 0, size[0], size[1], 0xFFFFFFFF, 2)  # ZPixmap
        self.x.XSync(self.display, 0)
        if not image:
            return None
        data = ctypes.string_at(image.contents.data, image.contents.bytes_per_line * image.contents.height)
        self.x.XFree(image.contents.data)
        self.x.XFree(image)
        return zlib.crc32(data)


def settings_window():
    """The settings window, made (hidden) at the start."""
    found = subprocess.run(["xdotool", "search", "--name", "^Kestrova Settings$"],
                           capture_output=True, text=True).stdout.split()
    return int(found[0]) if found else None


def log_time(log_path, text, nth=1):
    """The wall-clock time of the nth debug line holding `text` (GLib stamps them to the millisecond)."""
    with open(log_path, errors="replace") as f:
        for line in f:
            if text in line and "-DEBUG: " in line:
                nth -= 1
                if nth > 0:
                    continue
                stamp = line.split("-DEBUG: ", 1)[1].split(": ", 1)[0]
                h, m, sec = stamp.split(":")
                day = time.time() - time.time() % 86400
                return day + int(h) * 3600 + int(m) * 60 + float(sec)
    return None


def pixel_changes(window, settle=0.5, deadline=10.0, log_path=None):
    """The times the window's pixels changed, up to `settle` seconds without a change once the settings page
    has loaded (the debug line of its load, when `log_path` is given: a window shown before its page is blank
    until then, however long that takes)."""
    pixels = WindowPixels()
    last, changed_at = None, None
    loaded_at = None if log_path else 0.0
    changes = []
    end = time.monotonic() + deadline
    while time.monotonic() < end:
        now_sum = pixels.checksum(window)
        now = time.time()
        if loaded_at is None and log_time(log_path, "page loaded: kestrova-app://localhost/settings.html"):
            loaded_at = now
        if now_sum is None:
            time.sleep(0.001)
            continue
        if now_sum != last:
            last, changed_at = now_sum, now
            changes.append(now)
        elif changed_at is not None and loaded_at is not None and now - max(changed_at, loaded_at) >= settle:
            break
    return changes


def report_opening(how, log_path, opening, changes, asked):
    shown = log_time(log_path, "window settings shown", opening)
    if not changes or shown is None:
        print("    settings window %s: not seen" % how)
        return
    print("    settings window opened %s: shown -> content settled %.0f ms (asked -> settled %.0f ms;"
          " changes at %s ms)" % (how, (changes[-1] - shown) * 1000, (changes[-1] - asked) * 1000,
                                  ", ".join("%.0f" % ((t - shown) * 1000) for t in changes)), flush=True)


def open_settings(argv, env, log_path):
    """Brings the settings window forward by a second start, and times it: to the window shown, and to its
    pixels settled (the last change before half a second without one)."""
    window = settings_window()
    if window is None:
        print("    settings window: none")
        return None
    asked = time.time()
    subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    report_opening("by a second start", log_path, 1, pixel_changes(window), asked)
    return window


def pick_settings_from_tray():
    """Picks Settings in the tray's menu PICK seconds after the menu is up (a user's reach for its first item);
    the time of the pick."""
    sys.path.insert(0, os.path.join(ROOT, "tests", "desktop"))
    import harness
    harness.click_tray(3)
    harness.wait_until("the tray menu", harness.menu_open)
    time.sleep(PICK)
    asked = time.time()
    subprocess.run(["xdotool", "key", "Down", "Return"], check=True)
    return asked


def open_settings_from_tray(window, log_path, opening):
    """Opens the settings window from the tray's menu, and times it as open_settings does."""
    asked = pick_settings_from_tray()
    report_opening("from the tray menu, picked %.1f s after it opened" % PICK, log_path, opening,
                   pixel_changes(window), asked)


def overlay_shown(log_path):
    # Also "window main shown again", the show of a parked overlay.
    return log_time(log_path, "window main shown") is not None


def open_by_road(road, argv, env, log_path):
    """The settings window's first opening by one road, timed as open_settings times it: a second start, the
    overlay's O key (the hotkey held, O typed once the overlay is up), an import link handed to a second start, or
    the tray's menu."""
    window = settings_window()
    if window is None:
        print("    settings window: none")
        return
    if road == "start":
        asked = time.time()
        subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        how = "by a second start"
    elif road == "link":
        asked = time.time()
        subprocess.Popen(argv + [BUNDLE_LINK], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        how = "by an import link"
    elif road == "okey":
        subprocess.run(["xdotool", "keydown", "ctrl+space"], check=True)
        try:
            end = time.monotonic() + 5
            while not overlay_shown(log_path) and time.monotonic() < end:
                time.sleep(0.01)
            # A user's O comes a moment after the overlay is up.
            time.sleep(PICK)
            asked = time.time()
            subprocess.run(["xdotool", "key", "o"], check=True)
        finally:
            subprocess.run(["xdotool", "keyup", "ctrl+space"], check=True)
        how = "by the overlay's O key, typed %.1f s after the overlay was shown" % PICK
    elif road == "tray":
        asked = pick_settings_from_tray()
        how = "from the tray menu, picked %.1f s after it opened" % PICK
    else:
        raise SystemExit("unknown road: " + road)
    report_opening(how, log_path, 1, pixel_changes(window, log_path=log_path), asked)


def tree(process, label):
    per = {}
    for pid in descendants(process.pid):
        r = role(pid, process.pid)
        if r is None:
            continue
        fields = rollup(pid)
        pss, rss, uss = per.get(r, (0, 0, 0))
        per[r] = (pss + fields.get("Pss", 0), rss + fields.get("Rss", 0),
                  uss + fields.get("Private_Clean", 0) + fields.get("Private_Dirty", 0))
        if SMAPS:
            keep_smaps(pid, label, r)
        if MAPS:
            print("    %s %d: %s" % (r, pid, ", ".join("%s %.1f" % (n, kb / 1024) for n, kb in
                                                     largest_mappings(pid))))
    def column(i, named):
        total = sum(v[i] for v in per.values())
        parts = " / ".join(("%s %.1f" if named else "%.1f") % ((r, per[r][i] / 1024) if named else per[r][i] / 1024)
                           for r in ("UI", "web", "network") if r in per)
        return "%6.1f MB (%s)" % (total / 1024, parts)

    others = [r for r in per if r not in ("UI", "web", "network")]
    print("%-26s PSS %s   RSS %s   private %s%s" % (
        label, column(0, True), column(1, False), column(2, False),
        "   also: " + ", ".join(others) if others else ""), flush=True)


def measure(label, argv, env, cwd=None, output=None, log_path=None, road=None):
    start = time.monotonic()
    process = subprocess.Popen(argv, env=env, cwd=cwd, stdout=output, stderr=subprocess.STDOUT)
    try:
        time.sleep(max(0.0, AFTER - (time.monotonic() - start)))
        if process.poll() is not None:
            print("%-26s ended with %s" % (label, process.returncode))
            return
        tree(process, label)
        if road is not None:
            open_by_road(road, argv, env, log_path)
            time.sleep(1)
            tree(process, "  settings window open")
            return
        if log_path is None:
            return
        window = open_settings(argv, env, log_path)
        time.sleep(3)
        tree(process, "  settings window open")
        if window is not None:
            # The window manager's close key: the close request a user makes.
            subprocess.run(["xdotool", "windowactivate", "--sync", str(window)], capture_output=True)
            subprocess.run(["xdotool", "key", "alt+F4"], capture_output=True)
        time.sleep(CLOSED)
        tree(process, "  closed %.0f s before" % CLOSED)
        if window is not None:
            open_settings_from_tray(window, log_path, 2)
    finally:
        process.kill()
        process.wait()
        # The engine's processes end with their UI process; wait so that they count in no later figure.
        time.sleep(1)


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def run_configuration(name, program, road=None):
    label, write = WRITERS[name]
    home = tempfile.mkdtemp(prefix="kestrova-memory-")
    try:
        os.makedirs(home + "/.config/kestrova")
        os.makedirs(home + "/run", mode=0o700)
        path = home + "/.config/kestrova/config.json"
        config = write(path)
        with open(path, "w") as f:
            json.dump(config, f)
        size = os.path.getsize(path)
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/.config",
                   XDG_DATA_HOME=home + "/.local/share", XDG_CACHE_HOME=home + "/.cache",
                   XDG_RUNTIME_DIR=home + "/run")
        timed = SETTINGS or road is not None
        if timed:
            env["G_MESSAGES_DEBUG"] = "kestrova"
            # The page is let go 5 minutes after its window hides; a minute here keeps a run short.
            env.setdefault("KESTROVA_HIDDEN_PAGE_KEEP_S", "60")
        label = "%s (%s)" % (label, ("%.1f MB" % (size / 1e6)) if size > 1e6 else "%.0f KB" % (size / 1e3))
        if road is not None:
            label += ", %s, load %s" % (program, loadavg())
        with open(home + "/output", "w") as output:
            measure(label, [program], env, output=output, log_path=home + "/output" if timed else None, road=road)
    finally:
        shutil.rmtree(home, ignore_errors=True)


def main():
    print("load before: %s   measured %.0f s after the start" % (loadavg(), AFTER))
    if ROADS:
        for n in range(ROUNDS):
            for road in ROADS:
                for name in CONFIGS:
                    for program in PROGRAMS:
                        run_configuration(name, program, road)
        print("load after: %s" % loadavg())
        return
    for name in CONFIGS:
        if name == "floor":
            floor_dir = tempfile.mkdtemp(prefix="kestrova-floor-")
            try:
                binary = os.path.join(floor_dir, "floor_web64")
                flags = subprocess.run(["pkg-config", "--cflags", "--libs", "gtk+-3.0", "webkit2gtk-4.1", "x11"],
                                       check=True, capture_output=True, text=True).stdout.split()
                subprocess.run(["cc", "-O2", "-o", binary, os.path.join(FLOORS, "floor_web64.c")] + flags,
                               check=True)
                measure("floor: one bare view", [binary, "webkit", "space", "web64.html", "FloorWeb64"],
                        dict(os.environ), cwd=FLOORS, output=subprocess.DEVNULL)
            finally:
                shutil.rmtree(floor_dir, ignore_errors=True)
            continue
        run_configuration(name, PROGRAM)
    print("load after: %s" % loadavg())


if len(sys.argv) == 4 and sys.argv[1] == "--write":
    # memory.py --write <configuration> <file>: writes one of the configurations for another bench. Worked out
    # before the file is opened: a writer may write the file itself first (full_pages.py does).
    config = WRITERS[sys.argv[2]][1](sys.argv[3])
    with open(sys.argv[3], "w") as f:
        json.dump(config, f)
else:
    main()
