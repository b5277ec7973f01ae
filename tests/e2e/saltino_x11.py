"""Runs the real program in an X server of its own, as a person would meet it."""

import os
import shutil
import signal
import struct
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


# What the tests start goes in front of this: the kernel ends the process
# once the thread that started it is gone, so that a test killed halfway, as
# ctest kills one that runs past its time, leaves no server and no program
# running.
TIED = ["setpriv", "--pdeathsig", "KILL", "--"]

def tied(process):
    """The process once it runs what it was started for: setpriv sets the
    death signal and only then starts it, and a test killed before that would
    leave it running."""
    def past_setpriv():
        if process.poll() is not None:
            return True
        try:
            with open(f"/proc/{process.pid}/comm", encoding="utf-8") as comm:
                return comm.read().strip() != "setpriv"
        except FileNotFoundError:
            return True
    wait_until(past_setpriv, "the started process tied to the test", timeout=10, interval=0.001)
    return process


def start_tied(command, **options):
    """The command started as subprocess.Popen starts it with the options,
    tied to the test (TIED), once it runs."""
    return tied(subprocess.Popen(TIED + command, **options))


# What gdb runs once a script that runs the program is done: a signal that
# stopped the program goes on to it, as it would without gdb, until the
# program has ended, and then gdb ends as the program ended, by the same
# signal or with the same status, so that a report of how it ended is the
# program's, not gdb's own 0.
GDB_ENDS_AS_THE_PROGRAM = """
import os, signal
import gdb

gdb.execute("handle all nostop noprint pass")
while gdb.selected_inferior().pid != 0:
    gdb.execute("continue")
ended_by = gdb.convenience_variable("_exitsignal")
if ended_by is not None:
    signal.signal(int(ended_by), signal.SIG_DFL)
    signal.pthread_sigmask(signal.SIG_UNBLOCK, [int(ended_by)])
    os.kill(os.getpid(), int(ended_by))
status = gdb.convenience_variable("_exitcode")
if status is None:
    print("gdb: the script did not run the program")
    gdb.execute("quit 1")
gdb.execute(f"quit {int(status)}")
"""

# What an XWD file's header says of a screen of 24 bits on 32-bit pixels, as
# the tests' servers have: the fields that they check, and their values.
SCREEN_FORMAT = {"depth": 24, "bits a pixel": 32, "byte order": 0, "red mask": 0xFF0000, "green mask": 0xFF00,
                 "blue mask": 0xFF}


def wait_until(condition, what, timeout=20, interval=0.1, explain=None, gave_up=None):
    """The condition's first true value, asked again and again until it comes.
    Where it does not, explain() tells why; a wait also ends as soon as gave_up()
    is true and the condition, asked once more, is still false."""
    deadline = time.monotonic() + timeout
    while True:
        ended = gave_up is not None and gave_up()
        value = condition()
        if value:
            return value
        if ended or time.monotonic() > deadline:
            when = "" if ended else f" within {timeout} s"
            why = f"; {explain()}" if explain is not None else ""
            raise AssertionError(f"{what} did not happen{when}{why}")
        time.sleep(interval)


def describe_process(name, process, log, leave_out=None):
    """Whether a process runs still or how it ended, and what it printed into
    log, a file; leave_out, a pattern and what its lines are, names lines
    that are only counted."""
    code = process.poll()
    state = f"{name} is still running" if code is None else f"{name} ended with {describe_status(code)}"
    log.seek(0)
    printed = log.read()
    if leave_out is not None:
        lines = printed.splitlines(keepends=True)
        pattern, what = leave_out
        kept = [line for line in lines if not pattern.match(line)]
        if len(kept) < len(lines):
            printed = "".join(kept) + f"({len(lines) - len(kept)} {what} left out)\n"
    return f"{state}; it printed:\n{printed}"


def describe_status(code):
    """An exit status as a person reads it: a number, or the signal that ended the process."""
    if code >= 0:
        return f"status {code}"
    try:
        name = signal.Signals(-code).name
    except ValueError:
        name = f"signal {-code}"
    return f"{name} (status {128 - code} in a shell)"


