#!/usr/bin/env python3
"""Checks that Saltino for Windows carries exactly the DLLs it loads: every DLL
that a program or library in it imports is in it or part of Windows, and each
of its DLLs is loaded by the program, by a DLL it loads, or by Qt as a plugin.

    check-imports.py ZIP_OR_FOLDER

Lists what each file imports. The program's folder is where Windows looks for
the DLLs that are not its own, and Qt for its plugins' folders.
"""

import os
import re
import subprocess
import sys
import tempfile
import zipfile

# Windows' own DLLs that Saltino, Qt and the MinGW-w64 runtime import, all
# there since Windows 10, which Qt 6.8 asks for.
WINDOWS = {name.lower() for name in (
    "ADVAPI32.dll", "AUTHZ.dll", "comdlg32.dll", "d3d9.dll", "d3d11.dll", "d3d12.dll", "dwmapi.dll",
    "DWrite.dll", "dxgi.dll", "GDI32.dll", "IMM32.dll", "KERNEL32.dll", "MPR.dll", "msvcrt.dll",
    "NETAPI32.dll", "ole32.dll", "OLEAUT32.dll", "SETUPAPI.dll", "SHCORE.dll", "SHELL32.dll",
    "SHLWAPI.dll", "USER32.dll", "USERENV.dll", "UxTheme.dll", "VERSION.dll", "WINMM.dll", "WS2_32.dll",
    "WTSAPI32.dll")}
# API sets are names that Windows' loader maps to its own DLLs; no file has them.
API_SET = re.compile(r"(api|ext)-ms-win-[a-z0-9-]+\.dll", re.IGNORECASE)
# The plugins that Qt loads for the program: the platform and the style.
PLUGINS = {"platforms/qwindows.dll", "styles/qmodernwindowsstyle.dll"}


def imports(path):
    dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", path], check=True, capture_output=True,
                          text=True).stdout
    return re.findall(r"^\s*DLL Name: (\S+)$", dump, re.MULTILINE)


def check(given, top):
    """The faults found in the folder given, whose folder top holds Saltino.exe."""
    files = {os.path.relpath(os.path.join(folder, name), top).replace(os.sep, "/")
             for folder, _, names in os.walk(given) for name in names}
    faults = [f"{path} is outside the program's folder" for path in sorted(files) if path.startswith("../")]
    modules = {path: imports(os.path.join(top, path)) for path in sorted(files)
               if path.lower().endswith((".exe", ".dll"))}
    beside = {path.lower(): path for path in modules if "/" not in path}
    for path, names in modules.items():
        print(f"{path}: {' '.join(names)}")
        for name in names:
            if name.lower() not in beside and name.lower() not in WINDOWS and not API_SET.fullmatch(name):
                faults.append(f"{path} imports {name}, which is neither here nor part of Windows")
    faults += [f"{plugin}, a plugin the program loads, is missing" for plugin in sorted(PLUGINS - files)]

    loaded = set()
    waiting = [path for path in modules if path.lower().endswith(".exe")] + sorted(PLUGINS & files)
    while waiting:
        path = waiting.pop()
        if path not in loaded:
            loaded.add(path)
            waiting += [beside[name.lower()] for name in modules[path] if name.lower() in beside]
    faults += [f"{path} is here, but nothing loads it" for path in modules if path not in loaded]
    return faults


def main(given):
    with tempfile.TemporaryDirectory() as work:
        if zipfile.is_zipfile(given):
            with zipfile.ZipFile(given) as archive:
                archive.extractall(work)
            given = work
        programs = [folder for folder, _, names in os.walk(given) if "Saltino.exe" in names]
        if len(programs) != 1:
            print(f"{len(programs)} Saltino.exe in {given}, not one", file=sys.stderr)
            return 1
        faults = check(given, programs[0])
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
