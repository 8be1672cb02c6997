#!/usr/bin/env python3
"""Installs the built program into temporary prefixes as a user would and checks
the result: the per-user layout, the desktop entry and metainfo validators, the
udev component on its own, and a start of the installed program, which must
write its settings.ini beside itself."""

import argparse
import os
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time
import unittest

APP_ID = "io.github.nudora.Nudora"
ICON_SIZES = [16, 32, 48, 64, 128, 256]
ARGS = None


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


def read_text(path, encoding="utf-8"):
    with open(path, encoding=encoding) as file:
        return file.read()


def files_under(root):
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def desktop_entry(path):
    entry = {}
    for line in read_text(path).splitlines():
        if "=" in line and not line.startswith("#"):
            key, value = line.split("=", 1)
            entry[key] = value
    return entry


def exec_program(exec_value):
    """The program of an Exec value: string escapes first, then the quoting rule."""
    text = exec_value.replace("\\\\", "\\").replace("%%", "%")
    if not text.startswith('"'):
        return text.split(" ")[0]
    program, index = "", 1
    while text[index] != '"':
        if text[index] == "\\":
            index += 1
        program += text[index]
        index += 1
    return program


class InstallTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Spaces, quotes, "$" and "%" in the prefix check that the menu entry quotes
        # and escapes its path.
        cls.work = tempfile.TemporaryDirectory(prefix="nudora install ")
        cls.prefix = os.path.join(cls.work.name, "home \"dir\" $HOME 100%", ".local")
        result = run([ARGS.cmake, "--install", ARGS.build_dir, "--prefix", cls.prefix])
        if result.returncode != 0:
            raise AssertionError("cmake --install failed:\n" + result.stdout + result.stderr)
        cls.installed = files_under(cls.prefix)
        cls.executable = os.path.join(cls.prefix, "lib", "nudora", "nudora")
        cls.entry_path = os.path.join(cls.prefix, "share", "applications", APP_ID + ".desktop")
        cls.metainfo_path = os.path.join(cls.prefix, "share", "metainfo",
                                         APP_ID + ".metainfo.xml")

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def test_layout(self):
        expected = {
            "bin/nudora",
            "lib/nudora/nudora",
            f"share/applications/{APP_ID}.desktop",
            f"share/metainfo/{APP_ID}.metainfo.xml",
        } | {f"share/icons/hicolor/{n}x{n}/apps/{APP_ID}.png" for n in ICON_SIZES}
        self.assertEqual(self.installed, expected)

        mode = os.stat(self.executable).st_mode
        self.assertTrue(mode & stat.S_IXUSR, "the program is not executable")
        launcher = os.path.join(self.prefix, "bin", "nudora")
        self.assertTrue(os.path.islink(launcher))
        self.assertEqual(os.readlink(launcher), "../lib/nudora/nudora")
        self.assertTrue(os.path.samefile(launcher, self.executable))

    def test_icons_have_their_sizes(self):
        for size in ICON_SIZES:
            path = os.path.join(self.prefix, "share", "icons", "hicolor", f"{size}x{size}",
                                "apps", APP_ID + ".png")
            with open(path, "rb") as icon:
                header = icon.read(24)
            self.assertEqual(header[:8], b"\x89PNG\r\n\x1a\n", path)
            self.assertEqual(struct.unpack(">II", header[16:24]), (size, size), path)

    def test_desktop_entry_is_valid_and_starts_the_installed_program(self):
        result = run([ARGS.desktop_file_validate, self.entry_path])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout + result.stderr, "")
        entry = desktop_entry(self.entry_path)
        self.assertEqual(exec_program(entry["Exec"]), self.executable)
        self.assertEqual(entry["Icon"], APP_ID)

    def test_metainfo_is_valid(self):
        result = run([ARGS.appstreamcli, "validate", "--no-net", self.metainfo_path])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        metainfo = read_text(self.metainfo_path)
        self.assertIn(f"<id>{APP_ID}</id>", metainfo)
        self.assertIn(f'<launchable type="desktop-id">{APP_ID}.desktop</launchable>', metainfo)

    def test_udev_component_installs_only_the_rule(self):
        with tempfile.TemporaryDirectory() as root:
            result = run([ARGS.cmake, "--install", ARGS.build_dir, "--component", "udev",
                          "--prefix", root])
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.assertEqual(files_under(root), {"lib/udev/rules.d/69-nudora-light.rules"})
            rule = read_text(os.path.join(root, "lib/udev/rules.d/69-nudora-light.rules"))
            self.assertIn('ATTRS{idVendor}=="04d8", ATTRS{idProduct}=="ec24"', rule)

    def test_installed_program_starts_and_keeps_settings_beside_itself(self):
        settings = os.path.join(os.path.dirname(self.executable), "settings.ini")
        with tempfile.TemporaryDirectory() as elsewhere, tempfile.TemporaryFile() as log:
            environment = dict(os.environ, QT_QPA_PLATFORM="offscreen")
            # The program ends through its SIGTERM handler here: in the
            # sanitized build the leak check that follows would symbolize
            # every allocation the desktop's libraries keep until exit, which
            # takes longer than this test waits. Leaks are the business of the
            # tests on the hidapi fake, which run the same code.
            environment["ASAN_OPTIONS"] = environment.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
            program = subprocess.Popen([os.path.join(self.prefix, "bin", "nudora")],
                                       cwd=elsewhere, env=environment,
                                       stdout=log, stderr=subprocess.STDOUT)
            try:
                deadline = time.monotonic() + 60
                keys = set()
                while time.monotonic() < deadline and program.poll() is None:
                    if os.path.exists(settings):
                        text = read_text(settings, "latin-1")
                        keys = {line.split("=", 1)[0] for line in text.splitlines()}
                        if {"status1", "status2", "status3"} <= keys:
                            break
                    time.sleep(0.1)
                if program.poll() is not None:
                    log.seek(0)
                    self.fail("the installed program ended on its own:\n"
                              + log.read().decode(errors="replace"))
                self.assertLessEqual({"status1", "status2", "status3"}, keys)
                self.assertEqual(stat.S_IMODE(os.stat(settings).st_mode), 0o600)
                self.assertEqual(os.listdir(elsewhere), [])
                self.assertFalse(os.path.exists(os.path.join(self.prefix, "bin", "settings.ini")))
            finally:
                if program.poll() is None:
                    program.send_signal(signal.SIGTERM)
                program.wait(timeout=30)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--desktop-file-validate", required=True)
    parser.add_argument("--appstreamcli", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
