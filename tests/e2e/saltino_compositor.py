"""What the tests ask of any compositor that runs in an Xvfb server of its own
with the program as its client: weston, mutter and KWin alike."""

import os
import time

from saltino_x11 import describe_process, wait_until


class CompositorSession:
    """A subclass starts the compositor as self.compositor, writing to
    self.log, in the XSession self.x, names it by NAME, and says where the
    pointer rests, inside the compositor's window and out of the picture
    (corner)."""

    NAME = None
    # How long a wait for what the program shows may take, in seconds.
    WAIT = 30

    def corner(self):
        raise NotImplementedError

    def compositor_ended(self):
        return self.compositor.poll() is not None

    def compositor_report(self):
        return describe_process(self.NAME, self.compositor, self.log)

    def report(self):
        """Why a wait for the program failed: what it and the compositor are doing and have printed."""
        return f"{self.x.report()}\n{self.compositor_report()}"

    def wait_until(self, condition, what, timeout=None, interval=0.1):
        """wait_until for what the program shows, which says why where it fails."""
        return wait_until(condition, what, self.WAIT if timeout is None else timeout, interval, explain=self.report,
                          gave_up=lambda: self.x.program_ended() or self.compositor_ended())

    def wait_for_desktop(self, same, timeout, shown=lambda screen: True):
        """Waits until the compositor has drawn its desktop: its output then keeps
        still (`same` of two screenshots in a row) and shows what `shown` asks."""
        previous = [None]

        def drawn():
            screen = self.screenshot(os.path.join(self.x.runtime.name, "desktop.png"))
            still = previous[0] is not None and same(previous[0], screen)
            previous[0] = screen
            return still and shown(screen)
        wait_until(drawn, f"{self.NAME} drawing its desktop", timeout, interval=0.3,
                   explain=self.compositor_report, gave_up=self.compositor_ended)

    def start(self, program):
        return self.x.start(program, env=self.env)

    def click(self, x, y):
        """A click at a pixel of the output; the pointer then goes back to its corner."""
        self.x.click(x, y)
        self.park_pointer()

    def park_pointer(self):
        self.x.run("xdotool", "mousemove", *(str(value) for value in self.corner()))

    def keys(self, *keys):
        for key in keys:
            self.x.run("xdotool", "key", "--clearmodifiers", key)
            time.sleep(0.1)
