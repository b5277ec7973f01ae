"""The Windows program under Wine: its window, its drawing, Capture and a
clipboard that another program holds, the about box, how it ends, and that
it keeps nothing in the prefix."""

import io
import os
import sys
import unittest

from PIL import Image, ImageChops

# saltino_wine puts the end-to-end tests' folder on the path.
from saltino_wine import WineSession, changes
from saltino_layout import (ABOUT, BACKGROUND_COLOUR, CLIENT, DRAWING_AREA, FORMULA, PANEL_LEFT, PARAMETERS,
                            POINT, WHITE)
from saltino_x11 import assert_first_run_drawing, count_not

PROGRAM = os.environ["SALTINO_WINDOWS_PROGRAM"]
OUTPUT = os.environ.get("SALTINO_E2E_OUTPUT", ".")
# The sliders' boxes in the client area, and the grey of their ticks, a
# thousand to a slider, which merge into one bar below it.
SLIDERS = {name: (PANEL_LEFT + 38, top, PANEL_LEFT + 38 + 142, top + height)
           for name, top, height in (("a", 193, 34), ("b", 225, 34), ("c", 259, 32), ("Zoom", 291, 32))}
TICKS = (0xA5, 0xA2, 0x94)
# What the other program places on the clipboard that it holds.
HELD = "held by another program"


def count(image, box, colour):
    """Pixels inside box (left, top, right, bottom) of the colour."""
    return (box[2] - box[0]) * (box[3] - box[1]) - count_not(image, box, colour)


class WineTest(unittest.TestCase):
    """One prefix for the class; each test starts the program afresh and ends
    every Windows process it left."""

    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.x = WineSession(PROGRAM)
        cls.addClassCleanup(cls.x.close)

    def setUp(self):
        self.addCleanup(self.x.end_wine)

    def start(self):
        self.x.start_program()
        self.window = self.x.find_window("Saltino", timeout=60)
        self.client = self.x.wait_until(self.x.client_area, "Windows knowing the window")
        left, top, _, _ = self.client
        self.area = (left, top, left + DRAWING_AREA[0], top + DRAWING_AREA[1])

    def click(self, place):
        self.x.click(self.client[0] + place[0], self.client[1] + place[1])

    def on_screen(self, box):
        left, top, right, bottom = box
        return self.client[0] + left, self.client[1] + top, self.client[0] + right, self.client[1] + bottom

    def press(self, keys, box, what):
        """Types the keys and waits until the box, in the client area, shows
        something else than before: the command's effect, which a key lost
        on its way would never have."""
        box = self.on_screen(box)
        before = self.x.screenshot(os.path.join(OUTPUT, "before.png")).crop(box)
        self.x.keys(self.window, *keys)
        self.x.screenshot_when(os.path.join(OUTPUT, "after.png"),
                               lambda screen: ImageChops.difference(screen.crop(box), before).getbbox() is not None,
                               what)

    def stop(self, name):
        """Stops the run and waits until the drawing keeps still."""
        self.x.keys(self.window, "alt+p")
        return self.x.still_screenshot(os.path.join(OUTPUT, f"{name}-stopped.png"), self.area)

    def first_run_stopped(self, name):
        """A screenshot of the first run, drawn for a while and then stopped."""
        self.x.screenshot_when(os.path.join(OUTPUT, f"{name}-drawing.png"),
                               lambda screen: count_not(screen, self.area, WHITE) > 1000, "the first run drawing")
        return self.stop(name)

    def capture(self, screen_name):
        """What Capture placed, once it is on the clipboard, and the screen's drawing area beside it."""
        screen = self.x.screenshot(os.path.join(OUTPUT, f"{screen_name}.png"))
        self.x.keys(self.window, "alt+t")
        pasted = Image.open(io.BytesIO(self.x.wait_for_image())).convert("RGB")
        return pasted, screen.crop(self.area)


