"""The Debian package as a user gets it: what it holds and what it depends on.

    SALTINO_DEB=saltino_VERSION_ARCH.deb python3 -m unittest test_package
"""

import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from saltino_x11 import XSession  # noqa: E402

DEB = os.environ["SALTINO_DEB"]
APP_ID = os.environ.get("SALTINO_APP_ID", "org.example.saltino")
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
        cls.deb = DEB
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
                           f"/usr/share/metainfo/{APP_ID}.metainfo.xml",
                           "/usr/share/man/man1/saltino.1.gz",
                           "/usr/share/doc/saltino/changelog.gz",
                           "/usr/share/doc/saltino/copyright"] +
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
        run("appstreamcli", "validate", "--pedantic", "--no-net", metainfo)
        with open(desktop) as entry:
            keys = dict(line.strip().split("=", 1) for line in entry if "=" in line)
        self.assertEqual(keys["Name"], "Saltino")
        self.assertEqual(keys["Icon"], "saltino")
        self.assertTrue(os.access(os.path.join(self.root, "usr/bin", keys["Exec"]), os.X_OK))
        with open(metainfo) as info:
            text = info.read()
        self.assertIn(f'<launchable type="desktop-id">{APP_ID}.desktop</launchable>', text)
        self.assertRegex(text, r"<screenshot type=\"default\">")

    def depends(self):
        """Depends as a list of alternatives, each the set of its packages' names."""
        return [{re.split(r"[ (]", alternative.strip())[0] for alternative in item.split("|")}
                for item in self.field("Depends").split(",")]

    def loaded_at_run_time(self):
        """What the program loads besides the libraries it links, by what it
        is: the Qt plugins it opens, seen by the dynamic loader while it shows
        its window under Xvfb, and the file of the window's font."""
        program = os.path.join(self.root, "usr/bin/saltino")
        with XSession() as x:
            env = dict(x.env, LD_DEBUG="files")
            started = x.start(program, env=env)
            try:
                x.find_window("Saltino", timeout=30)
            finally:
                started.kill()
                started.wait(timeout=10)
            opened = re.findall(r"file=(/\S+/plugins/\S+\.so) \[0\];\s+dynamically loaded by", x.program_output())
        plugins = sorted({path for path in opened if os.path.exists(path)})
        font = run("fc-match", "-f", "%{file}", "PT Sans")
        return {"platform plugin": [path for path in plugins if os.path.basename(path) == "libqxcb.so"],
                "plugins": plugins, "font": [font]}

    def test_depends_on_every_package_its_program_needs(self):
        depends = self.depends()
        named = set().union(*depends)
        program = os.path.join(self.root, "usr/bin/saltino")
        # The libraries it links directly; the packages of those bring the rest.
        direct = re.findall(r"NEEDED\s+(\S+)", run("objdump", "-p", program))
        found = dict(re.findall(r"^\s*(\S+) => (/\S+)", run("ldd", program), re.MULTILINE))
        self.assertTrue(direct)
        linked = {owner(found[library]) for library in direct}
        self.assertLessEqual(linked, named)

        loaded = self.loaded_at_run_time()
        self.assertEqual(len(loaded["platform plugin"]), 1, f"the X platform plugin among {loaded['plugins']}")
        self.assertRegex(os.path.basename(loaded["font"][0]), r"^PTS55F\.ttf$",
                         "the window's font is PT Sans")
        brought = {owner(path): path for paths in loaded.values() for path in paths}
        for package, path in brought.items():
            self.assertIn(package, named, f"{path} comes from {package}, which the package does not depend on")
        # Each dependency is there for a library it links or a file it loads.
        for alternatives in depends:
            self.assertTrue(alternatives & (linked | set(brought)),
                            f"{' | '.join(sorted(alternatives))} brings nothing the program loads")
        self.assertFalse([name for name in named if name.startswith("libqt6test")], "the test library")

    def test_recommends_the_wayland_plugin(self):
        self.assertIn("qt6-wayland", self.field("Recommends"))

    def test_manual_page_renders_cleanly(self):
        page = os.path.join(self.root, "usr/share/man/man1/saltino.1.gz")
        shown = subprocess.run(["man", "--warnings", "-l", page], capture_output=True, text=True,
                               env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8"))
        self.assertEqual(shown.returncode, 0)
        self.assertEqual(shown.stderr, "")
        for heading in ("NAME", "SYNOPSIS", "DESCRIPTION", "CONTROLS", "KEYBOARD", "OPTIONS", "FILES"):
            self.assertIn(heading, shown.stdout)


if __name__ == "__main__":
    unittest.main()
