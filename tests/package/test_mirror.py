"""The chroots' mirror is the one this machine's apt takes Debian's packages from.

Each case is an apt of its own (APT_CONFIG): its sources as a machine keeps them
in /etc/apt, and its lists in the names and fields that `apt-get update` leaves
in /var/lib/apt/lists. apt reads them; the script asks apt.
"""

import os
import subprocess
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "debian-mirror.sh")

# Every repository a case's sources may name, each with its Release file's
# fields: (URI, suite) -> (Origin, Label, Suite, Codename). They are folders
# of the case's own, ROOT standing for its root: apt reads their lists and
# never opens them.
REPOSITORIES = {
    ("file:ROOT/mirror/debian", "bookworm"): ("Debian", "Debian", "oldstable", "bookworm"),
    ("file:ROOT/mirror/debian", "bookworm-updates"): ("Debian", "Debian", "oldstable-updates", "bookworm-updates"),
    ("file:ROOT/mirror/debian", "trixie"): ("Debian", "Debian", "stable", "trixie"),
    ("file:ROOT/mirror/debian", "trixie-updates"): ("Debian", "Debian", "stable-updates", "trixie-updates"),
    ("file:ROOT/security/debian-security", "bookworm-security"):
        ("Debian", "Debian-Security", "oldstable-security", "bookworm-security"),
    ("file:ROOT/security/debian-security", "trixie-security"):
        ("Debian", "Debian-Security", "stable-security", "trixie-security"),
    ("file:ROOT/source/debian", "bookworm"): ("Debian", "Debian", "oldstable", "bookworm"),
    ("file:ROOT/old/debian", "bookworm"): ("Debian", "Debian", "oldstable", "bookworm"),
    ("file:ROOT/old/debian", "trixie"): ("Debian", "Debian", "stable", "trixie"),
    ("file:ROOT/apt-cache/debian", "trixie"): ("Debian", "Debian", "stable", "trixie"),
    ("file:ROOT/vendor/apt", "stable"): ("Vendor", "Vendor", "stable", "stable"),
    ("file:ROOT/browser/deb", "stable"): ("Browser", "Browser stable", "stable", "stable"),
}
COMPONENTS = ("main", "contrib", "non-free-firmware")


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as file:
        file.write(text)


def list_name(uri):
    """How apt names a repository's lists: the URI past its scheme, with the
    characters it quotes as %xx and its slashes made underscores; a temporary
    folder's name has underscores of its own."""
    path = uri.split(":", 1)[1]
    return "".join(f"%{ord(c):02x}" if c in '\\|{}[]<>"^~_=!@#$%&*' else c for c in path).replace("/", "_")


def write_lists(root, lists):
    """The lists of every repository, as `apt-get update` names them; those of
    a source that is disabled are left over from when it was not."""
    for (uri, suite), (origin, label, release_suite, codename) in REPOSITORIES.items():
        prefix = os.path.join(lists, list_name(uri.replace("ROOT", root)) + "_dists_" + suite + "_")
        write(prefix + "InRelease",
              "-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA256\n\n"
              f"Origin: {origin}\nLabel: {label}\nSuite: {release_suite}\nCodename: {codename}\n"
              f"Architectures: amd64\nComponents: {' '.join(COMPONENTS)}\n"
              "-----BEGIN PGP SIGNATURE-----\n\niQIzBAEBCAAdFiEE\n=AfjX\n-----END PGP SIGNATURE-----\n")
        for component in COMPONENTS:
            write(prefix + component + "_binary-amd64_Packages",
                  f"Package: hello\nVersion: 1\nArchitecture: amd64\nSection: {component}/misc\n\n")
            write(prefix + component + "_source_Sources",
                  "Package: hello\nBinary: hello\nVersion: 1\nDirectory: pool/main/h/hello\n\n")


def mirror(sources, lists=True, override=None):
    """What the script prints with an apt of SOURCES (path under /etc/apt: text),
    with every repository's lists or none: its output, status and messages."""
    with tempfile.TemporaryDirectory() as root:
        etc = os.path.join(root, "etc/apt")
        for directory in ("sources.list.d", "apt.conf.d", "preferences.d"):
            os.makedirs(os.path.join(etc, directory))
        for name, text in sources.items():
            write(os.path.join(etc, name), text.replace("ROOT", root))
        os.makedirs(os.path.join(root, "lists/partial"))
        if lists:
            write_lists(root, os.path.join(root, "lists"))
        write(os.path.join(root, "status"), "")
        config = os.path.join(root, "apt.conf")
        write(config,
              f'Dir::Etc "{etc}";\nDir::State::Lists "{root}/lists";\n'
              f'Dir::State::status "{root}/status";\nDir::Cache "{root}/cache";\n'
              'APT::Architecture "amd64";\nAPT::Architectures { "amd64"; };\nAcquire::Languages "none";\n')
        environment = dict(os.environ, APT_CONFIG=config)
        environment.pop("SALTINO_MIRROR", None)
        if override is not None:
            environment["SALTINO_MIRROR"] = override
        result = subprocess.run([SCRIPT], env=environment, capture_output=True, text=True, check=False,
                                timeout=60)
        return result.stdout.strip().replace(root, "ROOT"), result.returncode, result.stderr.replace(root, "ROOT")


def told(printed, status, errors):
    return f"the script ended with status {status}; it printed {printed!r} and said:\n{errors}"


