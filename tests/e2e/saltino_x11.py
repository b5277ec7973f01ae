"""Runs the real program in an X server of its own, as a person would meet it."""

import os
import subprocess
import tempfile
import time

from PIL import Image, ImageChops
from Xlib import X, display as xdisplay, protocol


# What a desktop session may set that would change the program's look or
# geometry: its scale, theme, style and platform, and the desktop it names.
FOREIGN_VARIABLES = ("WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP",
                     "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "GDK_SCALE", "GTK_THEME",
                     "LANG", "LANGUAGE")


def wait_until(condition, what, timeout=20, interval=0.1):
    """The condition's first true value, asked again and again until it comes."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"{what} did not happen within {timeout} s")
        time.sleep(interval)


class XSession:
    """An Xvfb server on a free display, stopped when the session ends; what
    it starts has a home of its own, the C locale and none of the desktop's
    Qt settings."""

    def __init__(self, width=1024, height=768, home=None):
        if "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
            raise RuntimeError("run under a session bus of its own: dbus-run-session -- ...")
        self.runtime = tempfile.TemporaryDirectory()
        read_end, write_end = os.pipe()
        log = tempfile.TemporaryFile(mode="w+")
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=log)
        os.close(write_end)
        # Xvfb writes its display number once it listens; if it ends first, the pipe just closes.
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            self.server.wait(timeout=10)
            log.seek(0)
            said = log.read()
            self.runtime.cleanup()
            raise RuntimeError(f"Xvfb did not start (status {self.server.returncode}):\n{said}")
        log.close()
        self.display = ":" + number
        if home is None:
            self.home = tempfile.TemporaryDirectory()
            home = self.home.name
        else:
            self.home = None
        self.env = {name: value for name, value in os.environ.items()
                    if not name.startswith("QT_") and name not in FOREIGN_VARIABLES}
        self.env.update(DISPLAY=self.display, XDG_RUNTIME_DIR=self.runtime.name, LC_ALL="C.UTF-8",
                        HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                        XDG_CACHE_HOME=os.path.join(home, ".cache"),
                        XDG_STATE_HOME=os.path.join(home, ".local", "state"))
        self.output = None

    def close(self):
        self.server.terminate()
        self.server.wait(timeout=10)
        self.runtime.cleanup()
        if self.home is not None:
            self.home.cleanup()
        if self.output is not None:
            self.output.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def run(self, *args, **kwargs):
        return subprocess.run(list(args), env=self.env, check=True, capture_output=True, text=True, **kwargs).stdout

    def start(self, program, env=None):
        """Starts the program, in this session's environment unless given
        another, with its output in a file: a pipe nobody reads could fill and stall it."""
        self.output = tempfile.TemporaryFile(mode="w+")
        return subprocess.Popen([program], env=self.env if env is None else env, stdout=self.output,
                                stderr=subprocess.STDOUT, text=True)

    def program_output(self):
        self.output.seek(0)
        return self.output.read()

    def find_window(self, title, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                                   env=self.env, capture_output=True, text=True)
            if found.returncode == 0 and found.stdout.split():
                return int(found.stdout.split()[0])
            time.sleep(0.1)
        raise AssertionError(f"no window titled {title!r} appeared")

    def geometry(self, window):
        values = {}
        for line in self.run("xdotool", "getwindowgeometry", "--shell", str(window)).splitlines():
            key, _, value = line.partition("=")
            values[key] = int(value)
        return values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]

    def windows(self, title):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                               env=self.env, capture_output=True, text=True)
        return [int(window) for window in found.stdout.split()]

    def wait_for_other_window(self, title, known, timeout=20):
        """A newly shown window with the title, besides those known."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            new = [window for window in self.windows(title) if window not in known]
            if new:
                return new[0]
            time.sleep(0.1)
        raise AssertionError(f"no new window titled {title!r}")

    def wait_until_gone(self, window, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if window not in self.windows(".*"):
                return
            time.sleep(0.1)
        raise AssertionError(f"window {window} is still shown")

    def keys(self, window, *keys):
        """Gives the window the focus, as there is no window manager to do it, and types."""
        self.run("xdotool", "windowfocus", "--sync", str(window))
        for key in keys:
            self.run("xdotool", "key", "--clearmodifiers", key)
            time.sleep(0.1)

    def type_text(self, text):
        self.run("xdotool", "type", "--delay", "50", text)

    def click(self, x, y):
        self.run("xdotool", "mousemove", str(x), str(y), "click", "1")

    def clipboard_targets(self):
        """What the clipboard's owner offers; nothing while it has none."""
        found = subprocess.run(["xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"], env=self.env,
                               capture_output=True, text=True, timeout=20)
        return found.stdout.split() if found.returncode == 0 else []

    def wait_for_clipboard(self, target):
        wait_until(lambda: target in self.clipboard_targets(), f"the clipboard offering {target}")
        return self.clipboard(target)

    def clipboard(self, target):
        return subprocess.run(["xclip", "-selection", "clipboard", "-t", target, "-o"], env=self.env,
                              check=True, capture_output=True, timeout=20).stdout

    def screenshot(self, path):
        self.run("import", "-window", "root", path)
        return Image.open(path).convert("RGB")

    def screenshot_when(self, path, condition, what, timeout=20):
        """A screenshot once the condition holds for it."""
        def attempt():
            screen = self.screenshot(path)
            return screen if condition(screen) else None
        return wait_until(attempt, what, timeout)

    def still_screenshot(self, path, box, interval=0.3, timeout=20):
        """A screenshot once the box shows the same in two screenshots in a row."""
        previous = [self.screenshot(path)]

        def attempt():
            time.sleep(interval)
            screen = self.screenshot(path)
            same = ImageChops.difference(screen.crop(box), previous[0].crop(box)).getbbox() is None
            previous[0] = screen
            return screen if same else None
        return wait_until(attempt, "the picture keeping still", timeout)

    def request_close(self, window):
        """Sends WM_DELETE_WINDOW, as a window manager's close box does."""
        connection = xdisplay.Display(self.display)
        try:
            target = connection.create_resource_object("window", window)
            protocols = connection.intern_atom("WM_PROTOCOLS")
            delete = connection.intern_atom("WM_DELETE_WINDOW")
            event = protocol.event.ClientMessage(window=target, client_type=protocols,
                                                 data=(32, [delete, X.CurrentTime, 0, 0, 0]))
            target.send_event(event, event_mask=X.NoEventMask)
            # A round trip: the server has handled the request before the connection goes.
            connection.sync()
        finally:
            connection.close()


def count_not(image, box, colour):
    """Pixels inside box (left, top, right, bottom) that differ from colour."""
    region = image.crop(box).convert("RGB")
    red, green, blue = ImageChops.difference(region, Image.new("RGB", region.size, colour)).split()
    differing = ImageChops.lighter(ImageChops.lighter(red, green), blue)
    return region.width * region.height - differing.histogram()[0]
