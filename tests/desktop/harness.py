"""The desktop and e2e suites' harness: the program started with a home of its own, its windows read with
xwininfo, xdotool's XTEST keys and clicks, the tray, and waits for a condition with a deadline. Our windows'
accessible trees are read with accessible.py beside it."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

ARGS = None  # the running suite's command line: Grabber takes its --grab-key
DEADLINE = 15.0
SCREEN = (1600, 1000)


def wait_until(what, predicate, deadline=DEADLINE):
    end = time.monotonic() + deadline
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.02)


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def xdotool(*args):
    return run("xdotool", *args).strip()


# A line of `xwininfo -root -tree`: id, name, class, geometry and absolute position.
TREE_LINE = re.compile(r'^(\s*)(0x[0-9a-f]+) "(.*)": \((.*)\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+)')


def window_tree():
    # xwininfo fails when a window goes away while it walks the tree: the walk is then taken again.
    def attempt():
        walk = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True)
        return walk.stdout if walk.returncode == 0 else None
    return wait_until("a snapshot of the window tree", attempt)


def windows():
    out = []
    for line in window_tree().splitlines():
        m = TREE_LINE.match(line)
        if m:
            out.append({"depth": len(m.group(1)), "id": int(m.group(2), 16), "name": m.group(3),
                        "class": m.group(4), "size": (int(m.group(5)), int(m.group(6))),
                        "at": (int(m.group(9)), int(m.group(10)))})
    return out


def window_titled(title):
    """Our top-level window with exactly this title (xdotool's search ignores case)."""
    for w in windows():
        if w["name"] == title and w["class"].startswith('"kestrova'):  # the program or the one with test pages
            return w
    return None


def viewable(window_id):
    info = subprocess.run(["xwininfo", "-id", str(window_id)], capture_output=True, text=True)
    return info.returncode == 0 and "IsViewable" in info.stdout


def geometry(window_id):
    info = run("xwininfo", "-id", str(window_id))
    get = lambda key: int(re.search(key + r":\s+(-?\d+)", info).group(1))
    return (get("Absolute upper-left X"), get("Absolute upper-left Y"), get("Width"), get("Height"))


def active_window():
    try:
        return int(xdotool("getactivewindow"))
    except subprocess.CalledProcessError:
        return None


def input_focus():
    """The client window that has the keyboard's focus on the X server (where typed keys go)."""
    try:
        return int(xdotool("getwindowfocus"))
    except (subprocess.CalledProcessError, ValueError):
        return None


def shape_empty(window_id):
    """A window kept mapped while hidden has a shape that leaves nothing of it on screen: none, or one pixel
    outside the window."""
    info = subprocess.run(["xwininfo", "-shape", "-id", str(window_id)], capture_output=True, text=True)
    extents = re.search(r"Window shape extents:\s+(\d+)x(\d+)\+?(-?\d+)\+?(-?\d+)", info.stdout)
    if extents is None:
        return False
    width, height, x, y = (int(n) for n in extents.groups())
    return width * height <= 1 or x + width <= 0 or y + height <= 0


def transparent(window_id):
    """A window kept mapped while hidden under mutter or xfwm4's compositor keeps its shape and asks the
    compositor to draw it with no opacity at all."""
    out = subprocess.run(["xprop", "-id", str(window_id), "_NET_WM_WINDOW_OPACITY"], capture_output=True,
                         text=True).stdout
    return re.search(r"=\s*0\s*$", out) is not None


def shown(title):
    """The window on screen for the user: mapped, and not hidden with an empty shape or no opacity."""
    w = window_titled(title)
    return w if w is not None and viewable(w["id"]) and not shape_empty(w["id"]) and not transparent(w["id"]) \
        else None


def screen():
    """The screen's pixels."""
    grab = ("import gi, sys; gi.require_version('Gdk', '3.0'); from gi.repository import Gdk; Gdk.init([]);"
            "root = Gdk.get_default_root_window();"
            "sys.stdout.buffer.write(Gdk.pixbuf_get_from_window(root, 0, 0, root.get_width(), root.get_height())"
            ".get_pixels())")
    # Debian's own Python has the GObject bindings.
    return subprocess.run(["/usr/bin/python3", "-c", grab], check=True, capture_output=True).stdout


def settled_screen():
    """The screen once two grabs half a second apart agree, else None."""
    first = screen()
    time.sleep(0.5)
    return first if screen() == first else None


def tray_icon():
    """Our tray icon: a window of ours nested inside the tray (not a child of the root window)."""
    for w in windows():
        if w["name"].startswith("kestrova") and w["depth"] > 5 and w["size"][0] >= 16 and w["size"][0] <= 64:
            return w
    return None


def plain_user():
    """The user a test runs the program as where rights matter: uid and gid 65534 (nobody) when the tests run as
    root, who reads any file; the tests' own user otherwise."""
    return (65534, 65534) if os.geteuid() == 0 else (os.getuid(), os.getgid())


class Program:
    """One start of the program with a home of its own. With `plain`, it runs as plain_user() with a D-Bus
    session bus of its own (another user may not use the session's), and its home belongs to that user; what
    `prepare` makes stays the tests' user's unless it hands it over (os.chown to plain_user()). `env` sets
    variables for this start over the tests' own environment (None: unset)."""

    def __init__(self, binary, config=None, accessible=False, prepare=None, plain=False, home=None, env=None):
        # A restart is given the home of the start before it.
        self.home = home or tempfile.mkdtemp(prefix="kestrova-test-")
        self.bus = None
        # Run as another user: every command of the program's (its bus, the reading of its windows) is
        # started through setpriv.
        self.as_user = Program.run_as() if plain else []
        # A GTK or GLib critical (a misuse of the toolkit) ends the program, and the test with it.
        self.env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=self.home + "/.config",
                        XDG_DATA_HOME=self.home + "/.local/share", XDG_RUNTIME_DIR=self.home + "/run",
                        G_MESSAGES_DEBUG="kestrova", G_DEBUG=os.environ.get("G_DEBUG", "fatal-criticals"))
        if accessible:
            # The session turns the accessibility bridge off; a test that reads our windows through AT-SPI
            # turns it on for the program.
            self.env.pop("NO_AT_BRIDGE", None)
        for name, value in (env or {}).items():
            if value is None:
                self.env.pop(name, None)
            else:
                self.env[name] = value
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=home is not None)
        if config is not None:
            os.makedirs(self.home + "/.config/kestrova")
            with open(self.home + "/.config/kestrova/config.json", "w") as f:
                json.dump(config, f)
        if plain:
            self._own_home()
        if prepare is not None:
            prepare(self.home)  # puts what the test needs in the home before the start
        self.errors = open(self.home + "/output", "w+")
        if plain:
            self._start_bus(accessible)
            binary = self._runnable(binary)
        # GLib writes debug messages to standard output.
        self.process = subprocess.Popen(self.as_user + [binary], env=self.env, stderr=self.errors, stdout=self.errors)

    @staticmethod
    def run_as():
        """The command prefix that runs a command as plain_user()."""
        if os.geteuid() != 0:
            return []
        uid, gid = plain_user()
        return ["setpriv", "--reuid=%d" % uid, "--regid=%d" % gid, "--clear-groups", "--"]

    def _own_home(self):
        uid, gid = plain_user()
        for folder, dirs, files in os.walk(self.home):
            for name in [folder] + [os.path.join(folder, n) for n in dirs + files]:
                os.chown(name, uid, gid)
        os.makedirs(self.home + "/.config/kestrova", exist_ok=True)
        os.chown(self.home + "/.config", uid, gid)
        os.chown(self.home + "/.config/kestrova", uid, gid)

    def _start_bus(self, accessible):
        """A session bus of the program's user, and with `accessible` the accessibility bus it starts: the
        program and the reading of its windows are given its address."""
        self.bus = subprocess.Popen(self.as_user + ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                    env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.stdout.readline().strip()
        if not self.env["DBUS_SESSION_BUS_ADDRESS"]:
            raise AssertionError("the program's session bus did not start")
        if accessible:
            answer = subprocess.run(self.as_user + ["gdbus", "call", "--session", "--dest", "org.a11y.Bus",
                                                    "--object-path", "/org/a11y/bus", "--method",
                                                    "org.a11y.Bus.GetAddress"],
                                    env=self.env, check=True, capture_output=True, text=True, timeout=60).stdout
            self.env["AT_SPI_BUS_ADDRESS"] = re.search(r"'([^']+)'", answer).group(1)

    def _runnable(self, binary):
        """The binary, or a copy of it in the home where the program's user may not reach it (a clone in a
        folder only its owner may enter)."""
        if subprocess.run(self.as_user + ["test", "-x", binary]).returncode == 0:
            return binary
        copy = self.home + "/kestrova"
        shutil.copy2(binary, copy)
        os.chown(copy, *plain_user())
        return copy

    def accessible_texts(self, title, name=""):
        """The accessible names and the texts inside the element of our window `title` with the accessible name
        `name` (the whole window without one), read through AT-SPI on the accessibility bus of a `plain` start; None while there
        is no such element."""
        # Read as the program's user, whom its accessibility bus lets call into the program; the reading is given
        # accessible.py's text, since that user may not reach the tests' folder.
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "accessible.py")) as f:
            helpers = f.read()
        read = subprocess.run(self.as_user + ["/usr/bin/python3", "-c", READ_ACCESSIBLE, helpers, title, name],
                              env=self.env, cwd="/", capture_output=True, text=True, timeout=60)
        return json.loads(read.stdout) if read.returncode == 0 and read.stdout.strip() else None

    def output(self):
        with open(self.home + "/output") as f:
            return f.read()

    def wait_ready(self):
        # A first start brings up the web process and three pages: on a busy machine that takes a while.
        try:
            wait_until("the pages to load", lambda: "all pages loaded" in self.output() or self.process.poll() is not None,
                       deadline=60)
        except AssertionError as e:
            # What the program said, and which of the engine's processes it has, tell a stalled start apart.
            children = subprocess.run(["ps", "-o", "pid,stat,etime,args", "--ppid", str(self.process.pid)],
                                      capture_output=True, text=True).stdout
            raise AssertionError("%s\nits processes:\n%s\nits output:\n%s" % (e, children, self.output())) from None
        self.assert_running()
        return wait_until("the tray icon to dock", tray_icon)

    def calls(self):
        """The commands the overlay page has called, in order."""
        return re.findall(r"call from main: (\S+)", self.output())

    def release_hotkey(self):
        """Lets go of Ctrl+Space and waits until the program has seen the hold end."""
        ended = self.output().count("hotkey hold ended")
        xdotool("keyup", "space", "ctrl")
        wait_until("the hold to end", lambda: self.output().count("hotkey hold ended") > ended)

    def assert_running(self):
        if self.process.poll() is not None:
            raise AssertionError("the program ended with %s:\n%s" % (self.process.returncode, self.output()))

    def page_loads(self, page):
        return self.output().count("page loaded: kestrova-app://localhost/" + page)

    def stop(self, keep_home=False):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.bus is not None:
            self.bus.kill()
            self.bus.wait()
            self.bus.stdout.close()
        self.errors.close()
        if not keep_home:
            shutil.rmtree(self.home, ignore_errors=True)


