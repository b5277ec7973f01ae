"""Runs the real program on a Wayland compositor of its own: weston with its X11
backend inside Xvfb, which gives it a seat, so that windows get the focus."""

import os
import subprocess
import time

from PIL import ImageChops

from saltino_x11 import XSession, describe_process, wait_until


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
        shot = os.path.join(self.x.runtime.name, "desktop.png")
        previous = [None]

        def drawn():
            screen = self.screenshot(shot)
            same = previous[0] is not None and ImageChops.difference(screen, previous[0]).getbbox() is None
            previous[0] = screen
            return same and any(low != high for low, high in screen.getextrema())
        wait_until(drawn, "weston drawing its desktop", timeout, interval=0.3, explain=self.compositor_report,
                   gave_up=self.compositor_ended)

    def compositor_ended(self):
        return self.compositor.poll() is not None

    def compositor_report(self):
        return describe_process("weston", self.compositor, self.log)

    def report(self):
        """Why a wait for the program failed: what it and the compositor are doing and have printed."""
        return f"{self.x.report()}\n{self.compositor_report()}"

    def wait_until(self, condition, what, timeout=20, interval=0.1):
        """wait_until for what the program shows, which says why where it fails."""
        return wait_until(condition, what, timeout, interval, explain=self.report,
                          gave_up=lambda: self.x.program_ended() or self.compositor_ended())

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

    def start(self, program):
        return self.x.start(program, env=self.env)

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
