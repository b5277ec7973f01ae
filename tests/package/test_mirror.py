"""The chroots' mirror is the one this machine's apt uses."""

import os
import subprocess
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "debian-mirror.sh")


def mirror(files, override=None):
    """What the script prints for apt sources made of FILES (name: text), and its status."""
    with tempfile.TemporaryDirectory() as apt:
        os.makedirs(os.path.join(apt, "sources.list.d"))
        for name, text in files.items():
            with open(os.path.join(apt, name), "w", encoding="utf-8") as file:
                file.write(text)
        environment = dict(os.environ, SALTINO_APT_SOURCES_DIR=apt)
        environment.pop("SALTINO_MIRROR", None)
        if override is not None:
            environment["SALTINO_MIRROR"] = override
        result = subprocess.run(["bash", SCRIPT], env=environment, capture_output=True, text=True, check=False)
        return result.stdout.strip(), result.returncode, result.stderr


SECURITY = "deb http://security.example/debian-security bookworm-security main\n"
DEB822_SECURITY = (
    "Types: deb\nURIs: http://security.example/debian-security\n"
    "Suites: trixie-security\nComponents: main\n\n"
)


class MirrorTest(unittest.TestCase):
    CASES = {
        "one-line, after the security suite and a commented-out line": (
            {"sources.list": SECURITY + "# deb http://old.example/debian bookworm main\n"
                             "deb [arch=amd64 signed-by=/k.gpg] http://near.example/debian/ bookworm main contrib\n"},
            "http://near.example/debian"),
        "one-line, without main first": (
            {"sources.list": "deb http://contrib.example/debian bookworm contrib\n"
                             "deb http://main.example/debian unstable main\n"},
            "http://main.example/debian"),
        "deb822, two suites and two addresses in one stanza": (
            {"sources.list.d/debian.sources": DEB822_SECURITY
                + "Types: deb deb-src\nURIs: http://first.example/debian http://second.example/debian\n"
                  "Suites: trixie trixie-updates\nComponents: main\n"},
            "http://first.example/debian"),
        "deb822, a disabled stanza and source packages only": (
            {"sources.list.d/debian.sources":
                "Types: deb\nURIs: http://off.example/debian\nSuites: trixie\nComponents: main\nEnabled: no\n\n"
                "Types: deb-src\nURIs: http://src.example/debian\nSuites: trixie\nComponents: main\n\n"
                "Types: deb\nURIs: http://on.example/debian\nSuites: sid\nComponents: main\n"},
            "http://on.example/debian"),
        "another vendor's repository is not Debian's": (
            {"sources.list.d/vendor.list": "deb https://vendor.example/apt nodistro main\n",
             "sources.list.d/debian.sources":
                "Types: deb\nURIs: http://apt-cache.example:3142/debian\nSuites: bookworm\nComponents: main\n"},
            "http://apt-cache.example:3142/debian"),
    }

    def test_the_machines_mirror(self):
        for name, (files, expected) in self.CASES.items():
            with self.subTest(name):
                printed, status, errors = mirror(files)
                self.assertEqual((printed, status), (expected, 0), errors)

    def test_the_variable_overrides_the_sources(self):
        printed, status, errors = mirror(self.CASES["one-line, without main first"][0],
                                         override="http://chosen.example/debian/")
        self.assertEqual((printed, status), ("http://chosen.example/debian", 0), errors)

    def test_no_mirror_says_how_to_name_one(self):
        for name, files in {"no sources": {}, "security only": {"sources.list": SECURITY}}.items():
            with self.subTest(name):
                printed, status, errors = mirror(files)
                self.assertEqual((printed, status), ("", 1))
                self.assertIn("SALTINO_MIRROR=", errors)


if __name__ == "__main__":
    unittest.main()
