"""Windows programs under Wine, in an X server and a Wine prefix of their own."""

import ntpath
import os
import re
import stat
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from saltino_x11 import XSession, describe_process, describe_status, wait_until  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
HELPERS = ("HoldClipboard", "ClientArea")
# Wine's registry files at the top of the prefix, hive.reg.
HIVES = ("system", "user", "userdef")
# What Wine writes by itself each time its desktop starts, as it registers the
# display adapter and the monitor anew: the driver's date, and the monitor's
# device name, whose case it changes; (hive, start of the key, value).
WINE_WRITES = (
    ("system", r"system\controlset001\control\class\{4d36e968-e325-11ce-bfc1-08002be10318}" "\\", "DriverDateData"),
    ("system", r"system\controlset001\control\deviceclasses\{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}" "\\",
     "DeviceInstance"),
)

# The letters of the escapes, besides \\ and \", that Wine writes in its registry files as C does.
C_ESCAPES = {"a": "\a", "b": "\b", "t": "\t", "n": "\n", "v": "\v", "f": "\f", "r": "\r"}

# The Windows version that the prefix reports, as winecfg names it
# (SALTINO_WINDOWS_VERSION), and the build that it then reports; at 22000,
# Windows 11's first, Qt takes its Windows 11 style.
WINDOWS_VERSION = os.environ.get("SALTINO_WINDOWS_VERSION", "win10")
WINDOWS_BUILDS = {"win10": "19043", "win11": "22000"}
CURRENT_VERSION = ("system", r"software\microsoft\windows nt\currentversion")

# Windows programs use no D-Bus; an address that names no bus keeps anything
# from starting one of its own.
os.environ.setdefault("DBUS_SESSION_BUS_ADDRESS", "disabled:")


def read_registry(path):
    """A Wine registry file as {key: {value name: data}}, key names in lower
    case as Windows compares them; strings of every type and DWORDs as
    Python's, other data as written. Its times are left out: Wine rewrites
    them for keys that nothing changed."""
    keys = {}
    values = name = None
    with open(path, encoding="utf-8", errors="surrogateescape") as file:
        for line in file:
            line = line.rstrip("\n")
            opened = re.match(r"^\[(.*)\] \d+$", line)
            if opened:
                values = keys.setdefault(unescape(opened.group(1)).lower(), {})
            elif line.startswith("  ") and values is not None:
                # The rest of a long hex value, continued from the line before.
                values[name] += line.strip()
            elif values is not None and line and not line.startswith("#"):
                name, data = re.match(r'^(@|"(?:[^"\\]|\\.)*")=(.*)$', line).groups()
                name = "" if name == "@" else unescape(name[1:-1])
                typed = re.match(r'^(?:str\(\d+\):)?"(.*)"$', data)
                if typed:
                    data = unescape(typed.group(1))
                elif data.startswith("dword:"):
                    data = int(data[6:], 16)
                values[name] = data
    return keys


def unescape(text):
    """Text as Wine writes it in the registry, with C's escapes."""
    def character(escape):
        code = escape.group(1)
        if code[0] == "x":
            return chr(int(code[1:], 16))
        if code[0] in "01234567":
            return chr(int(code, 8))
        return C_ESCAPES.get(code, code)
    return re.sub(r"\\(x[0-9a-fA-F]{1,4}|[0-7]{1,3}|.)", character, text)


def changes(before, after, left_out=()):
    """What differs from one state() to a later one, but for what Wine writes
    by itself and what lies in the folders left out: {what: the paths or keys}.
    A file is changed where its size or its time of modification is: a file
    written anew, even with what it held, has a new time."""
    def kept(path):
        return not any(path == folder or path.startswith(folder + os.sep) for folder in left_out)

    def own(key, values):
        hive, name = key
        return {value: data for value, data in values.items()
                if not any(hive == written[0] and name.startswith(written[1]) and value == written[2]
                           for written in WINE_WRITES)}
    (paths_before, keys_before), (paths_after, keys_after) = before, after
    found = {
        "made": sorted(path for path in paths_after.keys() - paths_before.keys() if kept(path)),
        "removed": sorted(path for path in paths_before.keys() - paths_after.keys() if kept(path)),
        "changed": sorted(path for path in paths_before.keys() & paths_after.keys()
                          if paths_before[path] != paths_after[path] and kept(path)),
        "keys changed": {f"{key[0]}: {key[1]}": (keys_before.get(key), keys_after.get(key))
                         for key in sorted(keys_before.keys() | keys_after.keys())
                         if own(key, keys_before.get(key, {})) != own(key, keys_after.get(key, {}))
                         or (key in keys_before) != (key in keys_after)},
    }
    return {what: items for what, items in found.items() if items}