# Run apart, on the bus given in AT_SPI_BUS_ADDRESS (a process's AT-SPI keeps the first bus it found), with
# accessible.py's text: prints the names and texts under the named element of a window as JSON, or nothing while
# there is no such element.
READ_ACCESSIBLE = """
import json, sys
exec(sys.argv[1])

def texts(node, depth=0):
    if node is None or depth > 30:
        return []
    own = [t for t in (node.get_name(), text_of(node)) if t]
    return own + [t for i in range(node.get_child_count())
                                     for t in texts(node.get_child_at_index(i), depth + 1)]

frame = window_frame(sys.argv[2])
node = find(frame, named(sys.argv[3])) if sys.argv[3] else frame
if node is not None:
    print(json.dumps(texts(node)))
"""


def config(**fields):
    # In the form the overlay page leaves it: a configuration it must migrate is written back at start and the
    # shortcuts registered again, which a test's first press would race.
    c = {"hotkey": "Ctrl+Space", "pages": [], "saved_themes": [], "page_hotkeys": {}, "added_library_pages": [],
         "overlay_shortcuts": {"pin_toggle": "P", "page_picker": "Tab", "screenshot": "S", "open_settings": "O",
                               "search": "/"},
         "onboarding_completed": True}
    c.update(fields)
    return c


