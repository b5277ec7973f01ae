"""The real program as a native Wayland client of weston, at output scale 1 and 2,
with no X server in sight: the first run, Stop, Capture onto the Wayland
clipboard, the dialogs and Exit."""

import io
import os
import time
import unittest

from PIL import Image, ImageChops

from saltino_layout import BLACK, PANEL_LEFT, WHITE
from saltino_layout import DRAWING_AREA as AREA
from saltino_wayland import WaylandSession
from saltino_x11 import count_not

PROGRAM = os.environ["SALTINO_PROGRAM"]
OUTPUT = os.environ.get("SALTINO_E2E_OUTPUT", ".")
# Above it: weston's panel, whose clock changes by itself.
PANEL_HEIGHT = 40


def changed(before, after, top):
    """How many pixels below the compositor's panel differ."""
    box = (0, top, before.width, before.height)
    difference = ImageChops.difference(before.crop(box), after.crop(box)).convert("L")
    return difference.width * difference.height - difference.histogram()[0]


def white_area(screen, scale):
    """The drawing area after Clear: the one white region that holds whole
    white blocks of 32 by 32 layout units, measured to the pixel from its middle."""
    red, green, blue = (band.point(lambda v: 255 if v == 255 else 0) for band in screen.split())
    mask = ImageChops.multiply(ImageChops.multiply(red, green), blue)
    block = 32 * scale
    coarse = mask.reduce(block).point(lambda v: 255 if v == 255 else 0).getbbox()
    x, y = (coarse[0] + coarse[2]) * block // 2, (coarse[1] + coarse[3]) * block // 2
    left, top, right, bottom = x, y, x, y
    while left > 0 and screen.getpixel((left - 1, y)) == WHITE:
        left -= 1
    while right < screen.width and screen.getpixel((right, y)) == WHITE:
        right += 1
    while top > 0 and screen.getpixel((x, top - 1)) == WHITE:
        top -= 1
    while bottom < screen.height and screen.getpixel((x, bottom)) == WHITE:
        bottom += 1
    return left, top, right, bottom


def cleared_area(screen, scale, size):
    """The white drawing area, where there is one of the given size."""
    try:
        left, top, right, bottom = white_area(screen, scale)
    except TypeError:
        return None
    return (left, top, right, bottom) if (right - left, bottom - top) == size else None


class WaylandTest(unittest.TestCase):
    SCALE = 1

    def setUp(self):
        scale = self.SCALE
        self.session = WaylandSession(1100, 800, scale)
        self.addCleanup(self.session.close)
        self.session.park_pointer()
        self.top = PANEL_HEIGHT * scale
        self.desktop = self.shot("desktop")
        self.session.start(PROGRAM)

    def shot(self, name):
        return self.session.screenshot(os.path.join(OUTPUT, f"wayland-{self.SCALE}-{name}.png"))

    def wait_for(self, condition, what):
        return self.session.screenshot_when(os.path.join(OUTPUT, f"wayland-{self.SCALE}-waiting.png"), condition,
                                            what)

    def still(self, name, interval=0.3, timeout=20):
        """A screenshot once nothing below the compositor's panel changes between two in a row."""
        previous = [self.shot(name)]

        def attempt():
            time.sleep(interval)
            screen = self.shot(name)
            same = changed(previous[0], screen, self.top) == 0
            previous[0] = screen
            return screen if same else None
        return self.session.wait_until(attempt, "the picture keeping still", timeout)

    def press(self, left, top, width, height):
        """Clicks a control of the panel given in the layout's units."""
        s = self.SCALE
        self.session.click(self.left + s * (PANEL_LEFT + left + width // 2), self.area_top + s * (top + height // 2))

    def test_runs_natively(self):
        s = self.SCALE
        # The window appears and its first run draws on and on, with no click.
        shown = self.wait_for(lambda screen: changed(self.desktop, screen, self.top) > 10000, "the window appearing")
        self.wait_for(lambda screen: changed(shown, screen, self.top) > 100, "the first run starting")

        # Stop ends the run: the picture keeps still.
        self.session.keys("alt+p")
        self.still("stopped")

        # Cleared, the drawing area shows where the window is, at one device
        # pixel to a pixel of the canvas.
        self.session.keys("alt+r")
        expected = (AREA[0] * s, AREA[1] * s)
        cleared = self.wait_for(lambda screen: cleared_area(screen, s, expected), "Clear wiping the drawing")
        self.left, self.area_top, _, _ = cleared_area(cleared, s, expected)

        self.press(22, 14, 44, 26)  # Start
        area = (self.left, self.area_top, self.left + AREA[0] * s, self.area_top + AREA[1] * s)
        self.wait_for(lambda screen: count_not(screen, area, WHITE) > 1000, "Start drawing the orbit")
        self.press(70, 14, 36, 26)  # Stop
        screen = self.still("drawn")
        drawing = screen.crop(area)
        if s > 1:
            # A point is one device pixel: the figure is not made of blocks.
            blocky = drawing.resize(AREA, Image.NEAREST).resize(drawing.size, Image.NEAREST)
            differing = count_not(ImageChops.difference(drawing, blocky), (0, 0) + drawing.size, BLACK)
            self.assertGreater(differing, count_not(drawing, (0, 0) + drawing.size, WHITE) // 4,
                               "points are single device pixels")

        # Capture puts the drawing area on the Wayland clipboard, pixel for pixel.
        self.press(51, 440, 75, 25)  # Capture
        self.session.wait_until(lambda: "image/png" in self.session.clipboard_types(),
                                "the clipboard offering image/png")
        pasted = Image.open(io.BytesIO(self.session.clipboard("image/png"))).convert("RGB")
        self.assertEqual(pasted.size, drawing.size)
        self.assertIsNone(ImageChops.difference(pasted, drawing).getbbox(), "the capture equals the screen")

        # The about box opens over the window and Enter closes it.
        before = self.shot("before about")
        self.press(96, 336, 75, 25)  # ?
        self.wait_for(lambda screen: changed(before, screen, self.top) > 20000 * s * s, "the about box opening")
        self.session.keys("Return")
        self.wait_for(lambda screen: changed(before, screen, self.top) < 3000 * s * s, "the about box closing")

        # The colour picker opens; cancelled the first time, it leaves a black background.
        before = self.shot("before picker")
        self.press(40, 376, 97, 25)  # Background Color
        self.wait_for(lambda screen: changed(before, screen, self.top) > 20000 * s * s, "the colour picker opening")
        self.session.keys("Escape")
        self.wait_for(lambda screen: count_not(screen, area, BLACK) == 0, "the colour picker closing")

        self.press(2 + 56, 459 + 23, 75, 26)  # Exit
        self.session.assert_exits_cleanly()


class ScaledWaylandTest(WaylandTest):
    SCALE = 2


if __name__ == "__main__":
    unittest.main()
