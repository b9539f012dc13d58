#!/usr/bin/env python3
"""Live values in the real program: a live snippet whose key the user saved, pointing at a loopback HTTPS
server. The overlay switches live values on at start, the key comes out of the session's keyring and goes to
the server, "live-updated" reaches the windows; a show of the overlay fetches again only once the last fetch is
a minute old; config.json never holds the key.

    live_test.py --program build/kestrova --server tests/desktop/live_http_server.py \
        --store-key build/tests/desktop/kestrova_store_live_key
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
import harness as desk  # noqa: E402
from harness import config, shown, wait_until, xdotool  # noqa: E402

ARGS = None
KEY = "sk-e2e-" + str(os.getpid())
KEY_ID = "live-e2e-" + str(os.getpid())


class LiveTest(unittest.TestCase):
    def setUp(self):
        self.cleanups = []
        self.log = tempfile.mktemp(prefix="kestrova-live-log-")
        self.server = subprocess.Popen([sys.executable, ARGS.server, "--log", self.log], stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, text=True)
        self.cleanups.append(self.stop_server)
        ports = json.loads(self.server.stdout.readline())
        subprocess.run([ARGS.store_key, KEY_ID, "  " + KEY + "\n"], check=True)
        # An hour's interval: only the shows of the overlay fetch again.
        spec = {"preset": "custom", "url": "https://127.0.0.1:%d/count" % ports["https"], "json_path": "n",
                "key_id": KEY_ID, "format": "number", "interval_min": 60}
        page = {"id": "page-1", "name": "Live", "cell_budget": 6, "snippets": [
            {"id": "snp-live", "name": "Count", "content": json.dumps(spec, separators=(",", ":")),
             "description": "", "content_type": "live", "col": 0, "row": 0, "col_span": 1, "row_span": 1}]}
        os.environ["KESTROVA_CA_FILE"] = ports["ca"]
        self.program = desk.Program(ARGS.program, config(pages=[page]))
        del os.environ["KESTROVA_CA_FILE"]
        self.cleanups.append(self.program.stop)

    def stop_server(self):
        self.server.stdin.close()
        self.server.wait(timeout=10)
        if os.path.exists(self.log):
            os.remove(self.log)

    def tearDown(self):
        subprocess.run(["xdotool", "keyup", "ctrl", "space"], check=False)
        for stop in reversed(self.cleanups):
            stop()

    def requests(self):
        try:
            with open(self.log) as f:
                return [line.split(" ", 2) for line in f.read().splitlines()]
        except FileNotFoundError:
            return []

    def value_broadcasts(self):
        """The "live-updated" maps sent with the snippet's value and nothing loading. Maps that come close
        together go out as one, so the loading map and the value's may be a single broadcast."""
        return len([line for line in self.program.output().splitlines()
                    if "event live-updated:" in line and '"loading":false' in line and '"value":null' not in line])

    def test_the_saved_key_fetches_the_value_and_the_hotkey_refreshes(self):
        self.program.wait_ready()
        wait_until("the overlay to switch live values on", lambda: "set_live_enabled" in self.program.calls())
        self.assertIn("get_live_values", self.program.calls())
        fetched = wait_until("the fetch", lambda: [r for r in self.requests() if r[1] == "/count"])
        self.assertEqual(fetched[0][0], "GET")
        self.assertEqual(fetched[0][2], "Bearer " + KEY)  # the key from the keyring, trimmed when it was saved
        wait_until("the value's broadcast", lambda: self.value_broadcasts() >= 1)

        first_fetch = time.monotonic()

        def show_and_hide():
            xdotool("keydown", "ctrl+space")
            wait_until("the overlay", lambda: shown("Kestrova"))
            xdotool("keyup", "space", "ctrl")
            wait_until("the overlay to hide", lambda: not shown("Kestrova"))

        # Within the minute a show fetches nothing (and has nothing new to broadcast).
        show_and_hide()
        self.assertEqual(len([r for r in self.requests() if r[1] == "/count"]), 1)
        # Once the last fetch began a minute before, the next show fetches again, with the key again.
        while time.monotonic() < first_fetch + 61:
            time.sleep(0.5)
        before = self.value_broadcasts()
        show_and_hide()
        again = wait_until("the show's fetch", lambda: [r for r in self.requests() if r[1] == "/count"][1:])
        self.assertEqual(again[0][2], "Bearer " + KEY)
        wait_until("its value's broadcast", lambda: self.value_broadcasts() >= before + 1)

        self.assertEqual(subprocess.run([ARGS.store_key, "--has", KEY_ID]).returncode, 0)
        with open(self.program.home + "/.config/kestrova/config.json") as f:
            self.assertNotIn(KEY, f.read())
        self.program.assert_running()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--server", required=True)
    parser.add_argument("--store-key", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
