"""The real program on a screen scaled by two: the layout doubles, a point is
one screen pixel, the formula picture is drawn in whole blocks, and the capture
is what the screen shows."""

import io
import os
import unittest

from PIL import Image, ImageChops

from saltino_layout import SILVER, WHITE
from saltino_x11 import XSession, count_not

PROGRAM = os.environ["SALTINO_PROGRAM"]
OUTPUT = os.environ.get("SALTINO_E2E_OUTPUT", ".")
SCALE = 2


class HighDpiTest(unittest.TestCase):
    def setUp(self):
        self.x = XSession(width=1920, height=1200)
        self.addCleanup(self.x.close)
        self.x.env["QT_SCALE_FACTOR"] = str(SCALE)
        self.x.start(PROGRAM)
        self.window = self.x.find_window("Saltino", timeout=30)

    def click(self, left, top, width, height):
        """Clicks a control given in the design's coordinates of the control panel."""
        window_left, window_top, _, _ = self.x.geometry(self.window)
        self.x.click(window_left + SCALE * (512 + left + width // 2), window_top + SCALE * (top + height // 2))

    def test_scaled_window(self):
        left, top, width, height = self.x.geometry(self.window)
        self.assertEqual((left, top, width, height), (192 * SCALE, 16 * SCALE, 700 * SCALE, 544 * SCALE))

        area = (left, top, left + 512 * SCALE, top + 526 * SCALE)
        self.x.screenshot_when(os.path.join(OUTPUT, "high-dpi-drawing.png"),
                               lambda screen: count_not(screen, area, WHITE) > 1000, "the orbit being drawn")
        self.click(70, 14, 36, 26)  # Stop
        screen = self.x.still_screenshot(os.path.join(OUTPUT, "high-dpi-screen.png"), area)

        # A point is a single screen pixel: the figure is not made of 2 x 2
        # blocks, as points blown up to the layout's scale would be.
        drawing = screen.crop(area)
        blocky = drawing.resize((512, 526), Image.NEAREST).resize(drawing.size, Image.NEAREST)
        differing = count_not(ImageChops.difference(drawing, blocky), (0, 0, drawing.width, drawing.height), (0, 0, 0))
        self.assertGreater(differing, count_not(drawing, (0, 0, drawing.width, drawing.height), WHITE) // 4,
                           "points are single screen pixels")

        # The formula picture is doubled in whole 2 x 2 blocks, neither blurred nor shifted.
        panel_left = left + 512 * SCALE
        picture = screen.crop((panel_left + 26 * SCALE, top + 51 * SCALE,
                               panel_left + (26 + 124) * SCALE, top + (51 + 28) * SCALE))
        self.assertGreater(count_not(picture, (0, 0, picture.width, picture.height), WHITE), 100)
        halved = picture.resize((124, 28), Image.NEAREST)
        self.assertIsNone(ImageChops.difference(halved.resize(picture.size, Image.NEAREST), picture).getbbox(),
                          "the picture is drawn in whole blocks")
        strip = screen.crop((panel_left + (26 + 124) * SCALE, top + 51 * SCALE,
                             panel_left + (26 + 130) * SCALE, top + (51 + 32) * SCALE))
        self.assertEqual(count_not(strip, (0, 0, strip.width, strip.height), SILVER), 0)

        self.click(51, 440, 75, 25)  # Capture
        pasted = Image.open(io.BytesIO(self.x.wait_for_clipboard("image/png"))).convert("RGB")
        self.assertEqual(pasted.size, (512 * SCALE, 526 * SCALE))
        self.assertIsNone(ImageChops.difference(pasted, drawing).getbbox(), "the capture equals the screen")

        self.x.request_close(self.window)
        self.x.assert_exits_cleanly()


if __name__ == "__main__":
    unittest.main()
