#!/usr/bin/env python3
"""Tests scripts/derive-source-entries.sh on fixture apt sources (apt-sources-fixture/:
a deb822 file and a one-line file): each binary entry of the release gives a deb-src
stanza with its URIs, suites, components and keyring; source entries, disabled stanzas,
comments and other vendors' suites give none."""

import os
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.normpath(os.path.join(HERE, "..", "..", "scripts", "derive-source-entries.sh"))
FIXTURE = os.path.join(HERE, "apt-sources-fixture")


def derive(*files, codename="bookworm"):
    result = subprocess.run(["bash", SCRIPT, "--codename", codename] + list(files),
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError(result.stderr)
    return result.stdout


class DeriveSourceEntriesTest(unittest.TestCase):
    def test_deb822_stanzas_keep_uris_suites_components_and_keyring(self):
        self.assertEqual(derive(os.path.join(FIXTURE, "release.sources")), """\
Types: deb-src
URIs: http://mirror.invalid/debian
Suites: bookworm bookworm-updates
Components: main contrib
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://mirror.invalid/debian-security
Suites: bookworm-security
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mDMEZfixture
 -----END PGP PUBLIC KEY BLOCK-----
""")

    def test_one_line_entries_keep_their_signed_by_option(self):
        self.assertEqual(derive(os.path.join(FIXTURE, "mirror.list")), """\
Types: deb-src
URIs: file:/srv/mirror/debian
Suites: bookworm
Components: main non-free-firmware
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: file:/srv/mirror/debian
Suites: bookworm-backports
Components: main
""")

    def test_both_formats_together_and_another_release(self):
        files = [os.path.join(FIXTURE, name) for name in ("mirror.list", "release.sources")]
        both = derive(*files)
        self.assertEqual(both.count("Types: deb-src"), 4)
        self.assertTrue(both.startswith("Types: deb-src\nURIs: file:/srv/mirror/debian\n"))
        # No suite of another release: nothing to print.
        self.assertEqual(derive(*files, codename="trixie"), "")

    def test_a_list_without_entries_prints_nothing(self):
        with tempfile.NamedTemporaryFile("w", suffix=".list") as empty:
            empty.write("# nothing here\n\n")
            empty.flush()
            self.assertEqual(derive(empty.name), "")


if __name__ == "__main__":
    unittest.main()