def signature(path):
    """What tells a file's contents apart cheaply: its size and time of
    modification; a folder's is nothing, a link's where it leads."""
    status = os.lstat(path)
    if stat.S_ISLNK(status.st_mode):
        return os.readlink(path)
    if stat.S_ISDIR(status.st_mode):
        return None
    return status.st_size, status.st_mtime_ns


class WineSession(XSession):
    """An Xvfb server with a new Wine prefix, made once for all the programs
    it runs, reporting the Windows version WINDOWS_VERSION. No window manager
    runs: Wine draws Windows' own frames, so that the X window is the outer
    frame and the client area is inside it, as on Windows. The helper
    programs beside this file are built for it, onto drive C:, which is there
    when drive Z: is not.

    With a program, the session starts it from where it is, through drive Z:,
    and state() covers its folder too."""

    def __init__(self, program=None):
        super().__init__()
        self.program_folder = None if program is None else os.path.dirname(os.path.abspath(program))
        try:
            self.prefix = os.path.join(self.env["HOME"], "prefix")
            # No menu entries made in the home, no offer to fetch Mono or Gecko.
            self.env.update(WINEPREFIX=self.prefix, WINEDEBUG="-all",
                            WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml=")
            # Without a display, nothing asks to be installed.
            boot = {name: value for name, value in self.env.items() if name != "DISPLAY"}
            subprocess.run(["wineboot", "-i"], env=boot, check=True, capture_output=True, timeout=120)
            self.wine("reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Decorated", "/d", "N", "/f")
            self.wine("winecfg", "/v", WINDOWS_VERSION)
            self.wait_idle()
            build = self.registry().get(CURRENT_VERSION, {}).get("CurrentBuild")
            if build != WINDOWS_BUILDS[WINDOWS_VERSION]:
                raise AssertionError(f"the prefix set to {WINDOWS_VERSION} reports build {build}")
            self.helpers = {}
            os.makedirs(self.drive_c("tests"))
            for name in HELPERS:
                self.helpers[name] = self.drive_c("tests", name + ".exe")
                subprocess.run(["x86_64-w64-mingw32-gcc", "-O2", "-o", self.helpers[name],
                                os.path.join(HERE, name + ".c")], check=True, capture_output=True, text=True)
            if program is not None:
                self.launcher = self.script("saltino", f"exec wine '{program}'")
        except BaseException:
            self.close()
            raise

    def close(self):
        self.end_wine()
        super().close()

    def script(self, name, text):
        """A shell script of the session's, so that XSession.start runs it as any other program."""
        path = os.path.join(self.runtime.name, name)
        with open(path, "w") as script:
            script.write(f"#!/bin/sh\n{text}\n")
        os.chmod(path, 0o755)
        return path

    def wine(self, *args, timeout=60):
        """Runs a Windows program, or one of Wine's, to its end, but not what
        it starts; what it printed."""
        done = subprocess.run(["wine", *args], env=self.env, capture_output=True, text=True, timeout=timeout)
        if done.returncode != 0:
            raise AssertionError(f"wine {' '.join(args)} ended with {describe_status(done.returncode)}; "
                                 f"it printed:\n{done.stdout}{done.stderr}")
        return done.stdout

    def start_program(self):
        return self.start(self.launcher)

    def open_in_shell(self, path):
        """Opens a file of the prefix as Windows' shell does, a shortcut say.
        Wine's start ends as soon as the program it starts has begun, and
        with a shortcut start /wait does not wait; so the session's program
        is start and then Wine's server, which runs until every process of
        the prefix has ended."""
        return self.start(self.script("shell", f"wine start '{self.windows_path(path)}' && exec wineserver -w"))

    def wait_idle(self, timeout=300):
        """Waits for every Windows process of the prefix to end, and Wine's
        server with them, which writes the registry files as it ends."""
        subprocess.run(["wineserver", "-w"], env=self.env, check=True, capture_output=True, timeout=timeout)

    def end_wine(self):
        """Ends the program and every other Windows process of the prefix, and
        its wineserver, which lingers after its last client otherwise."""
        self.stop_program()
        subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True, timeout=60)

    def remove_unix_drive(self):
        """Takes drive Z:, the machine's root, from the prefix: where the build's
        own Qt is, a program that finds a DLL or plugin there would pass for complete."""
        os.remove(os.path.join(self.prefix, "dosdevices", "z:"))

    def drive_c(self, *parts):
        return os.path.join(self.prefix, "drive_c", *parts)

    def windows_path(self, path):
        """The path on drive C: of a file in the prefix."""
        return ntpath.join("C:\\", *os.path.relpath(path, self.drive_c()).split(os.sep))

    def user_folder(self, *parts):
        """A folder of the Windows user's profile, whose name is the Unix user's."""
        user = next(name for name in os.listdir(self.drive_c("users")) if name != "Public")
        return self.drive_c("users", user, *parts)

    def registry(self):
        """Every hive of the prefix as {(hive, key): {value name: data}}, as
        Wine's server wrote it last."""
        return {(hive, key): values for hive in HIVES
                for key, values in read_registry(os.path.join(self.prefix, hive + ".reg")).items()}

    def state(self):
        """What the prefix and the program's folder hold: every file and folder,
        each file with its size and time of modification (a link, with where
        it leads), and every registry key with its values. The hives' own
        files are left out, whose keys are compared: Wine's server writes
        them anew as it ends."""
        folders = [self.prefix] + ([self.program_folder] if self.program_folder else [])
        hives = {os.path.join(self.prefix, hive + ".reg") for hive in HIVES}
        paths = {path: signature(path) for folder in folders
                 for root, subfolders, names in os.walk(folder) for name in subfolders + names
                 for path in [os.path.join(root, name)] if path not in hives}
        return paths, self.registry()

    def client_area(self, title="Saltino"):
        """Where Windows has the window's client area: left, top, width, height;
        None while there is no such window."""
        found = subprocess.run(["wine", self.helpers["ClientArea"], title], env=self.env, capture_output=True,
                               text=True, timeout=60)
        return tuple(int(value) for value in found.stdout.split()) if found.returncode == 0 else None

    def wait_for_image(self):
        """The clipboard's picture, as Wine offers a bitmap to X: Wine names the
        target before it can give the data, so the data itself is waited for."""
        def read():
            found = subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/bmp", "-o"], env=self.env,
                                   capture_output=True, timeout=20)
            return found.stdout if found.returncode == 0 else None
        return self.wait_until(read, "the clipboard offering a picture")

    def hold_clipboard(self, text):
        """Starts a Windows program that places the text on the clipboard and
        holds it open until release() is called on what is returned."""
        return ClipboardHolder(self, text)


class ClipboardHolder:
    def __init__(self, session, text):
        self.session = session
        self.log = open(os.path.join(session.runtime.name, "holder.log"), "w+")
        self.process = subprocess.Popen(["wine", session.helpers["HoldClipboard"], text], env=session.env,
                                        stdin=subprocess.PIPE, stdout=self.log, stderr=subprocess.STDOUT)
        wait_until(lambda: "holding the clipboard" in self.output(), "the clipboard being held",
                   explain=self.report, gave_up=lambda: self.process.poll() is not None)

    def report(self):
        return describe_process("the clipboard's holder", self.process, self.log)

    def output(self):
        self.log.seek(0)
        return self.log.read()

    def release(self):
        self.process.stdin.close()
        try:
            code = self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            code = None
        if code != 0:
            raise AssertionError(self.report())
        self.log.close()
