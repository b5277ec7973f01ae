"""The real program on GNOME's and KDE's compositors, mutter and KWin, as a
native Wayland client and through XWayland: it draws the engine's figure, its
dialogs stay above its window and keep the window from input while they are
open, Capture reaches another program, and Exit and the close request end it.
SALTINO_DESKTOPS names the desktops to run (gnome, kde), all by default; a
name that is neither fails the run, as does a run that asked for desktops and
ran none. The program's protocol log, which tells when its keys may go, is
read as each release of libwayland writes it."""

import os
import types
import unittest

from PIL import ImageChops, ImageFilter

from saltino_desktop import KWin, Mutter, changed, differing, keyboard_activated, locate
from saltino_layout import ABOUT, BACKGROUND_COLOUR, BLACK, CLEAR, EXIT, START
from saltino_layout import DRAWING_AREA as AREA
from saltino_x11 import assert_first_run_drawing, count_not

PROGRAM = os.environ["SALTINO_PROGRAM"]
OUTPUT = os.environ.get("SALTINO_E2E_OUTPUT", ".")
DESKTOP_SESSIONS = {desktop.SESSION: desktop for desktop in (Mutter, KWin)}
DESKTOPS = os.environ.get("SALTINO_DESKTOPS", " ".join(DESKTOP_SESSIONS)).split()
# The desktop tests that got past asking whether their desktop is asked for.
ran = []
# The window's width with its frame.
CLIENT_WIDTH = 708
# Where a dialog that a desktop put beside the window is dragged to, by its
# title bar: over the drawing area, clear of the places clicked on.
DIALOG_PLACE = (200, 60)
# Where a click on the window does nothing at all, whatever is open: the
# status bar and the drawing area's corners.
BESIDE = [(100, AREA[1] + 9), (8, 8), (AREA[0] - 8, 8), (8, AREA[1] - 8), (AREA[0] - 8, AREA[1] - 8)]


def white_pixels(mask):
    return mask.histogram()[255]


def shown_mask(before, opened, leave_out):
    """Where a dialog that opened changed the screen, but for a box left out."""
    mask = differing(before, opened)
    mask.paste(0, leave_out)
    return mask


def covered_again(shown, before, after):
    """How many of the dialog's pixels show again what was there before it opened."""
    return white_pixels(ImageChops.subtract(shown, differing(before, after)))


def still_shown(shown, opened, after):
    """How many of the dialog's pixels show what they showed while it was open."""
    return white_pixels(ImageChops.subtract(shown, differing(opened, after)))


def changed_elsewhere(shown, before, after, box):
    """How many pixels inside the box changed away from the dialog and its
    rounded, blended edge."""
    near = shown.filter(ImageFilter.MaxFilter(7))
    return white_pixels(ImageChops.subtract(differing(before, after), near).crop(box))


def changed_blocks(shown):
    """The 8-pixel blocks that a dialog changed nearly whole, as a mask of
    blocks: what else changed as it opened, a caption or a frame that shows
    the focus elsewhere, changes none of them whole."""
    return shown.reduce(8).point(lambda value: 255 if value > 240 else 0)


def dialog_box(shown):
    """Where the dialog is: the box of the blocks that it changed nearly whole,
    out to its mask's edge within a block of them."""
    left, top, right, bottom = changed_blocks(shown).getbbox()
    around = (max(left * 8 - 8, 0), max(top * 8 - 8, 0), right * 8 + 8, bottom * 8 + 8)
    inner = shown.crop(around).getbbox()
    return around[0] + inner[0], around[1] + inner[1], around[0] + inner[2], around[1] + inner[3]


def title_row(shown):
    """The first row that the dialog covers nearly all across, above its shadow:
    the top of its title bar."""
    left, top, right, bottom = dialog_box(shown)
    for row in range(top, bottom):
        if white_pixels(shown.crop((left, row, right, row + 1))) > (right - left) * 8 // 10:
            return row
    raise AssertionError("the dialog has no title bar")


def title_bar(shown):
    """A place on the dialog's title bar, some way below its top."""
    left, _, right, _ = dialog_box(shown)
    return (left + right) // 2, title_row(shown) + 12


