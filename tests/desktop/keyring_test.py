#!/usr/bin/env python3
"""A locked keyring never freezes the program: the settings window asks whether a key is stored (as the live
editor's form does), the session's GNOME Keyring is locked through the Secret Service, and the question brings
up an unlock prompt, which nobody answers. The overlay must still show on the hotkey, about as fast as before
the lock, while the question waits.

The prompt is held by a prompter of the test's own on the session bus: the keyring's prompter (gcr-prompter)
grabs the keyboard while it is open, which keeps every hotkey from every program, so it cannot show whether
our program answers.

    keyring_test.py --program <kestrova with the keyring test pages> --store-key <kestrova_store_live_key>
"""
import argparse
import os
import subprocess
import sys
import threading
import time
import unittest

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness as desk  # noqa: E402
from harness import shown, wait_until, xdotool  # noqa: E402

ARGS = None
OVERLAY = "Kestrova"  # the overlay window's title, whatever its page
KEY_ID = "live-keyring-test"
ANSWER = "keyring-test settings: has true"


def lock_login_keyring():
    subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.secrets",
                    "--object-path", "/org/freedesktop/secrets", "--method", "org.freedesktop.Secret.Service.Lock",
                    "['/org/freedesktop/secrets/collection/login']"], check=True, capture_output=True)


PROMPTER_INTERFACE = """<node><interface name="org.gnome.keyring.internal.Prompter">
  <method name="BeginPrompting"><arg type="o" name="callback" direction="in"/></method>
  <method name="PerformPrompt"><arg type="o" name="callback" direction="in"/><arg type="s" name="type" direction="in"/>
    <arg type="a{sv}" name="properties" direction="in"/><arg type="s" name="exchange" direction="in"/></method>
  <method name="StopPrompting"><arg type="o" name="callback" direction="in"/></method>
</interface></node>"""


class HeldPrompter:
    """The keyring's system prompter: takes every prompt and never answers it, as a user who leaves the unlock
    dialog open. Records the prompts begun."""

    def __init__(self):
        self.begun = []
        self.context = GLib.MainContext.new()
        self.loop = GLib.MainLoop.new(self.context, False)
        self.owned = threading.Event()
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()
        if not self.owned.wait(10):
            raise AssertionError("the test prompter did not get its name on the bus")

    def _serve(self):
        self.context.push_thread_default()
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        info = Gio.DBusNodeInfo.new_for_xml(PROMPTER_INTERFACE).interfaces[0]

        def on_call(connection, sender, path, interface, method, params, invocation):
            if method == "BeginPrompting":
                self.begun.append(params.unpack()[0])
            invocation.return_value(None)  # and no PromptReady ever follows

        bus.register_object("/org/gnome/keyring/Prompter", info, on_call, None, None)
        Gio.bus_own_name_on_connection(bus, "org.gnome.keyring.SystemPrompter", Gio.BusNameOwnerFlags.DO_NOT_QUEUE,
                                       lambda *a: self.owned.set(), None)
        self.loop.run()

    def stop(self):
        self.loop.quit()


class LockedKeyringTest(unittest.TestCase):
    def setUp(self):
        subprocess.run([ARGS.store_key, KEY_ID, "sk-keyring-test"], check=True)
        self.prompter = HeldPrompter()
        self.addCleanup(self.prompter.stop)
        self.program = desk.Program(ARGS.program, desk.config())
        self.addCleanup(self.program.stop)
        self.addCleanup(subprocess.run, ["xdotool", "keyup", "ctrl", "space"], check=False)

    def show_and_hide(self):
        """Seconds from the press of the hotkey until the overlay is on screen."""
        pressed = time.monotonic()
        xdotool("keydown", "ctrl+space")
        wait_until("the overlay", lambda: shown(OVERLAY))
        took = time.monotonic() - pressed
        xdotool("keyup", "space", "ctrl")
        wait_until("the overlay to hide", lambda: not shown(OVERLAY))
        return took

    def test_the_overlay_shows_while_an_unlock_prompt_waits(self):
        self.program.wait_ready()
        wait_until("the stored key's answer", lambda: ANSWER in self.program.output())
        usual = self.show_and_hide()

        lock_login_keyring()
        wait_until("the unlock prompt", lambda: self.prompter.begun)
        answered = self.program.output().count(ANSWER)
        took = self.show_and_hide()
        sys.stderr.write("overlay shown %.2f s after the press unlocked, %.2f s with the prompt open\n" % (usual, took))
        self.assertLess(took, usual + 5.0)
        # The question was still waiting for the prompt all that time.
        self.assertEqual(self.program.output().count(ANSWER), answered)
        self.program.assert_running()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--store-key", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
