"""A Wine prefix of its own on an Xvfb server of its own, both gone when the
session closes: what runs in it sees nothing of the machine's Wine, desktop,
home or files."""

import ntpath
import os
import re
import shutil
import subprocess
import tempfile


def registry(path):
    """A Wine registry file (user.reg, system.reg) as {key: {value name: data}},
    key names in lower case as Windows compares them; strings and DWORDs as
    Python's, other data as written. Its times are left out: Wine rewrites
    them for keys that nothing changed."""
    keys = {}
    values = None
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
                named = re.match(r'^(@|"(?:[^"\\]|\\.)*")=(.*)$', line)
                name, data = named.groups()
                name = "" if name == "@" else unescape(name[1:-1])
                if data.startswith('"'):
                    data = unescape(data[1:-1])
                elif data.startswith("dword:"):
                    data = int(data[6:], 16)
                values[name] = data
    return keys


def unescape(text):
    return re.sub(r"\\(.)", r"\1", text)


class WinePrefix:
    def __init__(self, width=1024, height=768):
        self.root = tempfile.mkdtemp(prefix="saltino-wine-")
        runtime = os.path.join(self.root, "runtime")
        os.mkdir(runtime, 0o700)
        self.home = os.path.join(self.root, "home")
        os.mkdir(self.home)
        self.path = os.path.join(self.root, "prefix")
        self.env = None
        self.started = []
        read_end, write_end = os.pipe()
        self.xvfb_log = open(os.path.join(self.root, "xvfb.log"), "w+")
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=self.xvfb_log)
        os.close(write_end)
        # Xvfb writes its display number once it listens; if it ends first, the pipe just closes.
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            self.close()
            raise RuntimeError(f"Xvfb did not start: {self.log(self.xvfb_log)}")
        # No menu entries in the home, no offer to fetch Mono or Gecko.
        self.env = {"PATH": os.environ["PATH"], "HOME": self.home, "LC_ALL": "C.UTF-8",
                    "DISPLAY": ":" + number, "XDG_RUNTIME_DIR": runtime, "WINEPREFIX": self.path,
                    "WINEDEBUG": "-all", "WINEDLLOVERRIDES": "winemenubuilder.exe=d;mscoree=;mshtml="}
        self.run("wineboot", "-i")
        self.wait_idle()
        # Drive Z: is the machine's root, where the build's own Qt is: a
        # program that finds a DLL or plugin there would pass for complete.
        os.remove(os.path.join(self.path, "dosdevices", "z:"))

    def log(self, file):
        file.seek(0)
        return file.read()

    def run(self, *args, timeout=120):
        """Runs a program and waits for it, but not for what it starts."""
        done = subprocess.run(list(args), env=self.env, capture_output=True, text=True, timeout=timeout)
        if done.returncode != 0:
            raise AssertionError(f"{' '.join(args)} ended with status {done.returncode}:\n"
                                 f"{done.stdout}{done.stderr}")
        return done.stdout

    def start(self, *args, env=None):
        """Starts a program without waiting for it; its output goes to a file."""
        output = tempfile.TemporaryFile(mode="w+")
        process = subprocess.Popen(list(args), env=dict(self.env, **(env or {})), stdout=output,
                                   stderr=subprocess.STDOUT, text=True)
        self.started.append((process, output))
        return process, output

    def wait_idle(self, timeout=120):
        """Waits for every Windows process in the prefix to end and Wine's server
        with them, so that the registry files are written."""
        self.run("wineserver", "-w", timeout=timeout)

    def drive_c(self, *parts):
        return os.path.join(self.path, "drive_c", *parts)

    def windows_path(self, path):
        """The path on drive C: of a file in the prefix."""
        return ntpath.join("C:\\", *os.path.relpath(path, self.drive_c()).split(os.sep))

    def user_folder(self, *parts):
        """A folder of the Windows user's profile, whose name is the Unix user's."""
        user = next(name for name in os.listdir(self.drive_c("users")) if name != "Public")
        return self.drive_c("users", user, *parts)

    def registry(self, hive="user"):
        return registry(os.path.join(self.path, f"{hive}.reg"))

    def windows(self, title):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                               env=self.env, capture_output=True, text=True)
        return [int(window) for window in found.stdout.split()]

    def geometry(self, window):
        values = {}
        for line in self.run("xdotool", "getwindowgeometry", "--shell", str(window)).splitlines():
            key, _, value = line.partition("=")
            values[key] = int(value)
        return values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]

    def screenshot(self, path):
        from PIL import Image
        self.run("import", "-window", "root", path)
        return Image.open(path).convert("RGB")

    def close(self):
        if self.env is not None:
            subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True, timeout=60)
        for process, output in self.started:
            if process.poll() is None:
                process.kill()
            process.wait(timeout=10)
            output.close()
        if self.server.poll() is None:
            self.server.terminate()
            self.server.wait(timeout=10)
        self.xvfb_log.close()
        shutil.rmtree(self.root)
