"""Saltino's installer as a Windows user runs it, under Wine: a silent install
for the user alone, the program it installs, and a silent uninstall.

    SALTINO_SETUP=saltino-VERSION-setup.exe SALTINO_ZIP=saltino-VERSION-windows-x86_64.zip \\
        python3 -m unittest test_installer

The zip is what the installer must install, made of the same folder.
"""

import os
import re
import shutil
import unittest
import zipfile

# saltino_wine puts the end-to-end tests' folder on the path.
from saltino_wine import WineSession, changes
from saltino_layout import CLIENT, DRAWING_AREA, WHITE
from saltino_x11 import count_not

SETUP = os.path.abspath(os.environ["SALTINO_SETUP"])
ZIP = os.path.abspath(os.environ["SALTINO_ZIP"])
VERSION = re.search(r"saltino-(.+)-setup\.exe$", os.path.basename(SETUP)).group(1)
PUBLISHER = "the Saltino developers"
UNINSTALLERS = r"Software\Microsoft\Windows\CurrentVersion\Uninstall"
# As the session's registry() names keys.
UNINSTALL_KEY = ("user", UNINSTALLERS.lower() + r"\saltino")
# Where Windows keeps the files to rename or delete as it next starts.
SESSION_MANAGER = ("system", r"system\controlset001\control\session manager")
PENDING = "PendingFileRenameOperations"
OUTPUT = os.environ.get("SALTINO_E2E_OUTPUT", ".")


def packaged():
    """The files in the zip, below its one top folder, with Windows' separators."""
    with zipfile.ZipFile(ZIP) as archive:
        names = [name.split("/", 1)[1] for name in archive.namelist() if not name.endswith("/")]
    return {name.replace("/", "\\") for name in names}


class InstallerTest(unittest.TestCase):
    """A prefix of its own for the class, without drive Z:, where the
    installer has run silently and ended."""

    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.x = x = WineSession()
        cls.addClassCleanup(x.close)
        x.remove_unix_drive()
        cls.folder = x.user_folder("AppData", "Local", "Programs", "Saltino")
        # What Windows has and Wine's new prefix lacks: the user's folder of
        # programs and key of uninstallers, shared by all that is installed.
        os.makedirs(os.path.dirname(cls.folder))
        x.wine("reg", "add", "HKCU\\" + UNINSTALLERS, "/f")
        x.wait_idle()
        setup = x.user_folder("Downloads", os.path.basename(SETUP))
        shutil.copy(SETUP, setup)
        cls.before = x.state()
        x.wine(x.windows_path(setup), "/S", timeout=300)
        x.wait_idle()
        cls.windows_folder = x.windows_path(cls.folder)
        cls.shortcut = x.user_folder("AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs",
                                     "Saltino.lnk")

    def installed(self):
        """The installed files, as paths from the installation's folder."""
        return {os.path.relpath(os.path.join(folder, name), self.folder)
                for folder, _, names in os.walk(self.folder) for name in names}


class InstalledTest(InstallerTest):
    def test_files_are_the_zips(self):
        self.assertEqual({path.replace(os.sep, "\\") for path in self.installed()}, packaged() | {"Uninstall.exe"})

    def test_start_menu_shortcut(self):
        with open(self.shortcut, "rb") as file:
            link = file.read()
        self.assertEqual(link[:4], b"L\0\0\0", "a Windows shortcut")
        # The target is there as a local path, in the ANSI code page or in UTF-16.
        target = self.windows_folder + "\\Saltino.exe\0"
        self.assertTrue(target.encode("ascii") in link or target.encode("utf-16-le") in link,
                        f"the shortcut starts {target[:-1]}")

    def test_uninstall_entry(self):
        values = self.x.registry().get(UNINSTALL_KEY)
        self.assertIsNotNone(values, f"no key {UNINSTALL_KEY}")
        folder = self.windows_folder
        expected = {
            "DisplayName": "Saltino",
            "DisplayVersion": VERSION,
            "Publisher": PUBLISHER,
            "DisplayIcon": folder + "\\Saltino.exe",
            "InstallLocation": folder,
            "UninstallString": f'"{folder}\\Uninstall.exe"',
            "QuietUninstallString": f'"{folder}\\Uninstall.exe" /S',
            "NoModify": 1,
            "NoRepair": 1,
        }
        for name, value in expected.items():
            with self.subTest(name):
                self.assertEqual(values.get(name), value)
        # In KiB, the installed files' sizes rounded as Windows' own tools round them.
        size = sum(os.path.getsize(os.path.join(self.folder, path)) for path in self.installed())
        self.assertAlmostEqual(values.get("EstimatedSize", 0), size / 1024, delta=len(packaged()) + 1)

    def test_program_draws(self):
        # Started by its shortcut, as the Start menu starts it.
        self.addCleanup(self.x.end_wine)
        self.x.open_in_shell(self.shortcut)
        self.x.find_window("Saltino", timeout=60)
        # Qt's message that it cannot start has the program's name for title too.
        left, top, width, height = self.x.wait_until(self.x.client_area, "Windows knowing the window")
        self.assertEqual((width, height), CLIENT, "the main window's client area")
        area = (left, top, left + DRAWING_AREA[0], top + DRAWING_AREA[1])

        def drawn(screen):
            # Points on the white ground, not the root window's black showing through.
            return 1000 < count_not(screen, area, WHITE) < DRAWING_AREA[0] * DRAWING_AREA[1] - 1000
        self.x.screenshot_when(os.path.join(OUTPUT, "installed-drawing.png"), drawn, "the orbit being drawn",
                               timeout=60)


class UninstallTest(InstallerTest):
    def test_uninstall_leaves_nothing(self):
        # The uninstaller copies itself to the temporary folder, starts the copy
        # and ends at once: the wait is for every process in the prefix.
        self.x.wine(self.x.windows_path(os.path.join(self.folder, "Uninstall.exe")), "/S")
        self.x.wait_idle()
        paths, keys = self.x.state()
        # The copy cannot delete itself while it runs: it has Windows delete
        # it, and its folder, as Windows next starts. That, in the temporary
        # folder alone, is all that may be left.
        temporary = self.x.user_folder("AppData", "Local", "Temp").lower()
        operations = pending_operations(self.x, keys.get(SESSION_MANAGER, {}).get(PENDING, ""))
        self.assertTrue(all(not target and source.startswith(temporary + os.sep) for source, target in operations),
                        f"{PENDING} does more than delete what lies in {temporary}: {operations}")
        if operations:
            keys = {key: dict(values) for key, values in keys.items()}
            keys[SESSION_MANAGER].pop(PENDING)
        scheduled = {source for source, _ in operations}
        left = {path: signature for path, signature in paths.items() if path.lower() not in scheduled}
        self.assertEqual(changes(self.before, (left, keys)), {}, "what the installer and the uninstaller left")


def pending_operations(session, value):
    """What PendingFileRenameOperations has Windows do as it next starts: pairs
    of a path to rename and its new name, an empty one to delete it; the NT
    paths of the prefix's drives as paths in the prefix, in lower case, as
    Windows compares them."""
    def local(name):
        if not name.startswith("\\??\\"):
            return name
        drive, _, rest = name[4:].partition(":\\")
        return os.path.join(session.prefix, f"drive_{drive}", *rest.split("\\")).lower()
    # The list ends with empty names.
    names = value.split("\0")
    return [(local(source), local(target)) for source, target in zip(names[0::2], names[1::2]) if source]


if __name__ == "__main__":
    unittest.main()