class XSession:
    """An Xvfb server on a free display, stopped when the session ends; what
    it starts has a home of its own, the C locale and none of the desktop's
    Qt settings."""

    def __init__(self, width=1024, height=768, home=None, framebuffer=False, server_options=()):
        """With framebuffer, the screen can be read from the server's memory-mapped
        file (see framebuffer()), without being a client of it; server_options
        go to Xvfb as they are."""
        if "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
            raise RuntimeError("run under a session bus of its own: dbus-run-session -- ...")
        self.runtime = tempfile.TemporaryDirectory()
        read_end, write_end = os.pipe()
        log = tempfile.TemporaryFile(mode="w+")
        self.framebuffer_file = None
        options = []
        if framebuffer:
            folder = os.path.join(self.runtime.name, "framebuffer")
            os.mkdir(folder)
            self.framebuffer_file = os.path.join(folder, "Xvfb_screen0")
            options = ["-fbdir", folder]
        self.server = start_tied(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp"]
            + options + list(server_options), pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=log)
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
        self.program = None
        # What the program prints that a report leaves out: a pattern of its
        # lines, and what they are.
        self.unreported = None

    def close(self):
        self.stop_program()
        # A server that is resetting, its last client just gone, forgets a
        # request to end: it is asked again each second, and at last killed.
        for _ in range(10):
            self.server.terminate()
            try:
                self.server.wait(timeout=1)
                break
            except subprocess.TimeoutExpired:
                pass
        else:
            self.server.kill()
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

    def start(self, program, env=None, arguments=(), stdin=None):
        """Starts the program with its arguments, in this session's environment
        unless given another, with its output in a file: a pipe nobody reads
        could fill and stall it. stdin is as subprocess.Popen takes it."""
        if self.output is not None:
            self.output.close()
        self.output = tempfile.TemporaryFile(mode="w+")
        self.program = start_tied([program, *arguments], env=self.env if env is None else env, stdin=stdin,
                                  stdout=self.output, stderr=subprocess.STDOUT, text=True)
        return self.program

    def start_under_gdb(self, script, program, arguments=()):
        """Starts the program with its arguments under gdb, which runs the
        Python script, the program's run among it, and then ends as the
        program ended."""
        path = os.path.join(self.runtime.name, "gdb-script.py")
        with open(path, "w", encoding="utf-8") as file:
            file.write(script)
        ending = os.path.join(self.runtime.name, "gdb-ending.py")
        with open(ending, "w", encoding="utf-8") as file:
            file.write(GDB_ENDS_AS_THE_PROGRAM)
        return self.start("gdb", arguments=["-q", "-nx", "-batch", "-x", path, "-x", ending, "--args", program,
                                            *arguments])

    def program_output(self):
        self.output.seek(0)
        return self.output.read()

    def program_ended(self):
        return self.program is not None and self.program.poll() is not None

    def report(self):
        """What the program started last is doing and what it has printed: why a wait for it failed."""
        if self.program is None:
            return "no program was started"
        report = describe_process("the program", self.program, self.output, self.unreported)
        if self.program.poll() is None:
            report += f"\n{program_stacks(self.program.pid)}"
        return report

    def wait_until(self, condition, what, timeout=20, interval=0.1):
        """wait_until for what the program shows: a failure says what the
        program is doing, and the wait ends once the program has."""
        return wait_until(condition, what, timeout, interval, explain=self.report, gave_up=self.program_ended)

    def wait_for_exit(self, timeout=30):
        """The program's exit status, once it has ended by itself."""
        try:
            return self.program.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the program did not end within {timeout} s; {self.report()}") from None

    def assert_exits_cleanly(self, timeout=30):
        if self.wait_for_exit(timeout) != 0:
            raise AssertionError(self.report())

    def stop_program(self):
        if self.program is not None and self.program.poll() is None:
            self.program.kill()
            self.program.wait(timeout=10)

    def find_window(self, title, timeout=20):
        windows = self.wait_until(lambda: self.windows(title), f"a window titled {title!r} appearing", timeout)
        return windows[0]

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
        def new():
            return [window for window in self.windows(title) if window not in known]
        return self.wait_until(new, f"a new window titled {title!r} appearing", timeout)[0]

    def wait_until_gone(self, window, timeout=20):
        wait_until(lambda: window not in self.windows(".*"), f"window {window} going", timeout, explain=self.report)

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
        self.wait_until(lambda: target in self.clipboard_targets(), f"the clipboard offering {target}")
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
        return self.wait_until(attempt, what, timeout)

    def still_screenshot(self, path, box, interval=0.3, timeout=20):
        """A screenshot once the box shows the same in two screenshots in a row."""
        previous = [self.screenshot(path)]

        def attempt():
            time.sleep(interval)
            screen = self.screenshot(path)
            same = ImageChops.difference(screen.crop(box), previous[0].crop(box)).getbbox() is None
            previous[0] = screen
            return screen if same else None
        return self.wait_until(attempt, "the picture keeping still", timeout)

    def framebuffer(self):
        """The screen as the server holds it in its framebuffer file; reading
        it makes no connection to the server."""
        return framebuffer(self.framebuffer_file)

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


