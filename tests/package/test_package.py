"""The Debian package as a user gets it: what it holds, what it depends on, and
that the program it installs starts and closes."""

import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))
from saltino_x11 import XSession  # noqa: E402

CPACK_CONFIG = os.environ["SALTINO_CPACK_CONFIG"]
APP_ID = os.environ["SALTINO_APP_ID"]
ICON_SIZES = (32, 48, 64, 128, 256)


def run(*args):
    return subprocess.run(list(args), check=True, capture_output=True, text=True).stdout


def owner(path):
    """The package that installed a file; with merged /usr a library may be
    registered under /lib while found under /usr/lib, or the other way."""
    real = os.path.realpath(path)
    candidates = [path, real, re.sub(r"^/usr/", "/", real), re.sub(r"^/(?!usr/)", "/usr/", real)]
    for candidate in candidates:
        found = subprocess.run(["dpkg", "-S", candidate], capture_output=True, text=True)
        if found.returncode == 0:
            return found.stdout.split(":")[0]
    raise AssertionError(f"no package holds {path}")


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        run("cpack", "-G", "DEB", "--config", CPACK_CONFIG, "-B", cls.work.name)
        debs = [name for name in os.listdir(cls.work.name) if name.endswith(".deb")]
        assert len(debs) == 1, debs
        cls.deb = os.path.join(cls.work.name, debs[0])
        cls.root = os.path.join(cls.work.name, "root")
        run("dpkg-deb", "-x", cls.deb, cls.root)

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def field(self, name):
        return run("dpkg-deb", "-f", self.deb, name).strip()

    def test_holds_the_program_and_its_desktop_files(self):
        listed = run("dpkg-deb", "-c", self.deb).splitlines()
        files = sorted(line.split()[-1].lstrip(".") for line in listed if not line.startswith("d"))
        expected = sorted(["/usr/bin/saltino",
                           f"/usr/share/applications/{APP_ID}.desktop",
                           f"/usr/share/metainfo/{APP_ID}.metainfo.xml"] +
                          [f"/usr/share/icons/hicolor/{size}x{size}/apps/saltino.png" for size in ICON_SIZES])
        self.assertEqual(files, expected)
        self.assertEqual(self.field("Package"), "saltino")
        self.assertEqual(self.field("Architecture"), run("dpkg", "--print-architecture").strip())
        for size in ICON_SIZES:
            icon = os.path.join(self.root, f"usr/share/icons/hicolor/{size}x{size}/apps/saltino.png")
            self.assertEqual(run("identify", "-format", "%w %h", icon), f"{size} {size}")

    def test_desktop_entry_and_metainfo_validate(self):
        desktop = os.path.join(self.root, f"usr/share/applications/{APP_ID}.desktop")
        metainfo = os.path.join(self.root, f"usr/share/metainfo/{APP_ID}.metainfo.xml")
        run("desktop-file-validate", desktop)
        run("appstreamcli", "validate", "--no-net", metainfo)
        with open(desktop) as entry:
            keys = dict(line.strip().split("=", 1) for line in entry if "=" in line)
        self.assertEqual(keys["Name"], "Saltino")
        self.assertEqual(keys["Icon"], "saltino")
        self.assertTrue(os.access(os.path.join(self.root, "usr/bin", keys["Exec"]), os.X_OK))
        with open(metainfo) as info:
            text = info.read()
        self.assertIn(f'<launchable type="desktop-id">{APP_ID}.desktop</launchable>', text)
        self.assertRegex(text, r"<screenshot type=\"default\">")

    def test_depends_on_every_package_its_program_needs(self):
        depends = {re.split(r"[ (]", item.strip())[0] for item in self.field("Depends").split(",")}
        program = os.path.join(self.root, "usr/bin/saltino")
        # The libraries it links directly; the packages of those bring the rest.
        direct = re.findall(r"NEEDED\s+(\S+)", run("objdump", "-p", program))
        found = dict(re.findall(r"^\s*(\S+) => (/\S+)", run("ldd", program), re.MULTILINE))
        self.assertTrue(direct)
        needed = {owner(found[library]) for library in direct}
        # Loaded at run time, not linked: the X platform plugin and the window's font.
        needed.add(run("dpkg", "-S", "libqxcb.so").split(":")[0])
        needed.add(run("dpkg", "-S", "LiberationSans-Regular.ttf").split(":")[0])
        self.assertLessEqual(needed, depends)
        self.assertNotIn("libqt6test6", depends)

    def test_installed_program_starts_and_closes(self):
        with XSession() as x:
            program = x.start(os.path.join(self.root, "usr/bin/saltino"))
            try:
                window = x.find_window("Saltino", timeout=30)
                x.request_close(window)
                self.assertEqual(program.wait(timeout=30), 0, x.program_output())
            finally:
                if program.poll() is None:
                    program.kill()
                    program.wait()


if __name__ == "__main__":
    unittest.main()
