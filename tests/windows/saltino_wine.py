"""The Windows program under Wine, in an X server and a Wine prefix of its own."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from saltino_x11 import XSession, describe_process, wait_until  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
HELPERS = ("HoldClipboard", "ClientArea")
# Wine's registry files at the top of the prefix.
REGISTRY_FILES = ("system.reg", "user.reg", "userdef.reg")

# Windows programs use no D-Bus; an address that names no bus keeps anything
# from starting one of its own.
os.environ.setdefault("DBUS_SESSION_BUS_ADDRESS", "disabled:")


class WineSession(XSession):
    """An Xvfb server with a new Wine prefix, made once for all the programs
    it runs. No window manager runs: Wine draws Windows' own frames, so that
    the X window is the outer frame and the client area is inside it, as on
    Windows. The helper programs beside this file are built for it."""

    def __init__(self, program):
        super().__init__()
        self.program_folder = os.path.dirname(os.path.abspath(program))
        try:
            self.prefix = os.path.join(self.env["HOME"], "prefix")
            self.env.update(WINEPREFIX=self.prefix, WINEDEBUG="-all")
            # Without a display and with Mono and Gecko left out, nothing asks to be installed.
            boot = {name: value for name, value in self.env.items() if name != "DISPLAY"}
            boot["WINEDLLOVERRIDES"] = "mscoree,mshtml="
            subprocess.run(["wineboot", "-i"], env=boot, check=True, capture_output=True, timeout=120)
            self.wine("reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Decorated", "/d", "N", "/f")
            self.end_wine()
            self.helpers = {}
            for name in HELPERS:
                self.helpers[name] = os.path.join(self.runtime.name, name + ".exe")
                subprocess.run(["x86_64-w64-mingw32-gcc", "-O2", "-o", self.helpers[name],
                                os.path.join(HERE, name + ".c")], check=True, capture_output=True, text=True)
            # The program is started through a script, so that XSession.start runs it as any other.
            self.launcher = os.path.join(self.runtime.name, "saltino")
            with open(self.launcher, "w") as script:
                script.write(f'#!/bin/sh\nexec wine "{program}"\n')
            os.chmod(self.launcher, 0o755)
        except BaseException:
            self.close()
            raise

    def close(self):
        self.end_wine()
        super().close()

    def wine(self, *args, **kwargs):
        """Runs a Windows program, or one of Wine's, to its end; what it printed."""
        return subprocess.run(["wine", *args], env=self.env, check=True, capture_output=True, text=True,
                              timeout=60, **kwargs).stdout

    def start_program(self):
        return self.start(self.launcher)

    def end_wine(self):
        """Ends the program and every other Windows process of the prefix, and
        its wineserver, which lingers after its last client otherwise."""
        self.stop_program()
        subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True, timeout=60)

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

    def hold_clipboard(self):
        """Starts a Windows program that holds the clipboard open until release() is called on what is returned."""
        return ClipboardHolder(self)

    def state(self):
        """What the prefix and the program's folder hold: every file, and every
        registry key with its values."""
        files = {os.path.join(root, name) for folder in (self.prefix, self.program_folder)
                 for root, _, names in os.walk(folder) for name in names}
        keys = {}
        for registry in REGISTRY_FILES:
            with open(os.path.join(self.prefix, registry), encoding="utf-8", errors="replace") as file:
                key = None
                for line in file:
                    line = line.rstrip("\n")
                    if line.startswith("["):
                        # A key's line ends with the time it was last written, which Wine sets for itself.
                        key = (registry, line[:line.rindex("]") + 1])
                        keys[key] = set()
                    elif key is not None and line and not line.startswith("#time="):
                        keys[key].add(line)
        return files, keys


class ClipboardHolder:
    def __init__(self, session):
        self.session = session
        self.log = open(os.path.join(session.runtime.name, "holder.log"), "w+")
        self.process = subprocess.Popen(["wine", session.helpers["HoldClipboard"]], env=session.env,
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
