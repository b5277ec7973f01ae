"""Runs the real program on a desktop's own compositor, GNOME's mutter or KDE's
KWin, shown in a window in an Xvfb of its own, nested there or through
mutter's development kit: a screenshot of the Xvfb shows the compositor's
output, and xdotool's pointer and keys are its seat. The program is a native
Wayland client of the compositor, or an X client of its XWayland."""

import io
import os
import re
import shutil
import signal
import subprocess
import time

from PIL import Image, ImageChops

from saltino_compositor import CompositorSession
from saltino_x11 import TIED, XSession, start_tied, wait_until

# The output, in pixels; the window that shows it fills the Xvfb's screen.
WIDTH, HEIGHT = 1280, 1024


# What libwayland prints of the protocol where WAYLAND_DEBUG asks it to, one
# message a line: the time (from libwayland 1.26 on, the clock's hours,
# minutes and seconds), from 1.23 on the queue's name in braces, " -> " where
# the program sends it, "discarded " where it comes for an object that is
# gone, and the message, its object named by interface and number (with @,
# from 1.23 on with #):
#   [18:45:18.890776] {Default Queue}  -> wl_display#1.sync(new id wl_callback#40)
# The program's threads print at once, and one's output may break into a
# line of another's, so the messages are read wherever they stand, and
# nothing around them is relied on but the arrow.
PROTOCOL_MESSAGE = re.compile(r"(->\s*)?\b([A-Za-z_]\w*)[@#](\d+)\.(\w+)([^\n]*)")
NEW_CALLBACK = re.compile(r"new id wl_callback[@#](\d+)")
# A pointer button's arguments where it is the first button's release: the
# serial, the time, the button (BTN_LEFT) and its state. libwayland 1.21
# writes the closing bracket on its own, where another thread's output may
# come before it.
FIRST_BUTTON_RELEASE = re.compile(r"\(\d+, *\d+, *272, *0(?!\d)")
# What Qt writes of the X input it takes where QT_LOGGING_RULES asks it to.
X_INPUT_LINE = re.compile(r"qt\.qpa\.input\.events: ")
# A report keeps the messages that tell where the keyboard is and what state
# the desktop gives the window, and leaves out the protocol's other lines:
# those that show the time in brackets or name an object.
PROTOCOL_LINE = re.compile(r"(?!.*\b(?:wl_keyboard|xdg_toplevel)[@#]\d+\.(?:enter|leave|configure)\()"
                           r".*(\[[\d:. ]+\]|\w[@#]\d+)")


def keyboard_activated(log):
    """Whether the program's protocol log shows its window active as Qt sees
    it, which is when Qt takes the window's shortcuts: the keyboard entered the
    window and has not left it, and every roundtrip (wl_display.sync) under way
    as it entered or asked for since is answered, one at least. Qt asks for one
    as it takes the keyboard's entering where it has none under way, and only
    once that one is answered does it queue the window's activation, and so
    ahead of any key that comes later; which of them is Qt's the log does not
    tell, and another thread's may come first. A message that another thread's
    output cut short counts only where what is left of it still says what it
    is: a leave, since of the keyboard's messages only leave starts with an l,
    and a callback's answer with its number, since done is a callback's only
    message; a sync whose callback's number was cut is not seen, and the
    window then never counts as active."""
    open_syncs = set()
    # The roundtrips to wait for; None while the window does not have the keyboard.
    waiting = None
    # Whether one was under way as the keyboard entered, or has been asked for since.
    asked = False
    for sent, interface, number, message, arguments in PROTOCOL_MESSAGE.findall(log):
        if sent:
            created = NEW_CALLBACK.search(arguments)
            if created and interface == "wl_display" and message == "sync":
                open_syncs.add(created.group(1))
                if waiting is not None:
                    waiting.add(created.group(1))
                    asked = True
            elif created:
                open_syncs.discard(created.group(1))
        elif interface == "wl_callback":
            open_syncs.discard(number)
            if waiting is not None:
                waiting.discard(number)
        elif interface == "wl_keyboard" and message == "enter":
            waiting = set(open_syncs)
            asked = bool(waiting)
        elif interface == "wl_keyboard" and message.startswith("l"):
            waiting = None
    return waiting is not None and asked and not waiting


# How far a pixel's brightness may move and be the same: mutter shades its
# desktop a step differently from one frame to another.
TOLERANCE = 8


