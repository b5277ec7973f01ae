"""The real program under Xvfb: its window appears, draws the orbit, and a close request ends it."""

import io
import os
import sys
import unittest

from PIL import Image, ImageChops

from saltino_layout import PANEL_LEFT, WHITE
from saltino_x11 import XSession, count_not

PROGRAM = os.environ["SALTINO_PROGRAM"]
OUTPUT = os.environ.get("SALTINO_E2E_OUTPUT", ".")


def centre(left, top, width, height):
    return left + width // 2, top + height // 2


class WindowTest(unittest.TestCase):
    def setUp(self):
        self.x = XSession()
        self.addCleanup(self.x.close)
        self.x.start(PROGRAM)
        self.window = self.x.find_window("Saltino", timeout=30)

    def test_draws_and_closes(self):
        left, top, width, height = self.x.geometry(self.window)
        self.assertEqual((left, top, width, height), (192, 16, 700, 544))
        drawing_area = (left, top, left + 512, top + 526)

        first = self.x.screenshot_when(os.path.join(OUTPUT, "window-first.png"),
                                       lambda screen: count_not(screen, drawing_area, WHITE) > 1000,
                                       "the orbit being drawn")
        drawn_first = count_not(first, drawing_area, WHITE)
        later = self.x.screenshot_when(os.path.join(OUTPUT, "window-later.png"),
                                       lambda screen: count_not(screen, drawing_area, WHITE) > drawn_first,
                                       "the figure growing")

        # The control panel is silver and shows the formula picture.
        panel = (left + 512, top, left + 700, top + 526)
        self.assertEqual(later.getpixel((left + 512 + 100, top + 420)), (0xC0, 0xC0, 0xC0))
        picture = (left + 512 + 26, top + 51, left + 512 + 26 + 124, top + 51 + 28)
        self.assertGreater(count_not(later, picture, WHITE), 100, "the formula is drawn")
        self.assertGreater(count_not(later, panel, (0xC0, 0xC0, 0xC0)), 1000)

        self.x.request_close(self.window)
        self.x.assert_exits_cleanly()

    def click_button(self, left, top, width, height):
        """Clicks a button of the control panel, given in the panel's coordinates."""
        window_left, window_top, _, _ = self.x.geometry(self.window)
        self.x.click(*centre(window_left + PANEL_LEFT + left, window_top + top, width, height))

    def wait_until_drawing(self):
        left, top, _, _ = self.x.geometry(self.window)
        area = (left, top, left + 512, top + 526)
        self.x.screenshot_when(os.path.join(OUTPUT, "drawing.png"), lambda screen: count_not(screen, area, WHITE) > 1000,
                               "the first run drawing")
        return area

    # Another program pastes the capture as an image equal to what the screen shows.
    def test_capture_reaches_other_programs(self):
        left, top, _, _ = self.x.geometry(self.window)
        area = self.wait_until_drawing()
        self.click_button(70, 14, 36, 26)  # Stop
        screen = self.x.still_screenshot(os.path.join(OUTPUT, "capture-screen.png"), area)
        self.click_button(51, 440, 75, 25)  # Capture
        pasted = Image.open(io.BytesIO(self.x.wait_for_clipboard("image/png"))).convert("RGB")
        pasted.save(os.path.join(OUTPUT, "capture-pasted.png"))
        shown = screen.crop((left, top, left + 512, top + 526))
        self.assertEqual(pasted.size, (512, 526))
        self.assertIsNone(ImageChops.difference(pasted, shown).getbbox(), "the capture equals the screen")
        self.assertGreater(count_not(pasted, (0, 0, 512, 526), WHITE), 1000)

    def test_exit_button_ends_the_program(self):
        self.wait_until_drawing()
        self.click_button(2 + 56, 459 + 23, 75, 26)  # Exit, inside GroupBox2
        self.x.assert_exits_cleanly()


if __name__ == "__main__":
    sys.exit(unittest.main())
