"""The real program under a stacking window manager (openbox), which frames and places its windows."""

import os
import subprocess
import sys
import time
import unittest

from Xlib import X, display as xdisplay, protocol

from saltino_x11 import XSession

PROGRAM = os.environ["SALTINO_PROGRAM"]
SCREEN = (1024, 768)
PANEL_LEFT = 512


class WindowManagerTest(unittest.TestCase):
    def setUp(self):
        self.x = XSession(*SCREEN)
        self.addCleanup(self.x.close)
        self.manager = subprocess.Popen(["openbox", "--sm-disable"], env=self.x.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(self.stop, self.manager)
        self.connection = xdisplay.Display(self.x.display)
        self.addCleanup(self.connection.close)
        self.wait_for_manager()
        self.program = self.x.start(PROGRAM)
        self.addCleanup(self.stop, self.program)
        self.window = self.x.find_window("Saltino", timeout=30)

    @staticmethod
    def stop(process):
        if process.poll() is None:
            process.kill()
        process.wait(timeout=10)

    def wait_for_manager(self, timeout=20):
        check = self.connection.intern_atom("_NET_SUPPORTING_WM_CHECK")
        root = self.connection.screen().root
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if root.get_full_property(check, X.AnyPropertyType) is not None:
                return
            time.sleep(0.1)
        self.fail("openbox did not start")

    def frame(self, window, timeout=10):
        """The outer frame's left, top, width and height: the window's ancestor just below the root."""
        root = self.connection.screen().root
        deadline = time.monotonic() + timeout
        while True:
            current = self.connection.create_resource_object("window", window)
            while True:
                parent = current.query_tree().parent
                if parent == root:
                    break
                current = parent
            geometry = current.get_geometry()
            if current.id != window or time.monotonic() > deadline:
                return geometry.x, geometry.y, geometry.width, geometry.height
            time.sleep(0.1)

    def client_origin(self, window):
        root = self.connection.screen().root
        origin = root.translate_coords(self.connection.create_resource_object("window", window), 0, 0)
        return origin.x, origin.y

    def settle(self, window, seconds=0.3, samples=4):
        """The frame once it has kept still over several samples."""
        seen = [self.frame(window)]
        while len(seen) < samples or len(set(seen[-samples:])) != 1:
            time.sleep(seconds)
            seen.append(self.frame(window))
        return seen[-1]

    def test_frame_placed_and_about_box_centred(self):
        left, top, width, height = self.settle(self.window)
        self.assertEqual((left, top), (192, 16), "the outer frame's top-left")
        client_left, client_top = self.client_origin(self.window)
        self.assertGreater(width, 700, "openbox framed the window at its sides")
        self.assertGreater(height, 544, "openbox framed the window with a title bar")

        self.x.click(client_left + PANEL_LEFT + 96 + 37, client_top + 336 + 12)  # ?
        about = self.x.wait_for_other_window("Saltino", [self.window])

        # Centred on the screen by its outer frame, which openbox puts round
        # it only after it is shown.
        time.sleep(1)
        left, top, width, height = self.settle(about)
        self.assertLessEqual(abs(left + width / 2 - SCREEN[0] / 2), 1, "centred across")
        self.assertLessEqual(abs(top + height / 2 - SCREEN[1] / 2), 1, "centred down")
        self.assertNotEqual((left, top), self.client_origin(about), "openbox framed the about box")
        self.x.keys(about, "Return")
        self.x.wait_until_gone(about)

    def test_window_manager_close_ends_the_program(self):
        self.settle(self.window)
        # What the close button does: ask the window manager to close the window.
        root = self.connection.screen().root
        close = self.connection.intern_atom("_NET_CLOSE_WINDOW")
        target = self.connection.create_resource_object("window", self.window)
        event = protocol.event.ClientMessage(window=target, client_type=close,
                                             data=(32, [X.CurrentTime, 2, 0, 0, 0]))
        root.send_event(event, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.connection.sync()
        try:
            code = self.program.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.fail("the window manager's close request did not end the program")
        self.assertEqual(code, 0, self.x.program_output())


if __name__ == "__main__":
    sys.exit(unittest.main())