def program_stacks(pid):
    """What each thread of a running program is doing, as gdb shows it."""
    if shutil.which("gdb") is None:
        return "its threads are not shown: gdb is not installed"
    found = subprocess.run(["gdb", "-p", str(pid), "-batch", "-ex", "thread apply all bt"], capture_output=True,
                           text=True, timeout=120)
    return f"its threads:\n{found.stdout}{found.stderr}"


def read_framebuffer(path):
    """The screen in a server's framebuffer file, an XWD image, and None; or
    None and how the file differs from one that holds the screen."""
    with open(path, "rb") as file:
        data = file.read()
    if len(data) < 100:
        return None, f"is {len(data)} bytes long"
    (header_size, _, _, depth, width, height, _, byte_order, _, _, _, bits_per_pixel, bytes_per_line, _,
     red, green, blue, _, _, colours) = struct.unpack(">20I", data[:80])
    found = {"depth": depth, "bits a pixel": bits_per_pixel, "byte order": byte_order, "red mask": red,
             "green mask": green, "blue mask": blue}
    def shown(name, value):
        return f"{value:#x}" if name.endswith("mask") else str(value)
    differing = [f"{name} {shown(name, found[name])}, not {shown(name, value)}"
                 for name, value in SCREEN_FORMAT.items() if found[name] != value]
    if differing:
        return None, "has " + ", ".join(differing)
    start = header_size + 12 * colours
    if len(data) < start + bytes_per_line * height:
        return None, f"is {len(data)} bytes long, too short for {height} lines of {bytes_per_line} bytes"
    return Image.frombuffer("RGB", (width, height), data[start:start + bytes_per_line * height], "raw", "BGRX",
                            bytes_per_line, 1), None


def framebuffer(path, timeout=10):
    """The screen in a server's framebuffer file, once the file holds it:
    the server makes the file anew as it resets, and a read meanwhile may
    find any part of it still to be written."""
    why = []

    def read():
        screen, differs = read_framebuffer(path)
        why[:] = [differs]
        return screen
    return wait_until(read, "the framebuffer file holding the screen", timeout, interval=0.01,
                      explain=lambda: f"the file {why[0]}")


def assert_first_run_drawing(picture, folder):
    """The picture is the engine's own drawing of the first run after start-up,
    stopped at a hand-over, pixel for pixel; the step it stopped at is returned.
    The engine's reference is the program that SALTINO_REFERENCE names."""
    path = os.path.join(folder, "first-run-drawing.ppm")
    picture.convert("RGB").save(path)
    found = subprocess.run([os.environ["SALTINO_REFERENCE"], path], capture_output=True, text=True, timeout=600)
    if found.returncode != 0:
        raise AssertionError(f"the drawing area is not the engine's drawing ({path}): {found.stdout}{found.stderr}")
    return int(found.stdout)


def count_not(image, box, colour):
    """Pixels inside box (left, top, right, bottom) that differ from colour."""
    region = image.crop(box).convert("RGB")
    red, green, blue = ImageChops.difference(region, Image.new("RGB", region.size, colour)).split()
    differing = ImageChops.lighter(ImageChops.lighter(red, green), blue)
    return region.width * region.height - differing.histogram()[0]
