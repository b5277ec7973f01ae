"""The real program read and operated through the accessibility bus, as a
screen reader does: its panels read, its buttons pressed, a slider moved."""

import os
import time
import unittest

import pyatspi

from saltino_x11 import XSession

PROGRAM = os.environ["SALTINO_PROGRAM"]


def descendants(node):
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            yield child
            yield from descendants(child)


class AccessibilityTest(unittest.TestCase):
    def setUp(self):
        self.x = XSession()
        self.addCleanup(self.x.close)
        # Qt speaks to the bus when a screen reader asks for it; here, always.
        self.x.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        self.x.start(PROGRAM)
        self.x.find_window("Saltino", timeout=30)
        self.frame = self.x.wait_until(self.find_frame, "the window on the accessibility bus")

    def find_frame(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            application = desktop.getChildAtIndex(index)
            if application is None or application.name != "Saltino":
                continue
            for child in descendants(application):
                if child.getRole() == pyatspi.ROLE_FRAME and child.name == "Saltino":
                    return child
        return None

    def find(self, role, name):
        for node in descendants(self.frame):
            if node.getRole() == role and node.name == name:
                return node
        raise AssertionError(f"no {role} named {name!r}")

    def panels(self):
        bar = self.find(pyatspi.ROLE_STATUS_BAR, "Status")
        return [child.name for child in descendants(bar) if child.getRole() == pyatspi.ROLE_LABEL]

    def press(self, name):
        action = self.find(pyatspi.ROLE_PUSH_BUTTON, name).queryAction()
        names = [action.getName(index) for index in range(action.nActions)]
        self.assertIn("Press", names)
        action.doAction(names.index("Press"))

    def test_reads_and_operates_the_window(self):
        self.assertEqual(self.panels(), ["a: 0.3, b: 2.4, c: 1", "Zoom: 1", "", ""])

        self.press("Stop")
        self.press("x y Info")
        point = self.x.wait_until(lambda: self.panels()[2], "the point read-out")
        self.assertRegex(point, r"^x: *-?\d+\.\d\dy: *-?\d+\.\d\d$")
        # Stopped, the orbit stays where it is.
        time.sleep(0.5)
        self.press("x y Info")
        time.sleep(0.5)
        self.assertEqual(self.panels()[2], point)

        slider = self.find(pyatspi.ROLE_SLIDER, "a")
        value = slider.queryValue()
        self.assertAlmostEqual(value.currentValue, 0.3)
        self.assertEqual((value.minimumValue, value.maximumValue), (0.0, 100.0))
        value.currentValue = 4.5
        self.x.wait_until(lambda: self.panels()[0] == "a: 4.5, b: 2.4, c: 1", "the parameters read-out")
        self.assertAlmostEqual(slider.queryValue().currentValue, 4.5)

        self.press("Exit")
        self.x.assert_exits_cleanly()


if __name__ == "__main__":
    unittest.main()
