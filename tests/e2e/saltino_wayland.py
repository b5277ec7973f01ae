"""Runs the real program on a Wayland compositor of its own: weston with its X11
backend inside Xvfb, which gives it a seat, so that windows get the focus."""

import os
import subprocess
import time

from PIL import ImageChops

from saltino_x11 import XSession, wait_until


class WaylandSession:
    """weston in an Xvfb server, its output of the given size in logical pixels;
    the program sees only the compositor."""

    def __init__(self, width, height, scale):
        self.scale = scale
        self.size = (width * scale, height * scale)
        self.x = XSession(self.size[0] + 64, self.size[1] + 64)
        self.socket = "saltino-wayland"
        os.chmod(self.x.runtime.name, 0o700)
        self.log = open(os.path.join(self.x.runtime.name, "weston.log"), "w+")
        self.compositor = subprocess.Popen(
            ["weston", "--backend=x11-backend.so", f"--width={width}", f"--height={height}", f"--scale={scale}",
             "--use-pixman", "--no-config", "--idle-time=0", f"--socket={self.socket}"],
            env=self.x.env, stdout=self.log, stderr=subprocess.STDOUT)
        self.env = dict(self.x.env, WAYLAND_DISPLAY=self.socket, XDG_SESSION_TYPE="wayland")
        del self.env["DISPLAY"]
        self.wait_for_compositor()

    def wait_for_compositor(self, timeout=30):
        path = os.path.join(self.x.runtime.name, self.socket)
        deadline = time.monotonic() + timeout
        while not os.path.exists(path):
            if self.compositor.poll() is not None or time.monotonic() > deadline:
                self.log.seek(0)
                raise AssertionError("weston did not start:\n" + self.log.read())
            time.sleep(0.1)
        # The desktop shell draws its panel and background once it is up: the
        # output then holds more than one colour and keeps still.
        shot = os.path.join(self.x.runtime.name, "desktop.png")
        previous = [None]

        def drawn():
            screen = self.screenshot(shot)
            same = previous[0] is not None and ImageChops.difference(screen, previous[0]).getbbox() is None
            previous[0] = screen
            return same and any(low != high for low, high in screen.getextrema())
        wait_until(drawn, "weston drawing its desktop", timeout, interval=0.3)

    def close(self):
        if self.compositor.poll() is None:
            self.compositor.terminate()
            self.compositor.wait(timeout=10)
        self.log.close()
        self.x.close()

    def start(self, program):
        return self.x.start(program, env=self.env)

    def program_output(self):
        return self.x.program_output()

    def screenshot(self, path):
        """The compositor's output, as weston shows it in its X window at the top-left of the screen."""
        return self.x.screenshot(path).crop((0, 0) + self.size)

    def click(self, x, y):
        """A click at a pixel of the output; the pointer then goes to the corner, out of the picture."""
        self.x.click(x, y)
        self.park_pointer()

    def park_pointer(self):
        self.x.run("xdotool", "mousemove", str(self.size[0] - 2), str(self.size[1] - 2))

    def keys(self, *keys):
        for key in keys:
            self.x.run("xdotool", "key", "--clearmodifiers", key)
            time.sleep(0.1)

    def clipboard_types(self):
        """What the clipboard's owner offers; nothing while it has none."""
        found = subprocess.run(["wl-paste", "--list-types"], env=self.env, capture_output=True, text=True, timeout=20)
        return found.stdout.split() if found.returncode == 0 else []

    def clipboard(self, mime_type):
        return subprocess.run(["wl-paste", "--no-newline", "--type", mime_type], env=self.env,
                              check=True, capture_output=True, timeout=20).stdout
