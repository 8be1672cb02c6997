#!/usr/bin/env python3
"""Checks the Debian package that scripts/package.sh built: lintian finds no
error or warning, the package holds the files a system install needs, the
program in it runs, its manual page names every option of --help, its udev
rule is the project's, and a start keeps settings in the user's configuration
folder and writes nothing into the package's folders."""

import argparse
import gzip
import os
import re
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

APP_ID = "io.github.nudora.Nudora"
ARGS = None


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


def files_under(root):
    found = set()
    for folder, folders, names in os.walk(root):
        for name in folders + names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory(prefix="nudora package ")
        cls.root = os.path.join(cls.work.name, "root")
        result = run(["dpkg-deb", "-x", ARGS.deb, cls.root])
        if result.returncode != 0:
            raise AssertionError("dpkg-deb -x failed:\n" + result.stderr)
        cls.program = os.path.join(cls.root, "usr", "bin", "nudora")
        cls.environment = dict(os.environ, QT_QPA_PLATFORM="offscreen")

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def contents(self):
        result = run(["dpkg-deb", "--contents", ARGS.deb])
        self.assertEqual(result.returncode, 0, result.stderr)
        # "perms owner size date time ./path" or "... ./link -> target"
        return {line.split(None, 5)[5].split(" -> ")[0][2:]
                for line in result.stdout.splitlines()}

    def udev_rules(self, paths):
        return sorted(path for path in paths
                      if re.fullmatch(r"(usr/)?lib/udev/rules\.d/[^/]+\.rules", path))

    def test_lintian_finds_no_error_or_warning(self):
        result = run(["lintian", "--fail-on", "error,warning", ARGS.deb])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_holds_the_files_of_a_system_install(self):
        paths = self.contents()
        expected = [
            "usr/bin/nudora",
            f"usr/share/applications/{APP_ID}.desktop",
            f"usr/share/metainfo/{APP_ID}.metainfo.xml",
            f"usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg",
            "usr/share/man/man1/nudora.1.gz",
            "usr/share/doc/nudora/copyright",
            "usr/share/doc/nudora/changelog.Debian.gz",
        ] + [f"usr/share/icons/hicolor/{size}x{size}/apps/{APP_ID}.png" for size in (48, 128, 256)]
        for path in expected:
            self.assertIn(path, paths)
        rules = self.udev_rules(paths)
        self.assertEqual(len(rules), 1, rules)
        # udev applies uaccess tags in 73-seat-late.rules: the rule comes first.
        self.assertLess(os.path.basename(rules[0]), "73-seat-late.rules")

    def test_udev_rule_is_the_projects(self):
        rules = self.udev_rules(files_under(self.root))
        self.assertEqual(len(rules), 1, rules)
        with open(os.path.join(self.root, rules[0]), "rb") as packaged, \
                open(os.path.join(ARGS.source_dir, "packaging", "linux",
                                  "69-nudora-light.rules"), "rb") as project:
            self.assertEqual(packaged.read(), project.read())

    def test_depends_on_the_platform_plugins_and_the_linked_libraries(self):
        result = run(["dpkg-deb", "--field", ARGS.deb, "Depends"])
        depends = [item.strip().split()[0] for item in result.stdout.split(",")]
        self.assertIn("qt6-qpa-plugins", depends)
        # Loaded only when MQTT is switched on, so named by hand.
        self.assertIn("libmosquitto1", depends)
        for library in ("libqt6core6", "libqt6widgets6", "libhidapi-hidraw0", "libudev1"):
            self.assertIn(library, depends)

    def test_copyright_is_machine_readable(self):
        with open(os.path.join(self.root, "usr/share/doc/nudora/copyright")) as file:
            first = file.readline()
        self.assertEqual(
            first, "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")

    def test_program_runs_version(self):
        result = run([self.program, "--version"], env=self.environment, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.strip(), "Nudora " + ARGS.version)

    def test_manual_page_names_every_option_of_help(self):
        result = run([self.program, "--help"], env=self.environment, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        options = set()
        for line in result.stdout.splitlines():
            # "  -h, --help, -?    Show this help.": the names before the gap.
            names = re.match(r"\s+(-\S.*?)(\s{2,}|$)", line)
            if names:
                options.update(re.findall(r"--?[\w?][\w?-]*", names.group(1)))
        self.assertLessEqual({"--help", "--version", "--status", "--color", "--current",
                              "--quit", "--in-tray"}, options)
        with gzip.open(os.path.join(self.root, "usr/share/man/man1/nudora.1.gz"), "rt") as page:
            text = page.read().replace("\\-", "-")
        for option in options:
            self.assertRegex(text, r"(?<![\w-])" + re.escape(option) + r"(?![\w-])", option)

    def test_start_keeps_settings_in_the_users_folder(self):
        before = files_under(self.root)
        home = os.path.join(self.work.name, "home")
        runtime = os.path.join(self.work.name, "runtime")
        os.mkdir(home)
        os.mkdir(runtime, 0o700)
        environment = dict(self.environment, HOME=home, XDG_RUNTIME_DIR=runtime)
        environment.pop("XDG_CONFIG_HOME", None)
        settings = os.path.join(home, ".config", "nudora", "settings.ini")
        with tempfile.TemporaryFile() as log:
            program = subprocess.Popen([self.program], cwd=home, env=environment,
                                       stdout=log, stderr=subprocess.STDOUT)
            try:
                deadline = time.monotonic() + 120
                keys = set()
                while time.monotonic() < deadline and program.poll() is None:
                    if os.path.exists(settings):
                        with open(settings, encoding="latin-1") as file:
                            keys = {line.split("=", 1)[0] for line in file.read().splitlines()}
                        if {"status1", "status2", "status3"} <= keys:
                            break
                    time.sleep(0.1)
                if program.poll() is not None:
                    log.seek(0)
                    self.fail("the packaged program ended on its own:\n"
                              + log.read().decode(errors="replace"))
                self.assertLessEqual({"status1", "status2", "status3"}, keys)
                self.assertEqual(stat.S_IMODE(os.stat(settings).st_mode), 0o600)
                self.assertEqual(stat.S_IMODE(os.stat(os.path.dirname(settings)).st_mode), 0o700)
                self.assertEqual(files_under(self.root), before)
            finally:
                if program.poll() is None:
                    program.send_signal(signal.SIGTERM)
                program.wait(timeout=30)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--deb", required=True)
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--version", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
