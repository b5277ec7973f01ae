"""The real program writes no files and keeps no settings, whatever the user does."""

import os
import sys
import tempfile
import time
import unittest

from saltino_layout import PANEL_LEFT
from saltino_x11 import XSession

PROGRAM = os.environ["SALTINO_PROGRAM"]


def files_written(home, x):
    """Every file under the program's home and runtime folders."""
    return [os.path.join(root, name) for folder in (home, x.runtime.name)
            for root, _, names in os.walk(folder) for name in names]


class NoFilesTest(unittest.TestCase):
    def session(self):
        home = tempfile.TemporaryDirectory()
        self.addCleanup(home.cleanup)
        for folder in (".config", ".local/share", ".local/state", ".cache"):
            os.makedirs(os.path.join(home.name, folder))
        x = XSession(home=home.name)
        self.addCleanup(x.close)
        return home.name, x

    def test_a_written_file_is_found(self):
        home, x = self.session()
        writer = os.path.join(home, "..", os.path.basename(home) + "-writer.sh")
        with open(writer, "w") as script:
            script.write('#!/bin/sh\necho remembered > "$XDG_CONFIG_HOME/saltino.conf"\n')
        os.chmod(writer, 0o755)
        self.addCleanup(os.remove, writer)
        self.assertEqual(x.start(writer).wait(timeout=30), 0)
        self.assertEqual(files_written(home, x), [os.path.join(home, ".config", "saltino.conf")])

    def test_every_command_writes_nothing(self):
        home, x = self.session()
        x.start(PROGRAM)
        window = x.find_window("Saltino", timeout=30)
        left, top, _, _ = x.geometry(window)

        def button(panel_left, panel_top, width, height):
            x.click(left + PANEL_LEFT + panel_left + width // 2, top + panel_top + height // 2)
            time.sleep(0.3)

        time.sleep(0.5)
        button(70, 14, 36, 26)     # Stop
        button(22, 14, 44, 26)     # Start
        button(113, 14, 40, 26)    # Clear
        button(16, 336, 75, 25)    # x y Info
        button(51, 440, 75, 25)    # Capture
        x.wait_for_clipboard("image/png")
        x.click(left + PANEL_LEFT + 32 + 6, top + 128 + 8)  # formula 2
        x.click(left + PANEL_LEFT + 38 + 100, top + 193 + 10)  # slider a, a page step
        button(70, 14, 36, 26)     # Stop

        button(96, 336, 75, 25)    # ?
        about = x.wait_for_other_window("Saltino", [window])
        x.keys(about, "Return")
        x.wait_until_gone(about)

        button(40, 376, 97, 25)    # Background Color
        picker = x.wait_for_other_window("Color", [])
        x.keys(picker, "alt+d", "alt+r", "ctrl+a")
        x.type_text("200")
        x.keys(picker, "alt+a", "Return")
        x.wait_until_gone(picker)
        x.screenshot_when(os.path.join(tempfile.gettempdir(), "saltino-no-files.png"),
                          lambda shot: shot.getpixel((left + 2, top + 2)) == (200, 0, 0),
                          "the defined colour as the background")

        button(40, 376, 97, 25)    # Background Color again, cancelled
        picker = x.wait_for_other_window("Color", [])
        x.keys(picker, "Escape")
        x.wait_until_gone(picker)

        button(2 + 56, 459 + 23, 75, 26)  # Exit
        x.assert_exits_cleanly()

        self.assertEqual(files_written(home, x), [], "the program wrote files")


if __name__ == "__main__":
    sys.exit(unittest.main())