def differing(before, after):
    """Where two screenshots differ, as a mask."""
    return ImageChops.difference(before, after).convert("L").point(lambda value: 255 if value > TOLERANCE else 0)


def changed(before, after):
    """How many pixels differ between two screenshots."""
    return differing(before, after).histogram()[255]


def locate(screen, picture):
    """The box (left, top, right, bottom) where the screen shows the picture
    pixel for pixel, or None. The picture's busiest row is looked for in each
    row of the screen, and a place found is then checked whole."""
    rows = [picture.crop((0, row, picture.width, row + 1)).tobytes() for row in range(picture.height)]
    key_row = max(range(picture.height), key=lambda row: len(set(rows[row][i:i + 3]
                                                                  for i in range(0, len(rows[row]), 3))))
    key = rows[key_row]
    line_bytes = screen.width * 3
    data = screen.tobytes()
    for top in range(0, screen.height - picture.height + 1):
        line = data[(top + key_row) * line_bytes:(top + key_row + 1) * line_bytes]
        start = line.find(key)
        while start >= 0:
            if start % 3 == 0:
                left = start // 3
                box = (left, top, left + picture.width, top + picture.height)
                if ImageChops.difference(screen.crop(box), picture).getbbox() is None:
                    return box
            start = line.find(key, start + 1)
    return None