# Debian 12's one-line sources, with a source-only line of another address and
# the security archive ahead of the archive itself.
DEBIAN_12 = (
    "#deb cdrom:[Debian GNU/Linux 12.5.0 _Bookworm_ - Official amd64 NETINST]/ bookworm main\n\n"
    "deb-src file:ROOT/source/debian/ bookworm main non-free-firmware\n"
    "deb file:ROOT/security/debian-security bookworm-security main non-free-firmware\n"
    "deb file:ROOT/mirror/debian/ bookworm main non-free-firmware\n"
    "deb file:ROOT/mirror/debian/ bookworm-updates main non-free-firmware\n")
# Debian 13's deb822 debian.sources, as its installer writes it.
DEBIAN_13 = (
    "Types: deb deb-src\nURIs: file:ROOT/mirror/debian/\nSuites: trixie trixie-updates\n"
    "Components: main non-free-firmware\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n\n"
    "Types: deb deb-src\nURIs: file:ROOT/security/debian-security/\nSuites: trixie-security\n"
    "Components: main non-free-firmware\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n")
# Vendors' repositories whose suite is "stable", with main, as browsers and
# editors ship them.
VENDOR_SOURCES = ("Types: deb\nURIs: file:ROOT/vendor/apt\nSuites: stable\nComponents: main\n"
                  "Signed-By: /usr/share/keyrings/vendor.gpg\n")
VENDOR_LIST = "deb [arch=amd64 signed-by=/usr/share/keyrings/browser.gpg] file:ROOT/browser/deb/ stable main\n"
MIRROR = "file:ROOT/mirror/debian"


class MirrorTest(unittest.TestCase):
    CASES = {
        # sources under /etc/apt (in the order apt reads them: sources.list,
        # then sources.list.d by name), the mirror printed
        "Debian 12's sources.list": ({"sources.list": DEBIAN_12}, MIRROR),
        "Debian 12's sources.list, a vendor's .list and .sources after it": (
            {"sources.list": DEBIAN_12, "sources.list.d/browser.list": VENDOR_LIST,
             "sources.list.d/vendor.sources": VENDOR_SOURCES}, MIRROR),
        "Debian 12's lines in sources.list.d, a vendor's .list and .sources before them": (
            {"sources.list.d/a-browser.list": VENDOR_LIST, "sources.list.d/a-vendor.sources": VENDOR_SOURCES,
             "sources.list.d/debian.list": DEBIAN_12}, MIRROR),
        "Debian 12's lines in sources.list.d, a vendor's .list and .sources after them": (
            {"sources.list.d/debian.list": DEBIAN_12, "sources.list.d/z-browser.list": VENDOR_LIST,
             "sources.list.d/z-vendor.sources": VENDOR_SOURCES}, MIRROR),
        "Debian 13's debian.sources": ({"sources.list.d/debian.sources": DEBIAN_13}, MIRROR),
        "Debian 13's debian.sources, a vendor's .list and .sources before it": (
            {"sources.list.d/a-browser.list": VENDOR_LIST, "sources.list.d/a-vendor.sources": VENDOR_SOURCES,
             "sources.list.d/debian.sources": DEBIAN_13}, MIRROR),
        "Debian 13's debian.sources, a vendor's .list and .sources after it": (
            {"sources.list.d/debian.sources": DEBIAN_13, "sources.list.d/z-browser.list": VENDOR_LIST,
             "sources.list.d/z-vendor.sources": VENDOR_SOURCES}, MIRROR),
        "a commented-out line before the one in use": (
            {"sources.list": "# deb file:ROOT/old/debian bookworm main\n" + DEBIAN_12}, MIRROR),
        "a disabled stanza before another copy of the archive": (
            {"sources.list.d/debian.sources":
                "Types: deb\nURIs: file:ROOT/old/debian\nSuites: trixie\nComponents: main\nEnabled: no\n\n"
                "Types: deb\nURIs: file:ROOT/apt-cache/debian\nSuites: trixie\nComponents: main\n"},
            "file:ROOT/apt-cache/debian"),
    }

    def test_the_machines_mirror(self):
        for name, (sources, expected) in self.CASES.items():
            with self.subTest(name):
                printed, status, errors = mirror(sources)
                self.assertEqual((printed, status), (expected, 0), told(printed, status, errors))

    def test_the_variable_overrides_apt(self):
        for name, lists in {"with apt's lists": True, "before apt has any": False}.items():
            with self.subTest(name):
                printed, status, errors = mirror({"sources.list": DEBIAN_12}, lists,
                                                 override="file:/srv/chosen/debian/")
                self.assertEqual((printed, status), ("file:/srv/chosen/debian", 0),
                                 told(printed, status, errors))

    def test_no_mirror_says_how_to_get_one(self):
        cases = {
            # sources, lists fetched, what the message names beside the remedies
            "only vendors' repositories": (
                {"sources.list.d/browser.list": VENDOR_LIST, "sources.list.d/vendor.sources": VENDOR_SOURCES},
                True, "file:ROOT/vendor/apt"),
            "only the security archive": (
                {"sources.list": "deb file:ROOT/security/debian-security bookworm-security main\n"},
                True, 'Label "Debian-Security"'),
            "Debian 13's sources before apt has fetched their lists": (
                {"sources.list.d/debian.sources": DEBIAN_13}, False, "no lists"),
        }
        for name, (sources, lists, named) in cases.items():
            with self.subTest(name):
                printed, status, errors = mirror(sources, lists)
                self.assertEqual((printed, status), ("", 1), told(printed, status, errors))
                for text in (named, "apt-get update", "SALTINO_MIRROR="):
                    self.assertIn(text, errors, told(printed, status, errors))


if __name__ == "__main__":
    unittest.main()
