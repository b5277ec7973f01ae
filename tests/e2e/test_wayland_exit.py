"""The real program's end as a native Wayland client of GNOME's compositor,
with the race in Qt's Wayland plugin that could hang it made certain: under
gdb (wayland_exit_race.py), Qt's event thread is held, with a read that the
main thread prepared for it, while the window's closing goes out, until Qt
ends the connection. The program must end all the same, with status 0."""

import os
import subprocess
import unittest

from saltino_desktop import PROTOCOL_LINE, Mutter

PROGRAM = os.environ["SALTINO_PROGRAM"]
RACE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wayland_exit_race.py")
STEP = "exit race: "
# The steps that make the race: the event thread late to its read, and the
# frame thread waiting for it.
RACE_MADE = ["the read is prepared, and the event thread has not taken it up",
             "the frame thread waits in wl_display_read_events for the event thread"]
# How long the program may take to end once the race is made.
END_LIMIT = 60
STACKS_END = "end of the stacks"


class ExitRaceTest(unittest.TestCase):
    def setUp(self):
        self.session = Mutter(xwayland=False)
        self.addCleanup(self.session.close)

    def steps(self):
        return [line.partition(STEP)[2] for line in self.session.x.program_output().splitlines() if STEP in line]

    def wait_for_step(self, step, act=lambda: None):
        """Waits, doing what act does each time, until gdb has printed the step."""
        def taken():
            act()
            return step in self.steps()
        self.session.wait_until(taken, f"the step {step!r}")

    def stacks(self, gdb):
        """What each of the hung program's threads is doing, as gdb shows them
        once it has stopped them all; while one still runs, gdb refuses."""
        output = self.session.x.program_output
        gdb.stdin.write("interrupt -a\n")
        attempts = []

        def shown():
            attempts.append(f"{STACKS_END} {len(attempts)}")
            start = len(output())
            gdb.stdin.write(f"thread apply all bt\necho {attempts[-1]}\\n\n")
            gdb.stdin.flush()
            self.session.wait_until(lambda: attempts[-1] in output()[start:], "gdb answering")
            answer = output()[start:].partition(attempts[-1])[0]
            return None if "is running" in answer else answer
        answer = self.session.wait_until(shown, "gdb showing the threads")
        return "".join(line for line in answer.splitlines(keepends=True) if not PROTOCOL_LINE.match(line))

    def test_the_program_ends_with_a_read_left_to_the_event_thread(self):
        gdb = self.session.x.start("gdb", env=self.session.env, stdin=subprocess.PIPE,
                                   arguments=["-q", "-nx", "-x", RACE, "--args", PROGRAM])
        self.session.wait_for_keyboard()
        self.session.keys("alt+F4")
        self.wait_for_step("the main thread is held as the program ends, until the event thread waits for it")
        # Keys for the window, which the event thread reads while the main thread is held.
        self.wait_for_step("the event thread waits for the main thread", act=lambda: self.session.keys("shift"))
        try:
            code = gdb.wait(timeout=END_LIMIT)
        except subprocess.TimeoutExpired:
            self.fail(f"the program did not end within {END_LIMIT} s; the race's steps: {self.steps()}; "
                      f"its threads:\n{self.stacks(gdb)}")
        missing = [step for step in RACE_MADE if step not in self.steps()]
        self.assertEqual(missing, [], f"the race was not made; its steps: {self.steps()}")
        self.assertEqual(code, 0, self.session.x.report())


if __name__ == "__main__":
    unittest.main()