class NestedDesktop(CompositorSession):
    """A compositor nested in an Xvfb; the program sees only the compositor,
    through Wayland or, with xwayland, through the compositor's X server."""

    NAME = None
    # The desktop, as a session names it in XDG_CURRENT_DESKTOP, and as the tests do.
    DESKTOP = None
    SESSION = None

    def __init__(self, xwayland):
        self.xwayland = xwayland
        # Screenshots are read from the server's framebuffer file, which is
        # much quicker than asking the server for them.
        self.x = XSession(*self.screen_size(), framebuffer=True)
        runtime = self.x.runtime.name
        os.chmod(runtime, 0o700)
        # Xwayland makes its socket there, as the X server of a desktop does.
        os.makedirs("/tmp/.X11-unix", mode=0o1777, exist_ok=True)
        self.socket = "saltino-" + self.NAME
        self.log = open(os.path.join(runtime, "compositor.log"), "w+")
        # The compositor starts this once it serves clients, and so tells the
        # environment it gives them: where its XWayland is, and its cookie.
        self.environment_file = os.path.join(runtime, "session-environment")
        reporter = os.path.join(runtime, "report-environment")
        with open(reporter, "w") as script:
            script.write(f'#!/bin/sh\nenv >"{self.environment_file}.new"\n'
                         f'mv "{self.environment_file}.new" "{self.environment_file}"\n'
                         f'exec {" ".join(TIED)} sleep infinity\n')
        os.chmod(reporter, 0o755)
        environment = dict(self.x.env, LIBGL_ALWAYS_SOFTWARE="1", XDG_SESSION_TYPE="wayland",
                           XDG_CURRENT_DESKTOP=self.DESKTOP)
        self.compositor = self.launch(self.command(reporter), environment)
        self.session_environment = self.wait_for_compositor()
        self.env = dict(self.x.env, WAYLAND_DISPLAY=self.socket, XDG_SESSION_TYPE="wayland",
                        XDG_CURRENT_DESKTOP=self.DESKTOP)
        if xwayland:
            # Qt records the X input it takes, which tells whether a click came.
            self.env.update(QT_QPA_PLATFORM="xcb", DISPLAY=self.session_environment["DISPLAY"],
                            QT_LOGGING_RULES="qt.qpa.input.events=true")
            if self.session_environment.get("XAUTHORITY"):
                self.env["XAUTHORITY"] = self.session_environment["XAUTHORITY"]
            self.x.unreported = (X_INPUT_LINE, "lines of Qt's record of the X input")
        else:
            self.env.update(QT_QPA_PLATFORM="wayland", WAYLAND_DEBUG="client")
            del self.env["DISPLAY"]
            self.x.unreported = (PROTOCOL_LINE, "other lines of the Wayland protocol")
        self.park_pointer()

    def command(self, reporter):
        raise NotImplementedError

    def screen_size(self):
        """The Xvfb's screen, which the window that shows the output fills."""
        return WIDTH, HEIGHT

    def launch(self, command, environment):
        return start_tied(command, env=environment, stdout=self.log, stderr=subprocess.STDOUT,
                          start_new_session=True)

    def wait_for_compositor(self, timeout=60):
        wait_until(lambda: os.path.exists(self.environment_file), f"{self.NAME} starting its session", timeout,
                   interval=0.2, explain=self.compositor_report, gave_up=self.compositor_ended)
        environment = {}
        with open(self.environment_file) as file:
            for line in file:
                name, _, value = line.rstrip("\n").partition("=")
                environment[name] = value
        if self.xwayland and not environment.get("DISPLAY"):
            raise AssertionError(f"{self.NAME} gave its clients no X display; {self.compositor_report()}")
        self.wait_for_desktop(lambda before, after: changed(before, after) == 0, timeout, shown=self.output_shown)
        return environment

    def output_shown(self, screen):
        """Whether the screen shows the compositor's output."""
        return True

    def close(self):
        self.x.stop_program()
        if self.compositor.poll() is None:
            os.killpg(self.compositor.pid, signal.SIGTERM)
            try:
                self.compositor.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass
        # The rest of the session: the compositor's XWayland and what it started.
        try:
            os.killpg(self.compositor.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.compositor.wait(timeout=10)
        self.log.close()
        self.x.close()

    def screenshot(self, path):
        screen = self.x.framebuffer()
        screen.save(path, compress_level=1)
        return screen

    def still(self, path, interval=0.3, timeout=30):
        """A screenshot once two in a row are the same."""
        previous = [self.screenshot(path)]

        def attempt():
            time.sleep(interval)
            screen = self.screenshot(path)
            same = changed(previous[0], screen) == 0
            previous[0] = screen
            return screen if same else None
        return self.wait_until(attempt, "the screen keeping still", timeout)

    def origin(self):
        """Where the output's top left corner is on the Xvfb's screen."""
        return 0, 0

    def corner(self):
        # Inside the window that shows the output, which then has the X keyboard focus.
        left, top = self.origin()
        return left + WIDTH - 2, top + HEIGHT - 2

    def click(self, x, y, told=True):
        """A click at a pixel of the Xvfb's screen; with told, the pointer
        stays on it until the program has been told of the button's press and
        release, as its log shows (Qt's record of the X input it takes, or the
        protocol log), and only then goes back to its corner. mutter 43 under
        load takes the click and the move away at once, and XWayland then
        hands the program the pointer's leaving ahead of the press, which the
        program never sees."""
        released = self.releases()
        self.x.click(x, y)
        if told:
            self.wait_until(lambda: self.releases() > released, f"the program being told of a click at {x},{y}")
        self.park_pointer()

    def releases(self):
        """How many releases of the first button the program was told of."""
        log = self.x.program_output()
        if self.xwayland:
            return log.count("XI2 mouse release, button 1,")
        return sum(1 for sent, interface, _, message, arguments in PROTOCOL_MESSAGE.findall(log)
                   if not sent and interface == "wl_pointer" and message == "button"
                   and FIRST_BUTTON_RELEASE.match(arguments))

    def ask_until(self, command, answered, what, answer_name):
        """Runs a command as a client of the desktop until answered() is true of
        what it printed; a wait that fails tells the last answer it got."""
        last = {}

        def asked():
            found = subprocess.run(command, env=self.env, capture_output=True, text=True, timeout=30)
            last.update(status=found.returncode, output=found.stdout.strip(), errors=found.stderr.strip())
            return found.returncode == 0 and answered(found.stdout)
        try:
            self.wait_until(asked, what)
        except AssertionError as failure:
            raise AssertionError(f"{failure}\nthe last {answer_name}: {last}") from None

    def wait_for_keyboard(self):
        """Waits until the desktop has given the program's window the keyboard,
        which its keys then go to: where the program is an X client of the
        desktop, until the desktop has made its window the active one; where it
        is a Wayland client, until its protocol log shows the window active."""
        if not self.xwayland:
            self.wait_until(lambda: keyboard_activated(self.x.program_output()),
                            "the desktop giving the program's window the keyboard, and Qt making it active")
            return
        program = str(self.x.program.pid)
        self.ask_until(["xdotool", "getactivewindow", "getwindowpid"], lambda output: output.strip() == program,
                       "the desktop making the program's window the active one", "answer for the active window")

    def clipboard_image(self):
        """The clipboard's PNG picture as another program pastes it, once it offers one."""
        if self.xwayland:
            command = ["xclip", "-selection", "clipboard", "-o", "-t"]
            listed = command + ["TARGETS"]
        else:
            command = ["wl-paste", "--no-newline", "--type"]
            listed = ["wl-paste", "--list-types"]

        self.ask_until(listed, lambda output: "image/png" in output.split(), "the clipboard offering image/png",
                       "listing of the clipboard")
        data = subprocess.run(command + ["image/png"], env=self.env, check=True, capture_output=True,
                              timeout=30).stdout
        return Image.open(io.BytesIO(data)).convert("RGB")


class Mutter(NestedDesktop):
    """GNOME's compositor, as GNOME Shell runs it, on an output of its own:
    nested in the Xvfb as a window where mutter still can be (mutter 48 and
    before), and else shown there by its development kit, which runs mutter
    on an output of its own with no screen, shows that output in a window
    and passes the window's pointer and keys on to mutter. The kit's window
    shows the output as PipeWire carries it, once WirePlumber, the session
    manager, has linked the two."""

    NAME = "mutter"
    DESKTOP = "GNOME"
    SESSION = "gnome"
    # Room on the Xvfb's screen for the development kit's window around the output.
    KIT_ROOM = (64, 128)

    def __init__(self, xwayland):
        self.nested = "--nested" in subprocess.run(["mutter", "--help"], capture_output=True, text=True,
                                                   timeout=60).stdout
        # Where the output's top left corner is on the Xvfb's screen.
        self.output = (0, 0)
        super().__init__(xwayland)

    def screen_size(self):
        if self.nested:
            return WIDTH, HEIGHT
        return WIDTH + self.KIT_ROOM[0], HEIGHT + self.KIT_ROOM[1]

    def command(self, reporter):
        options = ["--wayland-display", self.socket] + ([] if self.xwayland else ["--no-x11"])
        if self.nested:
            return ["mutter", "--nested"] + options + ["--", reporter]
        launcher = os.path.join(self.x.runtime.name, "start-mutter-devkit")
        tied = " ".join(TIED)
        with open(launcher, "w") as script:
            script.write(f'''#!/bin/sh
{tied} pipewire &
until [ -S "$XDG_RUNTIME_DIR/pipewire-0" ]; do sleep 0.1; done
{tied} wireplumber &
exec mutter --devkit --devkit-args "--monitor-size={WIDTH}x{HEIGHT}" {" ".join(options)} -- "{reporter}"
''')
        os.chmod(launcher, 0o755)
        return [launcher]

    def launch(self, command, environment):
        # The size of the nested output.
        environment = dict(environment, MUTTER_DEBUG_DUMMY_MODE_SPECS=f"{WIDTH}x{HEIGHT}")
        return super().launch(command, environment)

    def output_shown(self, screen):
        """Where the development kit shows the output, whether its window is
        there, and the output in it: the kit's window alone is on the Xvfb's
        screen, its border as wide on the left as at the bottom, its title bar
        above, and the output shows more than one colour."""
        if self.nested:
            return True
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."], env=self.x.env,
                               capture_output=True, text=True)
        windows = found.stdout.split()
        if len(windows) != 1:
            return False
        left, top, width, height = self.x.geometry(int(windows[0]))
        border = (width - WIDTH) // 2
        self.output = (left + border, top + height - border - HEIGHT)
        box = self.output + (self.output[0] + WIDTH, self.output[1] + HEIGHT)
        return any(low != high for low, high in screen.crop(box).getextrema())

    def origin(self):
        return self.output


class KWin(NestedDesktop):
    """KDE Plasma's compositor on an output of its own."""

    NAME = "kwin"
    DESKTOP = "KDE"
    SESSION = "kde"

    def command(self, reporter):
        options = ["--x11-display", self.x.display, "--width", str(WIDTH), "--height", str(HEIGHT),
                   "--socket", self.socket]
        if self.xwayland:
            options.append("--xwayland")
        return [self.program()] + options + [reporter]

    def program(self):
        """kwin_wayland; where it cannot start here, a copy of it. KWin's file
        carries a capability (to raise its own limits) that a session whose
        bounding set lacks it is not allowed to start; a copy has none, and
        KWin does without."""
        kwin = shutil.which("kwin_wayland")
        try:
            subprocess.run([kwin, "--version"], capture_output=True, check=True, timeout=60)
            return kwin
        except PermissionError:
            pass
        copy = os.path.join(self.x.runtime.name, "kwin_wayland")
        shutil.copy(kwin, copy)
        return copy
