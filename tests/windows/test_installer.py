"""Saltino's installer as a Windows user runs it, under Wine: a silent install
for the user alone, the program it installs, and a silent uninstall.

    SALTINO_SETUP=saltino-VERSION-setup.exe SALTINO_ZIP=saltino-VERSION-windows-x86_64.zip \\
        python3 -m unittest test_installer

The zip is what the installer must install, made of the same folder.
"""

import os
import re
import shutil
import sys
import unittest
import zipfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [here, os.path.join(here, "..", "e2e")]
from saltino_x11 import count_not, wait_until  # noqa: E402
from wine_prefix import WinePrefix  # noqa: E402

SETUP = os.path.abspath(os.environ["SALTINO_SETUP"])
ZIP = os.path.abspath(os.environ["SALTINO_ZIP"])
VERSION = re.search(r"saltino-(.+)-setup\.exe$", SETUP).group(1)
PUBLISHER = "the Saltino developers"
UNINSTALLERS = r"Software\Microsoft\Windows\CurrentVersion\Uninstall"
# As wine_prefix.registry() names keys.
UNINSTALL_KEY = UNINSTALLERS.lower() + r"\saltino"
WHITE = (255, 255, 255)


def packaged():
    """The files in the zip, below its one top folder, with Windows' separators."""
    with zipfile.ZipFile(ZIP) as archive:
        names = [name.split("/", 1)[1] for name in archive.namelist() if not name.endswith("/")]
    return {name.replace("/", "\\") for name in names}


def files(top):
    """Every file and folder below top, as paths from top."""
    found = set()
    for folder, folders, names in os.walk(top):
        found.update(os.path.relpath(os.path.join(folder, name), top) for name in folders + names)
    return found


class Install:
    """A prefix of its own where the installer has run silently and ended."""

    def __init__(self, test):
        self.wine = WinePrefix()
        test.addClassCleanup(self.wine.close)
        self.folder = self.wine.user_folder("AppData", "Local", "Programs", "Saltino")
        # What Windows has and Wine's new prefix lacks: the user's folder of
        # programs and key of uninstallers, shared by all that is installed.
        os.makedirs(os.path.dirname(self.folder))
        self.wine.run("wine", "reg", "add", "HKCU\\" + UNINSTALLERS, "/f")
        self.wine.wait_idle()
        setup = self.wine.user_folder("Downloads", os.path.basename(SETUP))
        shutil.copy(SETUP, setup)
        self.before = self.state()
        self.wine.run("wine", self.wine.windows_path(setup), "/S", timeout=300)
        self.wine.wait_idle()
        self.windows_folder = self.wine.windows_path(self.folder)
        self.shortcut = self.wine.user_folder("AppData", "Roaming", "Microsoft", "Windows", "Start Menu",
                                              "Programs", "Saltino.lnk")

    def state(self):
        """The files and the user's registry, with what Wine changes of its own
        accord left out: its temporary folder, where NSIS unpacks its plugins
        and the uninstaller runs from, and the keys that Wine rewrites as it starts."""
        temporary = os.path.relpath(self.wine.user_folder("AppData", "Local", "Temp"), self.wine.drive_c())
        paths = {path for path in files(self.wine.drive_c())
                 if path != temporary and not path.startswith(temporary + os.sep)}
        keys = {key: values for key, values in self.wine.registry().items() if key not in WINE_REWRITES}
        return paths, keys


# What Wine writes in the user's registry on every start, whatever runs.
WINE_REWRITES = {r"volatile environment", r"software\wine\x11 driver"}


class InstalledTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.install = Install(cls)
        cls.wine = cls.install.wine

    def test_files_are_the_zips(self):
        installed = {path for path in files(self.install.folder)
                     if not os.path.isdir(os.path.join(self.install.folder, path))}
        self.assertEqual({path.replace(os.sep, "\\") for path in installed}, packaged() | {"Uninstall.exe"})

    def test_start_menu_shortcut(self):
        with open(self.install.shortcut, "rb") as file:
            link = file.read()
        self.assertEqual(link[:4], b"L\0\0\0", "a Windows shortcut")
        # The target is there as a local path, in the ANSI code page or in UTF-16.
        target = self.install.windows_folder + "\\Saltino.exe\0"
        self.assertTrue(target.encode("ascii") in link or target.encode("utf-16-le") in link,
                        f"the shortcut starts {target[:-1]}")

    def test_uninstall_entry(self):
        values = self.wine.registry().get(UNINSTALL_KEY)
        self.assertIsNotNone(values, f"no key {UNINSTALL_KEY}")
        folder = self.install.windows_folder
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
        size = sum(os.path.getsize(os.path.join(folder, name)) for folder, _, names in os.walk(self.install.folder)
                   for name in names)
        self.assertAlmostEqual(values.get("EstimatedSize", 0), size / 1024, delta=len(packaged()) + 1)

    def test_program_draws(self):
        # Started by its shortcut, as the Start menu starts it.
        _, output = self.wine.start("wine", "start", self.wine.windows_path(self.install.shortcut))
        window = wait_until(lambda: self.wine.windows("Saltino"), "the window Saltino appearing", timeout=60,
                            explain=lambda: f"Wine printed:\n{self.wine.log(output)}")[0]
        left, top, width, height = self.wine.geometry(window)
        # Qt's message that it cannot start has the program's name for title too.
        self.assertEqual((width, height), (700, 544), "the main window")
        drawing_area = (left, top, left + 512, top + 526)
        path = os.path.join(self.wine.root, "drawing.png")

        def drawn(screen):
            # Points on the white ground, not the root window's black showing through.
            return 1000 < count_not(screen, drawing_area, WHITE) < 512 * 526 - 1000
        wait_until(lambda: drawn(self.wine.screenshot(path)), "the orbit being drawn", timeout=60,
                   explain=lambda: f"the screen is in {path}")
        self.wine.run("wine", "taskkill", "/im", "Saltino.exe")
        self.wine.wait_idle()


class UninstallTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.install = Install(cls)
        cls.wine = cls.install.wine

    def test_uninstall_leaves_nothing(self):
        # The uninstaller copies itself to the temporary folder, starts the copy
        # and ends at once: the wait is for every process in the prefix.
        self.wine.run("wine", self.wine.windows_path(os.path.join(self.install.folder, "Uninstall.exe")), "/S")
        self.wine.wait_idle()
        paths, keys = self.install.state()
        before_paths, before_keys = self.install.before
        self.assertEqual(sorted(paths - before_paths), [], "files left behind")
        self.assertEqual(sorted(before_paths - paths), [], "files removed that were there before")
        changed = sorted(key for key in keys.keys() | before_keys.keys() if keys.get(key) != before_keys.get(key))
        self.assertEqual(changed, [], "registry keys changed")


if __name__ == "__main__":
    unittest.main()