def snippet(n, content):
    return {"id": "s%d" % n, "name": "snippet %d" % n, "content": content, "description": "", "content_type": "text",
            "col": n - 1, "row": 0, "col_span": 1, "row_span": 1}


SNIPPET_PAGE = {"id": "p1", "name": "Page", "cell_budget": 6,
                "snippets": [snippet(1, "first snippet"), snippet(2, "second snippet")]}


def kill_children(pid):
    """Ends the engine's processes of a program (a stalled page's web process would run on)."""
    children = subprocess.run(["pgrep", "-P", str(pid)], capture_output=True, text=True).stdout.split()
    for child in children:
        subprocess.run(["kill", "-9", child], check=False)


def click_tray(button):
    icon = tray_icon()
    x, y = icon["at"][0] + icon["size"][0] // 2, icon["at"][1] + icon["size"][1] // 2
    xdotool("mousemove", str(x), str(y), "click", str(button))


def menu_open():
    # The tray menu pops up as a window of ours below the tray.
    return any(w["name"] == "kestrova" and w["depth"] <= 5 and w["at"][1] > 0 and w["size"][1] > 40
               and viewable(w["id"]) for w in windows())


def choose_from_tray_menu(item):
    """Opens the menu with the right button and picks "Settings" (the first item) or "Quit" (the last)."""
    click_tray(3)
    wait_until("the tray menu", menu_open)
    xdotool("key", "Down" if item == "Settings" else "Up", "Return")


class Grabber:
    """Another X client holding a key combination."""

    def __init__(self, keysym, mask):
        self.process = subprocess.Popen([ARGS.grab_key, keysym, str(mask)], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        self.answer = self.process.stdout.readline().strip()

    def stop(self):
        self.process.stdin.close()
        self.process.wait()


class PlainWindow:
    """A window of another program, focused."""

    def __init__(self):
        self.process = subprocess.Popen(["xmessage", "-name", "plain", "a plain window"], stderr=subprocess.DEVNULL)
        self.id = wait_until("the plain window", self._find)
        wait_until("the plain window to have the focus", lambda: active_window() == self.id)

    def _find(self):
        try:
            return int(xdotool("search", "--onlyvisible", "--classname", "plain").split()[0])
        except subprocess.CalledProcessError:
            return None

    def stop(self):
        self.process.kill()
        self.process.wait()