class WindowTest(WineTest):
    def test_window_and_first_drawing(self):
        """The window shows where the program puts it, at its size, and the
        first run draws the engine's figure.

        Qt reads the form's place, (192, 16), as that of the frame's visible
        part, taking the side borders to be invisible, as they are on Windows
        10: the client area's left edge goes to x = 192, the frame's top to
        y = 16. Wine draws those borders, so the frame itself starts left of
        192 by Wine's border width; how wide that is, and how high the
        caption, are Wine's metrics and not checked."""
        self.start()
        left, top, width, height = self.client
        self.assertEqual((width, height), CLIENT, "the client area's size")
        frame_left, frame_top, frame_width, frame_height = self.x.geometry(self.window)
        self.assertEqual((left, frame_top), (192, 16), "the client area's left and the frame's top")
        self.assertTrue(frame_left < left and left + width < frame_left + frame_width
                        and frame_top < top and top + height < frame_top + frame_height,
                        f"the frame {frame_left, frame_top, frame_width, frame_height} around the client area")
        stopped = self.first_run_stopped("window")
        assert_first_run_drawing(stopped.crop(self.area), OUTPUT)
        for name, (left, top, right, bottom) in SLIDERS.items():
            with self.subTest(slider=name):
                # Below the groove, right of where the handles stand at start.
                below = self.on_screen((left + 30, (top + bottom) // 2, right, bottom))
                self.assertGreater(count(stopped, below, TICKS), (below[2] - below[0]) * 2, "the grey ticks' bar")
                self.assertEqual(count(stopped, below, (0, 0, 0)), 0, "black below the slider")

    def test_capture_holds_the_drawing_area(self):
        self.start()
        self.first_run_stopped("capture")
        pasted, shown = self.capture("capture-screen")
        pasted.save(os.path.join(OUTPUT, "capture-pasted.png"))
        self.assertEqual(pasted.size, DRAWING_AREA)
        self.assertIsNone(ImageChops.difference(pasted, shown).getbbox(), "the capture equals the screen")

    def test_held_clipboard(self):
        """While another program holds the clipboard open, Capture says so and
        places nothing, then or later: once the message has gone the
        clipboard holds what the other program placed there. The program
        carries on, and its next Capture is placed. Which icon the message
        shows cannot be told under Wine: Qt takes the message icons from
        SHGetStockIconInfo, where Wine gives the same generic one for all four."""
        self.start()
        self.first_run_stopped("held")
        message = self.capture_while_held("held-message")
        self.x.keys(message, "Return")
        self.x.wait_until_gone(message)
        # What the program does once the message has gone, it has done by the
        # time x y Info shows the point.
        self.press(["alt+i"], POINT, "the point's read-out showing")
        targets = self.x.clipboard_targets()
        self.assertNotIn("image/bmp", targets, "an image was placed")
        self.x.wait_until(lambda: "UTF8_STRING" in self.x.clipboard_targets()
                          and self.x.clipboard("UTF8_STRING") == HELD.encode(),
                          "the clipboard holding what the other program placed")
        # The message's text, copied with Ctrl+C, which replaces the clipboard's content.
        message = self.capture_while_held("held-again")
        self.x.keys(message, "ctrl+c")
        copied = self.x.wait_until(lambda: self.x.clipboard("UTF8_STRING") != HELD.encode()
                                   and self.x.clipboard("UTF8_STRING"), "the message being copied")
        lines = [line.strip() for line in copied.decode().splitlines() if line.strip().strip("-")]
        self.assertEqual(lines[:2], ["Saltino", "Cannot open clipboard."])
        self.x.keys(message, "Return")
        self.x.wait_until_gone(message)
        pasted, shown = self.capture("held-after")
        self.assertIsNone(ImageChops.difference(pasted, shown).getbbox(), "the capture after the message")

    def capture_while_held(self, screen_name):
        """Capture while another program holds the clipboard open: the message
        it shows, once the other program has let the clipboard go."""
        holder = self.x.hold_clipboard(HELD)
        self.x.keys(self.window, "alt+t")
        message = self.x.wait_for_other_window("Saltino", [self.window])
        self.x.screenshot(os.path.join(OUTPUT, f"{screen_name}.png"))
        holder.release()
        return message


class AboutTest(WineTest):
    def test_about_box_closes(self):
        self.start()
        for key in ("Return", "Escape"):
            with self.subTest(key=key):
                self.click(ABOUT)
                about = self.x.wait_for_other_window("Saltino", [self.window])
                self.x.keys(about, key)
                self.x.wait_until_gone(about)
                self.assertIn(self.window, self.x.windows("Saltino"))


class EndTest(WineTest):
    def test_ends_with_status_0(self):
        ways = (("Exit", lambda: self.x.keys(self.window, "alt+x")),
                ("close request", lambda: self.x.request_close(self.window)))
        for way, end in ways:
            with self.subTest(way=way):
                self.start()
                end()
                self.x.assert_exits_cleanly()
                self.x.end_wine()


class NoWritesTest(WineTest):
    def test_every_command_writes_nothing(self):
        """Every command, each once its effect shows, and then no file and no
        registry key is made, removed or changed."""
        before = self.x.state()
        self.start()
        self.x.screenshot_when(os.path.join(OUTPUT, "no-writes.png"),
                               lambda screen: count_not(screen, self.area, WHITE) > 1000, "the first run drawing")
        self.stop("no-writes")
        self.x.keys(self.window, "alt+r")
        self.x.screenshot_when(os.path.join(OUTPUT, "no-writes-cleared.png"),
                               lambda screen: count_not(screen, self.area, WHITE) == 0, "the drawing being cleared")
        self.x.keys(self.window, "alt+s")
        self.x.screenshot_when(os.path.join(OUTPUT, "no-writes-started.png"),
                               lambda screen: count_not(screen, self.area, WHITE) > 1000, "the run drawing again")
        self.press(["alt+2"], FORMULA, "the second sign function's label showing")
        self.press(["alt+a", "Right"], PARAMETERS, "the read-out of a changing")
        self.stop("no-writes-again")
        self.press(["alt+i"], POINT, "the point's read-out showing")
        self.x.keys(self.window, "alt+t")
        self.x.wait_for_image()
        self.click(ABOUT)
        about = self.x.wait_for_other_window("Saltino", [self.window])
        self.x.keys(about, "Return")
        self.x.wait_until_gone(about)
        for key in ("Return", "Escape"):
            self.click(BACKGROUND_COLOUR)
            picker = self.x.wait_for_other_window("Color", [])
            self.x.keys(picker, key)
            self.x.wait_until_gone(picker)
        self.x.keys(self.window, "alt+x")
        self.x.assert_exits_cleanly()
        self.x.end_wine()
        self.assertEqual(changes(before, self.x.state()), {}, "what the program wrote")


if __name__ == "__main__":
    sys.exit(unittest.main())
