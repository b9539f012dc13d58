#!/usr/bin/env python3
"""Live values in the real program: a live snippet whose key the user saved, pointing at a loopback HTTPS
server. The overlay switches live values on at start, the key comes out of the session's keyring and goes to
the server, and the value reaches the overlay's cell (read through AT-SPI); a show of the overlay fetches again
only once the last fetch is a minute old; config.json never holds the key.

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
from accessible import find, named, window_frame  # noqa: E402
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
        spec = {"preset": "custom", "url": "https://127.0.0.1:%d/counter" % ports["https"], "json_path": "n",
                "key_id": KEY_ID, "format": "number", "interval_min": 60}
        page = {"id": "page-1", "name": "Live", "cell_budget": 6, "snippets": [
            {"id": "snp-live", "name": "Count", "content": json.dumps(spec, separators=(",", ":")),
             "description": "", "content_type": "live", "col": 0, "row": 0, "col_span": 1, "row_span": 1}]}
        os.environ["KESTROVA_CA_FILE"] = ports["ca"]
        self.program = desk.Program(ARGS.program, config(pages=[page]), accessible=True)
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

    def cell_reads(self, value):
        """The overlay's live cell shows this value (the server answers 42, then 43...)."""
        return find(window_frame("Kestrova"), named(value)) is not None

    def test_the_saved_key_fetches_the_value_and_the_hotkey_refreshes(self):
        self.program.wait_ready()
        wait_until("the overlay to switch live values on", lambda: "set_live_enabled" in self.program.calls())
        self.assertIn("get_live_values", self.program.calls())
        fetched = wait_until("the fetch", lambda: [r for r in self.requests() if r[1] == "/counter"])
        self.assertEqual(fetched[0][0], "GET")
        self.assertEqual(fetched[0][2], "Bearer " + KEY)  # the key from the keyring, trimmed when it was saved
        first_fetch = time.monotonic()

        # The value reaches the overlay; within the minute a show fetches nothing.
        xdotool("keydown", "ctrl+space")
        wait_until("the overlay", lambda: shown("Kestrova"))
        wait_until("the value in the cell", lambda: self.cell_reads("42"))
        xdotool("keyup", "space", "ctrl")
        wait_until("the overlay to hide", lambda: not shown("Kestrova"))
        self.assertEqual(len([r for r in self.requests() if r[1] == "/counter"]), 1)
        # Once the last fetch began a minute before, the next show fetches again, with the key again, and the
        # cell shows the new value.
        while time.monotonic() < first_fetch + 61:
            time.sleep(0.5)
        xdotool("keydown", "ctrl+space")
        wait_until("the overlay", lambda: shown("Kestrova"))
        again = wait_until("the show's fetch", lambda: [r for r in self.requests() if r[1] == "/counter"][1:])
        self.assertEqual(again[0][2], "Bearer " + KEY)
        wait_until("the new value in the cell", lambda: self.cell_reads("43"))
        xdotool("keyup", "space", "ctrl")
        wait_until("the overlay to hide", lambda: not shown("Kestrova"))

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
