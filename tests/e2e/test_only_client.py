"""The real program as the only client of a new X server, as xvfb-run, an xinit
session or a kiosk starts it, with every core busy: each start shows the window.

An X server resets itself when its last client leaves, and while it does, it
hangs up on new connections. A program that looked for the server and left
before its real connection was made could fall into that reset; so could one
started just as a short-lived client (xsetroot, say) left. Nothing else
connects to the server while the program starts: the window is looked for in
the server's framebuffer file."""

import concurrent.futures
import os
import random
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from Xlib import display as xdisplay

from saltino_x11 import XSession, count_not

PROGRAM = os.environ["SALTINO_PROGRAM"]
STARTS = 150
AT_ONCE = 4
SILVER = (0xC0, 0xC0, 0xC0)
# The control panel, where the window shows with no window manager to move it.
PANEL = (192 + 512, 16, 192 + 700, 16 + 526)
PANEL_AREA = (PANEL[2] - PANEL[0]) * (PANEL[3] - PANEL[1])


def start_once(client_leaves):
    """None where the window showed; else what happened instead. With
    client_leaves, another client is there as the program starts, and leaves
    within the next 30 ms, while the program connects."""
    with XSession(framebuffer=True) as x:
        other = xdisplay.Display(x.display) if client_leaves else None
        x.start(PROGRAM)
        if other is not None:
            time.sleep(random.uniform(0, 0.03))
            other.close()
        try:
            x.wait_until(lambda: count_not(x.framebuffer(), PANEL, SILVER) < PANEL_AREA // 2,
                         "the window showing", timeout=60)
        except AssertionError as failure:
            return str(failure)
        return None


class OnlyClientTest(unittest.TestCase):
    def setUp(self):
        # One busy loop for each core this test may run on.
        self.load = [subprocess.Popen([sys.executable, "-c", "while True: pass"])
                     for _ in os.sched_getaffinity(0)]
        self.addCleanup(self.stop_load)

    def stop_load(self):
        for loop in self.load:
            loop.kill()
            loop.wait()

    def assert_every_start_shows_the_window(self, client_leaves):
        with concurrent.futures.ThreadPoolExecutor(AT_ONCE) as pool:
            outcomes = list(pool.map(lambda _: start_once(client_leaves), range(STARTS)))
        failures = [outcome for outcome in outcomes if outcome is not None]
        if failures:
            self.fail(f"{len(failures)} of {STARTS} starts showed no window; the first: {failures[0]}")

    def test_every_start_shows_the_window(self):
        self.assert_every_start_shows_the_window(client_leaves=False)

    def test_every_start_as_another_client_leaves(self):
        self.assert_every_start_shows_the_window(client_leaves=True)


class RefusedTest(unittest.TestCase):
    """A server that refuses the program, one that wants a cookie the program
    has not got: the program tells the server's reason once, says that it
    found no display server, and ends with status 1."""

    def test_refused_once(self):
        cookies = tempfile.NamedTemporaryFile(suffix=".Xauthority")
        self.addCleanup(cookies.close)
        subprocess.run(["xauth", "-f", cookies.name, "add", ":0", ".", "0123456789abcdef0123456789abcdef"],
                       check=True, capture_output=True)
        with XSession(server_options=["-auth", cookies.name]) as x:
            x.env["XAUTHORITY"] = os.path.join(x.runtime.name, "none")
            x.start(PROGRAM)
            code = x.wait_for_exit()
            said = x.program_output()
        self.assertEqual(code, 1, said)
        self.assertEqual(said.count("Authorization required"), 1, said)
        self.assertIn("saltino: no display server can be reached", said)


class SilentServerTest(unittest.TestCase):
    """A server that takes the connection and never answers it, as one in the
    middle of its reset once did: the program does not wait for ever, but
    says that it found no display server and ends with status 1."""

    def test_no_answer_is_given_up(self):
        os.makedirs("/tmp/.X11-unix", mode=0o1777, exist_ok=True)
        number = next(n for n in range(300, 400) if not os.path.exists(f"/tmp/.X11-unix/X{n}")
                      and not os.path.exists(f"/tmp/.X{n}-lock"))
        path = f"/tmp/.X11-unix/X{number}"
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        server.bind(path)
        self.addCleanup(os.unlink, path)
        self.addCleanup(server.close)
        server.listen(16)
        taken = []
        # Every connection is taken and kept open without a word.
        threading.Thread(target=lambda: [taken.append(server.accept()) for _ in iter(int, 1)], daemon=True).start()
        with XSession() as x:
            x.env["DISPLAY"] = f":{number}"
            x.start(PROGRAM)
            code = x.wait_for_exit(timeout=60)
            said = x.program_output()
        self.assertEqual(code, 1, said)
        self.assertIn("saltino: no display server can be reached", said)
        self.assertGreater(len(taken), 1, "the program asked again")


if __name__ == "__main__":
    sys.exit(unittest.main())