def title_bar_buttons(screen, shown):
    """How many buttons the dialog's title bar shows at its right end, where
    a desktop puts close, maximise and minimise: the groups of columns there
    that show something on the title bar's own colour, gaps of a few columns
    inside one, but for the frame's edge."""
    left, _, right, _ = dialog_box(shown)
    top = title_row(shown)
    # Below the rounded corners.
    rows = range(top + 6, top + 18)
    pixels = screen.load()
    backgrounds = {y: sorted(pixels[x, y] for x in range(left, right))[(right - left) // 2] for y in rows}

    def marked(x):
        return any(sum(abs(a - b) for a, b in zip(pixels[x, y], backgrounds[y])) > 90 for y in rows)
    groups = []
    for x in range(right - 60, right):
        if not marked(x):
            continue
        if groups and x - groups[-1][1] <= 6:
            groups[-1][1] = x
        else:
            groups.append([x, x])
    return len([group for group in groups if not (group[1] >= right - 2 and group[1] - group[0] < 6)])


def inside(shown):
    """A place well inside the dialog: the middle of the blocks that it changed nearly whole."""
    blocks = changed_blocks(shown)
    pixels = blocks.load()
    found = [(x, y) for y in range(blocks.height) for x in range(blocks.width) if pixels[x, y]]
    x = sum(x for x, _ in found) // len(found)
    y = sum(y for _, y in found) // len(found)
    return x * 8 + 4, y * 8 + 4


def setUpModule():
    unknown = [name for name in DESKTOPS if name not in DESKTOP_SESSIONS]
    if unknown:
        raise AssertionError(f"SALTINO_DESKTOPS names {', '.join(unknown)}; the desktops are "
                             f"{', '.join(DESKTOP_SESSIONS)}")


def tearDownModule():
    if "SALTINO_DESKTOPS" in os.environ and not ran:
        raise AssertionError(f"SALTINO_DESKTOPS asked for {os.environ['SALTINO_DESKTOPS']!r}, and no test of a "
                             "desktop ran")


class DesktopTest:
    """The checks, on the desktop that a subclass names."""

    DESKTOP = None
    XWAYLAND = False

    def setUp(self):
        if self.DESKTOP.SESSION not in DESKTOPS:
            self.skipTest(f"{self.DESKTOP.SESSION} is not asked for")
        ran.append(self.id())
        self.session = self.DESKTOP(self.XWAYLAND)
        self.addCleanup(self.session.close)
        self.name = f"{self.DESKTOP.NAME}-{'xwayland' if self.XWAYLAND else 'wayland'}"
        self.desktop = self.shot("desktop")
        self.session.start(PROGRAM)

    def shot(self, what):
        return self.session.screenshot(os.path.join(OUTPUT, f"{self.name}-{what}.png"))

    def still(self, what):
        return self.session.still(os.path.join(OUTPUT, f"{self.name}-{what}.png"))

    def wait_for(self, condition, what):
        def attempt():
            screen = self.shot("waiting")
            return screen if condition(screen) else None
        return self.session.wait_until(attempt, what)

    def wait_until_drawing(self):
        shown = self.wait_for(lambda screen: changed(self.desktop, screen) > 10000, "the window appearing")
        self.wait_for(lambda screen: changed(shown, screen) > 100, "the first run drawing")

    def at(self, place):
        """A place of the client area on the screen."""
        return self.origin[0] + place[0], self.origin[1] + place[1]

    def click(self, place, told=True):
        """A click at a place of the client area; see the session's click for told."""
        self.session.click(*self.at(place), told)

    def client_box(self):
        return self.origin + (self.origin[0] + CLIENT_WIDTH, self.origin[1] + AREA[1])

    def drag(self, start, end):
        """Drags with the first button from one place of the screen to another."""
        run = self.session.x.run
        run("xdotool", "mousemove", str(start[0]), str(start[1]), "mousedown", "1")
        for step in range(1, 11):
            run("xdotool", "mousemove", str(start[0] + (end[0] - start[0]) * step // 10),
                str(start[1] + (end[1] - start[1]) * step // 10))
        run("xdotool", "mouseup", "1")
        self.session.park_pointer()

    def area_box(self):
        return self.origin + (self.origin[0] + AREA[0], self.origin[1] + AREA[1])

    def find_window_by_capture(self):
        """Stops the first run, captures, and finds the captured drawing area on
        the screen: there the window's client area starts."""
        self.session.keys("alt+p")  # Stop
        stopped = self.still("stopped")
        # Capture, then x y Info: once the status line shows the point, the
        # program has placed the picture while it had the keyboard. Under
        # mutter a reader of the clipboard takes the keyboard for a moment, and
        # mutter takes a new selection only from the client that has it.
        self.session.keys("alt+t", "alt+i")
        self.wait_for(lambda screen: changed(stopped, screen) > 50, "x y Info showing the point")
        pasted = self.session.clipboard_image()
        pasted.save(os.path.join(OUTPUT, f"{self.name}-pasted.png"))
        self.assertEqual(pasted.size, AREA)
        # The screen may lag behind the program on a busy machine, and the last
        # points of a run may be too dark to tell a still screen from one that
        # still changes: it is searched until it shows the capture.
        box = self.session.wait_until(lambda: locate(self.shot("waiting"), pasted),
                                      "the screen showing the captured drawing area pixel for pixel")
        self.origin = box[:2]
        return pasted

    def open_dialog(self, button, what):
        """Clicks a button that opens a modal dialog; the screen before and with the dialog."""
        before = self.still(f"before-{what}")
        self.click(button)
        self.wait_for(lambda screen: changed(before, screen) > 10000, f"the {what} opening")
        return before, self.still(what)

    def uncovered(self, places, before, opened):
        """Those of the places whose surroundings a dialog left as they were."""
        def same(place):
            x, y = self.at(place)
            box = (x - 4, y - 4, x + 5, y + 5)
            return changed(before.crop(box), opened.crop(box)) == 0
        return [place for place in places if same(place)]

    def title_band(self):
        """Where the window's title bar is, above its client area: a desktop
        shows it as active or not, and so it changes with the focus."""
        left, top = self.origin
        return (left - 20, max(top - 60, 0), left + CLIENT_WIDTH + 20, top)

    def check_dialog_stays_above(self, button, what, close_key):
        """The dialog stays above the window after a click on the window beside
        it, and the window takes no click while it is open; then the dialog's
        default button closes it. Each desktop places the dialog its own way, so
        the clicks go where it left the window uncovered."""
        before, opened = self.open_dialog(button, what)
        shown = shown_mask(before, opened, self.title_band())
        # Where the desktop put it beside the window, it goes over the window,
        # by its title bar, as a user would drag it.
        if shown.crop(self.client_box()).getbbox() is None:
            self.drag(title_bar(shown), self.at(DIALOG_PLACE))
            opened = self.still(f"{what}-moved")
            shown = shown_mask(before, opened, self.title_band())
        dialog = white_pixels(shown)
        # Where the program draws the dialogs' title bars itself.
        if self.DESKTOP is Mutter and not self.XWAYLAND:
            self.assertEqual(title_bar_buttons(opened, shown), 1,
                             f"the {what}'s title bar has a close button alone, no maximise button")
        beside = self.uncovered(BESIDE, before, opened)
        commands = self.uncovered([EXIT, CLEAR], before, opened)
        self.assertTrue(beside and commands, f"the {what} leaves some of the window uncovered")
        # The desktop may keep these clicks from the program, as it keeps the dialog above.
        self.click(beside[0], told=False)
        after = self.still(f"{what}-after-click")
        self.assertLess(covered_again(shown, before, after), dialog // 20,
                        f"the {what} stays above the window after a click on the window")
        # Exit and Clear of the window do nothing while the dialog is open.
        for place in commands:
            self.click(place, told=False)
        ignored = self.still(f"{what}-after-clicks")
        self.assertFalse(self.session.x.program_ended(), "Exit of the window is ignored while a dialog is open")
        self.assertLess(covered_again(shown, before, ignored), dialog // 20,
                        f"the window ignores clicks while the {what} is open")
        self.assertEqual(changed_elsewhere(shown, before, ignored, self.area_box()), 0,
                         f"the drawing area beside the {what} is as it was: Clear wiped nothing")
        # A click on the dialog gives it the keyboard, where the desktop kept it
        # with the window, and its default button closes it.
        self.session.click(*inside(shown))
        self.session.keys(close_key)
        self.wait_for(lambda screen: still_shown(shown, opened, screen) < dialog // 2, f"the {what} closing")

    def test_draws_dialogs_capture_and_exit(self):
        self.wait_until_drawing()
        self.session.wait_for_keyboard()
        pasted = self.find_window_by_capture()
        assert_first_run_drawing(pasted, OUTPUT)

        self.check_dialog_stays_above(ABOUT, "about box", "Return")
        closed = self.still("about-box-closed")
        self.assertIsNone(ImageChops.difference(closed.crop(self.area_box()), pasted).getbbox(), "the drawing is kept")

        self.check_dialog_stays_above(BACKGROUND_COLOUR, "colour picker", "Escape")
        # Cancelled the first time, the picker leaves a black background.
        self.wait_for(lambda screen: count_not(screen, self.area_box(), BLACK) == 0, "the background turning black")

        # A run goes on after a dialog that opened while it was drawing.
        self.click(START)
        self.wait_for(lambda screen: count_not(screen, self.area_box(), BLACK) > 1000, "Start drawing")
        self.click(ABOUT)
        opened = self.still("about-box-while-running")
        self.session.keys("Return")
        closed = self.wait_for(lambda screen: changed(opened, screen) > 1000, "the about box closing while running")
        area = self.area_box()
        self.wait_for(lambda screen: changed(closed.crop(area), screen.crop(area)) > 100, "the run going on")

        self.click(EXIT)
        self.session.x.assert_exits_cleanly()

    def test_close_request_ends_the_program(self):
        self.wait_until_drawing()
        self.session.wait_for_keyboard()
        self.session.keys("alt+F4")
        self.session.x.assert_exits_cleanly()


class MutterWaylandTest(DesktopTest, unittest.TestCase):
    DESKTOP = Mutter


class MutterXWaylandTest(DesktopTest, unittest.TestCase):
    DESKTOP = Mutter
    XWAYLAND = True


class KWinWaylandTest(DesktopTest, unittest.TestCase):
    DESKTOP = KWin


class KWinXWaylandTest(DesktopTest, unittest.TestCase):
    DESKTOP = KWin
    XWAYLAND = True


# The messages of a log that tell where the keyboard is, and the line of
# another thread's output that may break into one. A desktop follows the
# keyboard's entering with its modifiers; Qt asks for a roundtrip as the
# keyboard enters where it has none under way.
ENTER = "wl_keyboard{0}16.enter(5, wl_surface{0}18, array[0])"
SYNC = " -> wl_display{0}1.sync(new id wl_callback{0}{1})"
DONE = "wl_callback{0}{1}.done(6)"
MODIFIERS = "wl_keyboard{0}16.modifiers(5, 0, 0, 0, 0)"
LEAVE = "wl_keyboard{0}16.leave(7, wl_surface{0}18)"
# A frame callback: Qt takes their answers on a thread of its own, whose
# output may come between the keyboard's entering and the roundtrip asked for
# then, or while that roundtrip is under way.
FRAME = " -> wl_surface{0}18.frame(new id wl_callback{0}{1})"
# Where a callback's answer is cut, counted from its end: in the interface's
# name, and after the callback's number.
DONE_CUTS = {"in its name": -15, "after its number": -4}
# The pointer's messages of a click: the first button (272) pressed (1) and
# released (0), and the second button's (273).
MOTION = "wl_pointer{0}14.motion(900, 120.000000, 60.000000)"
POINTER_FRAME = "wl_pointer{0}14.frame()"
PRESS = "wl_pointer{0}14.button(40, 1000, 272, 1)"
RELEASE = "wl_pointer{0}14.button(41, 1080, 272, 0)"
RIGHT_PRESS = "wl_pointer{0}14.button(42, 1200, 273, 1)"
RIGHT_RELEASE = "wl_pointer{0}14.button(43, 1280, 273, 0)"
OTHER = "qt.qpa.wayland: Wayland does not support QWindow::requestActivate()"
# How each release of libwayland writes a message: the time, as the clock's
# hours, minutes and seconds from 1.26 on, the queue's name from 1.23 on, and
# the object's number after @, or after # from 1.23 on.
RELEASES = {"1.21": ("[{0:10.3f}] ", "@"), "1.23": ("[{0:10.3f}] {{Default Queue}} ", "#"),
            "1.26": ("[21:07:{0:09.6f}] {{Default Queue}} ", "#")}


class ProtocolLogTest(unittest.TestCase):
    """keyboard_activated and releases() read the protocol log of each
    release of libwayland. keyboard_activated waits for every roundtrip that
    may be Qt's, whatever answers come for other callbacks, and where another
    thread's output cut a message short, it takes what is left of a leave for
    a leave, and never takes the window for active before the roundtrip is
    answered: keys then wait."""

    def log(self, release, *messages):
        """A log of the messages in a release's format; a message given as a
        pair is cut after that many characters by a line of other output."""
        stamp, separator = RELEASES[release]
        lines = []
        for number, message in enumerate(messages):
            cut = None
            if isinstance(message, tuple):
                message, cut = message
            callback = self.callbacks.pop(0) if "{1}" in message else None
            text = stamp.format(10 + number / 1000) + message.format(separator, callback)
            lines.append(text + "\n" if cut is None else f"{text[:cut]}{OTHER}\n{text[cut:]}\n")
        return "".join(lines)

    def test_when_the_window_is_active(self):
        cases = {
            "the roundtrip asked for on entering answered": ((ENTER, SYNC, MODIFIERS, DONE), ["24", "24"], True),
            "that roundtrip not yet answered": ((ENTER, SYNC, MODIFIERS), ["24"], False),
            "a roundtrip under way as it enters answered": ((SYNC, ENTER, MODIFIERS, DONE), ["30", "30"], True),
            "that one not yet answered": ((SYNC, ENTER, MODIFIERS), ["30"], False),
            "left": ((ENTER, SYNC, MODIFIERS, DONE, LEAVE), ["24", "24"], False),
            "left, the leave's arguments cut": ((ENTER, SYNC, MODIFIERS, DONE, (LEAVE, -8)), ["24", "24"], False),
            "left, the leave's name cut": ((ENTER, SYNC, MODIFIERS, DONE, (LEAVE, -20)), ["24", "24"], False),
            "left and entered again": ((ENTER, SYNC, MODIFIERS, DONE, (LEAVE, -8), ENTER, SYNC, MODIFIERS, DONE),
                                       ["24", "24", "30", "30"], True),
            "a frame callback answered before the roundtrip": ((ENTER, SYNC, MODIFIERS, FRAME, DONE),
                                                               ["24", "25", "25"], False),
            "then the roundtrip answered": ((ENTER, SYNC, MODIFIERS, FRAME, DONE, DONE), ["24", "25", "25", "24"],
                                            True),
            "another roundtrip under way as it enters answered, not the one asked for":
                ((SYNC, ENTER, SYNC, MODIFIERS, DONE), ["30", "24", "30"], False),
            "the roundtrip's request cut in the callback's number": ((ENTER, (SYNC, -3), MODIFIERS), ["24"], False),
        }
        for where, cut in DONE_CUTS.items():
            cases[f"a frame callback answered before the roundtrip is asked for, cut {where}"] = (
                (FRAME, ENTER, (DONE, cut), SYNC, MODIFIERS), ["25", "25", "24"], False)
        cases["the roundtrip answered, cut after its number"] = (
            (ENTER, SYNC, MODIFIERS, (DONE, DONE_CUTS["after its number"])), ["24", "24"], True)
        for release in RELEASES:
            for case, (messages, callbacks, active) in cases.items():
                with self.subTest(release=release, case=case):
                    self.callbacks = list(callbacks)
                    log = self.log(release, *messages)
                    self.assertEqual(keyboard_activated(log), active, log)

    def test_releases_of_the_first_button(self):
        cases = {
            "a click": ((MOTION, POINTER_FRAME, PRESS, POINTER_FRAME, RELEASE, POINTER_FRAME), 1),
            "two clicks": ((PRESS, RELEASE, MOTION, PRESS, RELEASE), 2),
            "pressed, not yet released": ((MOTION, POINTER_FRAME, PRESS, POINTER_FRAME), 0),
            "the second button's click": ((RIGHT_PRESS, RIGHT_RELEASE), 0),
            "a release, its closing bracket cut": ((PRESS, (RELEASE, -1)), 1),
        }
        # No desktop is started: releases() reads nothing but the program's output.
        session = object.__new__(Mutter)
        session.xwayland = False
        for release in RELEASES:
            for case, (messages, released) in cases.items():
                with self.subTest(release=release, case=case):
                    log = self.log(release, *messages)
                    session.x = types.SimpleNamespace(program_output=lambda log=log: log)
                    self.assertEqual(session.releases(), released, log)


if __name__ == "__main__":
    unittest.main()
