"""Runs the real program on a Wayland compositor of its own: weston with its X11
backend inside Xvfb, which gives it a seat, so that windows get the focus."""

import os
import subprocess

from PIL import ImageChops

from saltino_compositor import CompositorSession
from saltino_x11 import XSession, start_tied, wait_until


class WaylandSession(CompositorSession):
    """weston in an Xvfb server, its output of the given size in logical pixels;
    the program sees only the compositor."""

    NAME = "weston"
    WAIT = 20

    def __init__(self, width, height, scale):
        self.scale = scale
        self.size = (width * scale, height * scale)
        self.x = XSession(self.size[0] + 64, self.size[1] + 64)
        self.socket = "saltino-wayland"
        os.chmod(self.x.runtime.name, 0o700)
        self.log = open(os.path.join(self.x.runtime.name, "weston.log"), "w+")
        self.compositor = start_tied(
            ["weston", "--backend=x11-backend.so", f"--width={width}", f"--height={height}", f"--scale={scale}",
             "--use-pixman", "--no-config", "--idle-time=0", f"--socket={self.socket}"],
            env=self.x.env, stdout=self.log, stderr=subprocess.STDOUT)
        self.env = dict(self.x.env, WAYLAND_DISPLAY=self.socket, XDG_SESSION_TYPE="wayland")
        del self.env["DISPLAY"]
        self.wait_for_compositor()
        # weston's X11 backend moves its pointer by how far the X pointer moves
        # from where it last entered weston's window, and a pointer that was in
        # the window as the window appeared leaves it off by that much. Leaving
        # the window and coming back puts weston's pointer where the X pointer is.
        self.x.run("xdotool", "mousemove", str(self.size[0] + 32), str(self.size[1] + 32))
        self.park_pointer()

    def wait_for_compositor(self, timeout=30):
        path = os.path.join(self.x.runtime.name, self.socket)
        wait_until(lambda: os.path.exists(path), "weston making its socket", timeout,
                   explain=self.compositor_report, gave_up=self.compositor_ended)
        # The desktop shell draws its panel and background once it is up: the
        # output then holds more than one colour and keeps still.
        self.wait_for_desktop(lambda before, after: ImageChops.difference(before, after).getbbox() is None, timeout,
                              shown=lambda screen: any(low != high for low, high in screen.getextrema()))

    def screenshot_when(self, path, condition, what, timeout=20):
        """A screenshot once the condition holds for it."""
        def attempt():
            screen = self.screenshot(path)
            return screen if condition(screen) else None
        return self.wait_until(attempt, what, timeout, interval=0.2)

    def assert_exits_cleanly(self, timeout=30):
        self.x.assert_exits_cleanly(timeout)

    def close(self):
        self.x.stop_program()
        if self.compositor.poll() is None:
            self.compositor.terminate()
            self.compositor.wait(timeout=10)
        self.log.close()
        self.x.close()

    def screenshot(self, path):
        """The compositor's output, as weston shows it in its X window at the top-left of the screen."""
        return self.x.screenshot(path).crop((0, 0) + self.size)

    def corner(self):
        return self.size[0] - 2, self.size[1] - 2

    def clipboard_types(self):
        """What the clipboard's owner offers; nothing while it has none."""
        found = subprocess.run(["wl-paste", "--list-types"], env=self.env, capture_output=True, text=True, timeout=20)
        return found.stdout.split() if found.returncode == 0 else []

    def clipboard(self, mime_type):
        return subprocess.run(["wl-paste", "--no-newline", "--type", mime_type], env=self.env,
                              check=True, capture_output=True, timeout=20).stdout
