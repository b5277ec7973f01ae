"""The real program under a stacking window manager (openbox), which frames and places its windows."""

import os
import subprocess
import sys
import tempfile
import unittest

from Xlib import X, display as xdisplay, protocol

from saltino_layout import PANEL_LEFT
from saltino_x11 import XSession, describe_process, start_tied, wait_until

PROGRAM = os.environ["SALTINO_PROGRAM"]
SCREEN = (1024, 768)


class WindowManagerTest(unittest.TestCase):
    def setUp(self):
        self.x = XSession(*SCREEN)
        self.addCleanup(self.x.close)
        self.manager_log = tempfile.TemporaryFile(mode="w+")
        self.addCleanup(self.manager_log.close)
        self.manager = start_tied(["openbox", "--sm-disable"], env=self.x.env, stdout=self.manager_log,
                                  stderr=subprocess.STDOUT)
        self.addCleanup(self.stop_manager)
        self.connection = xdisplay.Display(self.x.display)
        self.addCleanup(self.connection.close)
        self.wait_for_manager()
        self.x.start(PROGRAM)
        self.window = self.x.find_window("Saltino", timeout=30)

    def stop_manager(self):
        if self.manager.poll() is None:
            self.manager.kill()
        self.manager.wait(timeout=10)

    def wait_for_manager(self):
        check = self.connection.intern_atom("_NET_SUPPORTING_WM_CHECK")
        root = self.connection.screen().root
        wait_until(lambda: root.get_full_property(check, X.AnyPropertyType) is not None, "openbox starting",
                   explain=lambda: describe_process("openbox", self.manager, self.manager_log),
                   gave_up=lambda: self.manager.poll() is not None)

    def outer_frame(self, window):
        """The window's ancestor just below the root, once there is one, and its left, top, width and height."""
        root = self.connection.screen().root
        current = self.connection.create_resource_object("window", window)
        while True:
            parent = current.query_tree().parent
            if parent == root:
                break
            current = parent
        if current.id == window:
            return None
        geometry = current.get_geometry()
        return geometry.x, geometry.y, geometry.width, geometry.height

    def settle(self, window, placed, what, seconds=0.3, samples=4):
        """The outer frame once it is where placed() wants it and has kept
        still there over several samples: the program moves a window again
        once it learns the size of its frame."""
        seen = []

        def still():
            seen.append(self.outer_frame(window))
            last = seen[-samples:]
            return len(last) == samples and len(set(last)) == 1 and last[0] is not None and placed(*last[0]) \
                and last[0]
        try:
            return self.x.wait_until(still, what, interval=seconds)
        except AssertionError as failure:
            raise AssertionError(f"{failure}\nthe frames seen last: {seen[-samples:]}") from None

    def client_origin(self, window):
        root = self.connection.screen().root
        origin = root.translate_coords(self.connection.create_resource_object("window", window), 0, 0)
        return origin.x, origin.y

    def test_frame_placed_and_about_box_centred(self):
        left, top, width, height = self.settle(self.window, lambda left, top, *_: (left, top) == (192, 16),
                                               "the outer frame's top-left at 192,16")
        client_left, client_top = self.client_origin(self.window)
        self.assertGreater(width, 700, "openbox framed the window at its sides")
        self.assertGreater(height, 544, "openbox framed the window with a title bar")

        self.x.click(client_left + PANEL_LEFT + 96 + 37, client_top + 336 + 12)  # ?
        about = self.x.wait_for_other_window("Saltino", [self.window])

        # Centred on the screen by its outer frame, which openbox puts round
        # it only after it is shown.
        def centred(left, top, width, height):
            return abs(left + width / 2 - SCREEN[0] / 2) <= 1 and abs(top + height / 2 - SCREEN[1] / 2) <= 1
        left, top, width, height = self.settle(about, centred, "the about box's frame centred on the screen")
        self.assertNotEqual((left, top), self.client_origin(about), "openbox framed the about box")
        self.x.keys(about, "Return")
        self.x.wait_until_gone(about)

    def test_dialogs_have_titles_of_their_own(self):
        # As the window manager shows them: the application's name is not
        # added to the colour picker's title, which its narrow title bar would cut.
        self.settle(self.window, lambda *_: True, "the main window framed")
        client_left, client_top = self.client_origin(self.window)
        self.x.click(client_left + PANEL_LEFT + 40 + 48, client_top + 376 + 12)  # Background Color
        picker = self.x.wait_for_other_window("Color", [self.window])
        self.assertEqual(self.shown_title(picker), "Color")
        self.assertEqual(self.shown_title(self.window), "Saltino")
        self.x.keys(picker, "Escape")
        self.x.wait_until_gone(picker)

    def shown_title(self, window):
        name = self.connection.create_resource_object("window", window).get_full_property(
            self.connection.intern_atom("_NET_WM_NAME"), self.connection.intern_atom("UTF8_STRING"))
        return name.value.decode() if name is not None else None

    def test_window_manager_close_ends_the_program(self):
        self.settle(self.window, lambda *_: True, "the main window framed")
        # What the close button does: ask the window manager to close the window.
        root = self.connection.screen().root
        close = self.connection.intern_atom("_NET_CLOSE_WINDOW")
        target = self.connection.create_resource_object("window", self.window)
        event = protocol.event.ClientMessage(window=target, client_type=close,
                                             data=(32, [X.CurrentTime, 2, 0, 0, 0]))
        root.send_event(event, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.connection.sync()
        self.x.assert_exits_cleanly()


if __name__ == "__main__":
    sys.exit(unittest.main())
