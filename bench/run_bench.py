#!/usr/bin/env python3
"""Runs Nudora's benchmarks and prints each figure beside its yardstick.

Absolute times on a shared machine drift, so every figure is set against a
yardstick measured in the same run and shown as a ratio. Usage:

    bench/run_bench.py [--build DIR] [--runs N] [--idle-seconds S] [--outage-seconds S]
                       [--no-xvfb] [--startup-only | --x11-only | --mqtt-only]
                       [--markdown FILE]

NUDORA_BENCH_RUNS and NUDORA_BENCH_IDLE_SECONDS set the defaults of --runs and
--idle-seconds (40 start-ups per program, a full idle minute);
NUDORA_BENCH_OUTAGE_SECONDS that of --outage-seconds (a 60 s Slack outage). The start-ups
run on the offscreen platform, and again as on a desktop: X11 under Xvfb with a private
D-Bus session bus (--no-xvfb leaves that out). --startup-only measures the start-ups and the
command line and nothing else. --x11-only measures the start-ups under X11 only, the
application without a Slack token and with one in a keyring (gnome-keyring-daemon on the
private bus), and sets the mappings of the application beside those of yardstick (c).
--mqtt-only runs the MQTT benchmark only. The exit status is 0 whenever every program ran; the
verdicts are in the table.
"""

import argparse
import json
import os
import platform
import random
import statistics
import subprocess
import sys
import tempfile
import time

# Start-up and peak memory are held against yardstick (c), the form with the
# services the application keeps, linked to the same libraries (Qt Network
# included, whose Kerberos dependencies Debian's build pulls in): the ratio is
# what the project's own code adds.
STARTUP_RATIO_BUDGET = 1.10
MEMORY_RATIO_BUDGET = 1.03
# The click-to-report budget is absolute: half a USB frame. Its ratio to the
# fake's bare hidapi loop is shown as context only.
LATENCY_MS_BUDGET = 0.5
IDLE_CPU_MS_BUDGET = 10.0
HOTPLUG_OVER_SETTLE_MS_BUDGET = 5.0
CALL_REPORT_MS_AIM = 100.0
MQTT_COMMAND_MS_AIM = 20.0
# One executable: a later start maps the libraries of the window, though it
# builds none.
COMMAND_LINE_RATIO_BUDGET = 2.0


def environment(scratch):
    """The programs' environment: the offscreen platform, and a private
    runtime directory in `scratch` when the user has none (as under sudo)."""
    env = dict(os.environ)
    env["QT_QPA_PLATFORM"] = "offscreen"
    if not env.get("XDG_RUNTIME_DIR"):
        env["XDG_RUNTIME_DIR"] = os.path.join(scratch, "runtime")
        os.mkdir(env["XDG_RUNTIME_DIR"], 0o700)
    return env


class X11Session:
    """Xvfb and a private D-Bus session bus: the start-ups as on a user's
    desktop, with the xcb platform and what Qt does on the bus there (the
    tray's look-up; the accessibility bridge on its own bus), but
    with no window manager and no tray. Yields the variables that point the
    programs there."""

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.display = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp",
             "-screen", "0", "1280x1024x24"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                sys.exit("Xvfb (package xvfb) did not start")
            number += chunk
        os.close(read_end)
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        address = self.bus.stdout.readline().decode().strip()
        if not address:
            sys.exit("dbus-daemon (package dbus) did not start")
        # The accessibility bus, which a desktop session starts: asking for
        # its address starts at-spi-bus-launcher (package at-spi2-core) on
        # this bus; Qt's bridge connects only when that name is there.
        subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                        "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address), check=True)
        # Qt's accessibility bridge on, as with a screen reader: the bus
        # starts the accessibility bus on demand.
        return {"QT_QPA_PLATFORM": "xcb", "DISPLAY": ":" + number.decode().strip(),
                "DBUS_SESSION_BUS_ADDRESS": address, "QT_ACCESSIBILITY": "1",
                "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}

    def __exit__(self, *_):
        for process in (self.bus, self.display):
            process.terminate()
            process.wait(timeout=30)
        self.bus.stdout.close()


class KeyringSession:
    """gnome-keyring-daemon's secrets component on the session bus of `env`,
    with a home of its own in `scratch` and its login keyring unlocked."""

    def __init__(self, env, scratch):
        self.env = env
        self.home = os.path.join(scratch, "keyring-home")
        os.mkdir(self.home)

    def on_bus(self):
        reply = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
             "string:org.freedesktop.secrets"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=self.env)
        return b"boolean true" in reply.stdout

    def __enter__(self):
        runtime = os.path.join(self.home, "runtime")
        os.mkdir(runtime, 0o700)
        env = dict(self.env, HOME=self.home, XDG_DATA_HOME=os.path.join(self.home, "data"),
                   XDG_RUNTIME_DIR=runtime)
        self.daemon = subprocess.Popen(
            ["gnome-keyring-daemon", "--unlock", "--components=secrets", "--foreground"],
            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        self.daemon.stdin.write(b"bench-password")
        self.daemon.stdin.close()
        deadline = time.monotonic() + 30
        while not self.on_bus():
            if time.monotonic() > deadline or self.daemon.poll() is not None:
                sys.exit("gnome-keyring-daemon (package gnome-keyring) did not start")
            time.sleep(0.05)
        return self

    def __exit__(self, *_):
        self.daemon.terminate()
        self.daemon.wait(timeout=30)


def settings_keys(settings_dir):
    with open(os.path.join(settings_dir, "settings.ini")) as ini:
        return {line.split("=", 1)[0].strip(): line.split("=", 1)[1].strip()
                for line in ini if "=" in line}


def prepare_keyring_token(bench_dir, env, settings_dir):
    """settings.ini with the token in the keyring: a start with the token in
    the file moves it there, as the application does."""
    app = os.path.join(bench_dir, "nudora_bench_app")
    subprocess.run([app, "--prepare", settings_dir], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, env=env, check=True)
    subprocess.run([app, "--idle", "3", settings_dir], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, env=env, check=True)
    keys = settings_keys(settings_dir)
    if keys.get("tokenStore") != "keyring" or any(key.startswith("token") and key != "tokenStore"
                                                  for key in keys):
        sys.exit(f"the token did not move into the keyring: {sorted(keys)}")


def resident_by_mapping(pid):
    """Rss in KiB of each mapped file of a process ([heap] and the like
    included), from /proc/PID/smaps."""
    sizes = {}
    name = None
    with open(f"/proc/{pid}/smaps") as smaps:
        for line in smaps:
            fields = line.split()
            if "-" in fields[0] and not fields[0].endswith(":"):
                name = os.path.basename(fields[5]) if len(fields) > 5 else "[anonymous]"
            elif fields[0] == "Rss:":
                sizes[name] = sizes.get(name, 0) + int(fields[1])
    return sizes


def mappings_after_paint(command, env, settle_seconds=1.0):
    """The Rss by mapping of a program that stays after its first paint,
    `settle_seconds` after the paint; its own file as "[executable]"."""
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               env=env)
    try:
        while not process.stdout.readline().startswith(b"first-paint-ns"):
            if process.poll() is not None:
                sys.exit(f"{command[0]} ended before its first paint")
        time.sleep(settle_seconds)
        sizes = resident_by_mapping(process.pid)
        sizes["[executable]"] = sizes.pop(os.path.basename(command[0]), 0)
        return sizes
    finally:
        process.terminate()
        process.wait(timeout=30)
        process.stdout.close()


def compare_mappings(bench_dir, env, settings_dir):
    """What the application started on `settings_dir` maps beyond yardstick
    (c), after the first paint: [(mapping, app KiB, yardstick KiB)], largest
    difference first, and the libraries to look for in the application."""
    app = mappings_after_paint(
        [os.path.join(bench_dir, "nudora_bench_app"), "--idle", "5", settings_dir], env)
    services = mappings_after_paint(
        [os.path.join(bench_dir, "nudora_bench_services"), "--hold", "5"], env)
    rows = [(name, app.get(name, 0), services.get(name, 0))
            for name in set(app) | set(services)]
    rows = [row for row in rows if row[1] != row[2]]
    rows.sort(key=lambda row: row[2] - row[1])
    watched = {label: sorted(name for name in app if label in name)
               for label in ("keychain", "libsecret", "libgio", "mosquitto", "libssl",
                             "libcrypto.so", "pcre2-16", "libpulse")}
    return rows, watched, sum(app.values()), sum(services.values())


def spawn(command, env):
    """Runs one start-up to its first paint: (milliseconds from spawn to the
    first paint, peak resident memory in KiB)."""
    start_ns = time.monotonic_ns()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               env=env)
    output = process.stdout.read().decode()
    process.stdout.close()
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit(f"{command[0]} failed with {process.returncode}")
    paint_ns = None
    for line in output.splitlines():
        if line.startswith("first-paint-ns "):
            paint_ns = int(line.split()[1])
    if paint_ns is None:
        sys.exit(f"{command[0]} reported no first paint")
    return (paint_ns - start_ns) / 1e6, usage.ru_maxrss


def startup_programs(bench_dir, settings_dir):
    return {
        "app": [os.path.join(bench_dir, "nudora_bench_app"), settings_dir],
        "services": [os.path.join(bench_dir, "nudora_bench_services")],
        "form": [os.path.join(bench_dir, "nudora_bench_form")],
        "form_network": [os.path.join(bench_dir, "nudora_bench_form_network")],
        "bare": [os.path.join(bench_dir, "nudora_bench_bare")],
    }


def measure_startup(runs, env, programs):
    for command in programs.values():  # warm the page cache
        spawn(command, env)
    times = {name: [] for name in programs}
    memory = {name: [] for name in programs}
    names = list(programs)
    for _ in range(runs):
        random.shuffle(names)  # interleaved, so that drift hits all alike
        for name in names:
            elapsed_ms, rss_kib = spawn(programs[name], env)
            times[name].append(elapsed_ms)
            memory[name].append(rss_kib)
    return times, memory


def run_to_exit(command, env):
    """Milliseconds from spawn to the end of a process that must succeed."""
    start_ns = time.monotonic_ns()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               env=env)
    _, status, _ = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit(f"{' '.join(command)} failed with {process.returncode}")
    return (time.monotonic_ns() - start_ns) / 1e6


def measure_command_line(bench_dir, runs, env, scratch, settings_dir):
    """`nudora --status 2` against a running instance, whole process: it ends
    once the instance has handed the colour report to hidapi and answered.
    Yardstick: a bare QCoreApplication that connects to the same local socket
    and exits. The instance gets a runtime directory of its own, so that it
    never meets a Nudora of the user."""
    nudora = os.path.join(bench_dir, "nudora_bench_nudora")
    runtime = os.path.join(scratch, "instance-runtime")
    os.mkdir(runtime, 0o700)
    env = dict(env, XDG_RUNTIME_DIR=runtime, NUDORA_BENCH_SETTINGS_DIR=settings_dir)
    instance = subprocess.Popen([nudora], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                env=env)
    try:
        deadline = time.monotonic() + 30
        while subprocess.run([nudora, "--current"], stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, env=env).returncode != 0:
            if time.monotonic() > deadline or instance.poll() is not None:
                sys.exit("the benchmark's running instance did not answer")
            time.sleep(0.05)
        programs = {
            "status": [nudora, "--status", "2"],
            "client": [os.path.join(bench_dir, "nudora_bench_localclient"),
                       os.path.join(runtime, "nudora.socket")],
        }
        for command in programs.values():  # warm the page cache
            run_to_exit(command, env)
        times = {name: [] for name in programs}
        names = list(programs)
        for _ in range(runs):
            random.shuffle(names)
            for name in names:
                times[name].append(run_to_exit(programs[name], env))
    finally:
        subprocess.run([nudora, "--quit"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env=env)
        instance.wait(timeout=30)
    return times


def paired_ratio(samples, name, yardstick):
    """The median over the rounds of each round's ratio: the runs of one round
    lie close together in time, so a drift of the machine cancels out."""
    return statistics.median(a / b for a, b in zip(samples[name], samples[yardstick]))


def run_json_line(command, env):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            env=env, check=True)
    lines = [line for line in result.stdout.decode().splitlines() if line.startswith("{")]
    return json.loads(lines[-1])


def measure_inprocess(bench_dir, env):
    command = [os.path.join(bench_dir, "nudora_bench_inprocess"),
               "--benchmark_repetitions=10", "--benchmark_report_aggregates_only=true",
               "--benchmark_min_time=0.2", "--benchmark_format=json"]
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            env=env, check=True)
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    medians = {}
    for entry in json.loads(result.stdout)["benchmarks"]:
        if entry.get("error_occurred"):
            sys.exit(f"{entry['run_name']}: {entry.get('error_message')}")
        if entry.get("aggregate_name") == "median":
            medians[entry["run_name"]] = entry["real_time"] * scale[entry["time_unit"]]
    return medians


def verdict(passed):
    return "pass" if passed else "MISS"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser.add_argument("--build", default=os.path.join(root, "build-bench"))
    parser.add_argument("--runs", type=int, default=int(os.environ.get("NUDORA_BENCH_RUNS", 40)))
    parser.add_argument("--idle-seconds", type=int,
                        default=int(os.environ.get("NUDORA_BENCH_IDLE_SECONDS", 60)))
    parser.add_argument("--outage-seconds", type=int,
                        default=int(os.environ.get("NUDORA_BENCH_OUTAGE_SECONDS", 60)))
    parser.add_argument("--no-xvfb", action="store_true",
                        help="measure the start-ups on the offscreen platform only")
    parser.add_argument("--startup-only", action="store_true",
                        help="measure the start-ups and the command line only")
    parser.add_argument("--x11-only", action="store_true",
                        help="measure the start-ups under X11 only, without and with a token")
    parser.add_argument("--mqtt-only", action="store_true", help="run the MQTT benchmark only")
    parser.add_argument("--markdown", help="also write the report to this file")
    args = parser.parse_args()
    bench_dir = os.path.join(args.build, "bench")
    report = []

    def say(line=""):
        print(line, flush=True)
        report.append(line)

    # The machine may be shared: its one-minute load average before and after
    # the run (the benchmarks themselves keep about one core busy).
    load_at_start = os.getloadavg()[0]
    everything = not (args.x11_only or args.mqtt_only)
    startups = {}
    mappings = None
    with tempfile.TemporaryDirectory(prefix="nudora-bench-") as scratch:
        env = environment(scratch)
        app = os.path.join(bench_dir, "nudora_bench_app")
        qt_version = subprocess.run([app, "--qt-version"], stdout=subprocess.PIPE,
                                    stderr=subprocess.DEVNULL, env=env,
                                    check=True).stdout.decode().strip()
        # No Slack token, kept nowhere: what every start without Slack reads.
        settings_dir = os.path.join(scratch, "settings")
        os.mkdir(settings_dir)
        subprocess.run([app, "--prepare-without-token", settings_dir], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, env=env, check=True)
        if everything:
            startups["offscreen"] = measure_startup(args.runs, env,
                                                    startup_programs(bench_dir, settings_dir))
        if not args.no_xvfb and not args.mqtt_only:
            with X11Session() as desktop:
                x11 = dict(env, **desktop)
                programs = startup_programs(bench_dir, settings_dir)
                if args.x11_only:
                    del programs["form_network"], programs["bare"]
                # The token in a keyring that answers, as on a desktop with one.
                with KeyringSession(x11, scratch):
                    token_dir = os.path.join(scratch, "settings-keyring")
                    os.mkdir(token_dir)
                    prepare_keyring_token(bench_dir, x11, token_dir)
                    programs["app_keyring"] = [app, token_dir]
                    startups["X11 under Xvfb, private session bus, accessibility on"] = (
                        measure_startup(args.runs, x11, programs))
                    mappings = {"no Slack token": compare_mappings(bench_dir, x11, settings_dir),
                                "Slack token in the keyring": compare_mappings(bench_dir, x11,
                                                                               token_dir)}
        if everything:
            command_line_runs = measure_command_line(bench_dir, args.runs, env, scratch,
                                                     settings_dir)
        if not args.startup_only and not args.x11_only:
            mqtt = run_json_line([os.path.join(bench_dir, "nudora_bench_mqtt")], env)
            mqtt_idle = run_json_line([os.path.join(bench_dir, "nudora_bench_mqtt"), "--idle",
                                       str(args.idle_seconds)], env)
        if everything and not args.startup_only:
            idle = run_json_line([app, "--idle", str(args.idle_seconds), settings_dir], env)
            latency = measure_inprocess(bench_dir, env)
            slack = run_json_line([os.path.join(bench_dir, "nudora_bench_slack")], env)
            delivery = run_json_line([os.path.join(bench_dir, "nudora_bench_slackdelivery"),
                                      "--outage-seconds", str(args.outage_seconds)], env)
            hotplug = run_json_line(["umockdev-wrapper",
                                     os.path.join(bench_dir, "nudora_bench_hotplug")], env)
            calls = run_json_line([os.path.join(bench_dir, "nudora_bench_callreport")], env)
            calls_idle = run_json_line([os.path.join(bench_dir, "nudora_bench_callreport"),
                                        "--idle", str(args.idle_seconds)], env)
    load_at_end = os.getloadavg()[0]

    say(f"Machine: {os.cpu_count()} cores, {platform.processor() or platform.machine()}, "
        f"{platform.platform()}; Qt {qt_version}; "
        f"load average {load_at_start:.2f} at the start, {load_at_end:.2f} at the end")
    say(f"Start-ups: {args.runs} per program, interleaved; the ratios of figures 1 and 2 are "
        f"medians of the ratios within each round. Idle period: {args.idle_seconds} s")
    say()
    say("| Figure | Nudora | Yardstick | Ratio | Budget | Verdict |")
    say("|---|---|---|---|---|---|")
    yardsticks = (("services", "(c) form and services"),
                  ("form", "(a) form"),
                  ("form_network", "form with Qt Network loaded"),
                  ("bare", "(b) empty window"))
    for where, (startup_runs, memory_runs) in startups.items():
        startup = {name: statistics.median(values) for name, values in startup_runs.items()}
        memory = {name: statistics.median(values) for name, values in memory_runs.items()}
        starts = [("app", "no Slack token")]
        if "app_keyring" in startup_runs:
            starts.append(("app_keyring", "Slack token in the keyring"))
        for start, token in starts:
            for name, label in yardsticks:
                if name not in startup_runs or (start != "app" and name != "services"):
                    continue
                ratio = paired_ratio(startup_runs, start, name)
                held = (f"<= {STARTUP_RATIO_BUDGET} | {verdict(ratio <= STARTUP_RATIO_BUDGET)}"
                        if name == "services" and start == "app" else "context | -")
                say(f"| 1. start-up to first paint, {where}, {token} (median) | "
                    f"{startup[start]:.1f} ms | {label} {startup[name]:.1f} ms | {ratio:.3f} | "
                    f"{held} |")
        for start, token in starts:
            for name, label in yardsticks:
                if name not in memory_runs or (start != "app" and name != "services"):
                    continue
                ratio = paired_ratio(memory_runs, start, name)
                held = (f"<= {MEMORY_RATIO_BUDGET} | {verdict(ratio <= MEMORY_RATIO_BUDGET)}"
                        if name == "services" and start == "app" else "context | -")
                say(f"| 2. peak resident memory, {where}, {token} (median) | "
                    f"{memory[start] / 1024:.1f} MiB | {label} {memory[name] / 1024:.1f} MiB | "
                    f"{ratio:.3f} | {held} |")
    if not args.startup_only and not args.x11_only:
        say_mqtt(say, mqtt, mqtt_idle)
    if mappings is not None:
        for token, compared in mappings.items():
            say_mappings(say, token, compared)
    if not everything:
        write_markdown(args.markdown, report)
        return
    command_line = {name: statistics.median(values) for name, values in command_line_runs.items()}
    ratio = paired_ratio(command_line_runs, "status", "client")
    say(f"| 8. `nudora --status 2` to report handed to hidapi, whole process (median) | "
        f"{command_line['status']:.1f} ms | bare QCoreApplication connecting to the socket "
        f"{command_line['client']:.1f} ms | {ratio:.3f} | <= {COMMAND_LINE_RATIO_BUDGET} | "
        f"{verdict(ratio <= COMMAND_LINE_RATIO_BUDGET)} |")
    if args.startup_only:
        write_markdown(args.markdown, report)
        return
    bare_loop = latency["BM_BareHidLoop"]
    for name, label in (("BM_StatusClick", "status click"),
                        ("BM_BrightnessStep", "brightness-slider step")):
        value = latency[name]
        say(f"| 3. {label} to colour report (median) | {value:.4f} ms | - | - | "
            f"<= {LATENCY_MS_BUDGET} ms | {verdict(value <= LATENCY_MS_BUDGET)} |")
        ratio = value / bare_loop
        say(f"| 3. {label} to colour report (median) | {value * 1000:.2f} us | "
            f"hid_open+write+close {bare_loop * 1000:.3f} us | {ratio:.1f} | context | - |")
    say(f"| 3. of which: preview repainted at once (median) | "
        f"{latency['BM_PreviewRepaint'] * 1000:.2f} us | "
        f"hid_open+write+close {bare_loop * 1000:.3f} us | "
        f"{latency['BM_PreviewRepaint'] / bare_loop:.1f} | context | - |")
    # The window's timers: those of the window and its children, and timers
    # that are not any object's child (single-shot calls, parentless QTimers).
    window_timers = (idle["window_timer_events"] + idle["window_timers_at_start"]
                     + idle["window_timers_at_end"]
                     + sum(count for name, count in idle["timer_receivers"].items()
                           if name in ("QTimer", "QSingleShotTimer")))
    others = ", ".join(f"{name} {count}" for name, count in idle["timer_receivers"].items())
    say(f"| 4. idle: timers armed / fired | window: {idle['window_timers_at_end']} armed, "
        f"{idle['window_timer_events']} fired; whole process: {idle['timer_events']} fired "
        f"({others or 'none'}) | - | - | none by the window | {verdict(window_timers == 0)} |")
    say(f"| 4. idle: CPU over {idle['idle_seconds']:.1f} s | {idle['cpu_ms']:.3f} ms | - | - | "
        f"<= {IDLE_CPU_MS_BUDGET} ms | {verdict(idle['cpu_ms'] <= IDLE_CPU_MS_BUDGET)} |")
    reused = (slack["connections"] == 1 and slack["handshakes"] == 1
              and slack["requests"] == slack["status_changes"])
    say(f"| 5. Slack: {slack['status_changes']} status changes | "
        f"{slack['connections']} connection(s), {slack['handshakes']} handshake(s), "
        f"{slack['requests']} requests | - | - | 1 connection, 1 handshake | "
        f"{verdict(reused)} |")
    say(f"| 5. Slack: click returns before its reply | longest click "
        f"{slack['click_ms_max']:.2f} ms, median {slack['click_ms_median']:.2f} ms; round trip "
        f"first {slack['round_trip_ms_first']:.1f} ms, median "
        f"{slack['round_trip_ms_median']:.1f} ms | - | - | never blocks | "
        f"{verdict(not slack['replied_before_click_returned'])} |")
    burst_ok = delivery["burst_requests"] <= 2 and delivery["burst_last_arrival_ms"] >= 0
    say(f"| 5. Slack: {delivery['burst_clicks']} clicks within {delivery['burst_window_ms']} ms | "
        f"{delivery['burst_requests']} requests; last status arrived "
        f"{delivery['burst_last_arrival_ms']} ms after the last click | - | - | "
        f"<= 2 requests, last arrives | {verdict(burst_ok)} |")
    recovered = 0 <= delivery["recovery_ms"] <= delivery["retry_cap_ms"]
    say(f"| 5. Slack: after a {delivery['outage_s']} s outage | current status arrived "
        f"{delivery['recovery_ms']} ms after the server was back | - | - | "
        f"<= retry cap {delivery['retry_cap_ms']} ms | {verdict(recovered)} |")
    idle_slack = not delivery["waiting_when_idle"] and delivery["window_timers_idle"] == 0
    say(f"| 5. Slack: idle after delivery | waiting: {delivery['waiting_when_idle']}; "
        f"{delivery['window_timers_idle']} timer(s) on the window | - | - | no timer | "
        f"{verdict(idle_slack)} |")
    cipher = latency["BM_TokenCipherRoundTrip"]
    say(f"| 6. encipher + decipher, 100-byte token (median) | {cipher * 1000:.2f} us | - | - | "
        f"context | - |")
    settings = latency["BM_SettingsSaveLoad"]
    say(f"| 6. saveStatuses + loadStatuses, real file (median) | {settings:.3f} ms | - | - | "
        f"context | - |")

    over = hotplug["over_settle_ms_median"]
    say(f"| 7. plug-in (\"add\" sent) to colour report, emulated light "
        f"(median of {hotplug['plug_ins']}) | "
        f"{hotplug['plug_to_report_ms_median']:.2f} ms (largest "
        f"{hotplug['plug_to_report_ms_max']:.2f} ms) | settle time {hotplug['settle_ms']} ms | "
        f"+{over:.2f} ms | <= settle + {HOTPLUG_OVER_SETTLE_MS_BUDGET:g} ms | "
        f"{verdict(over <= HOTPLUG_OVER_SETTLE_MS_BUDGET)} |")
    say(f"| 7. from the start of umockdev's plug-in call, building the devices before "
        f"\"add\" included (median) | {hotplug['call_to_report_ms_median']:.2f} ms | "
        f"settle time {hotplug['settle_ms']} ms | "
        f"+{hotplug['call_to_report_ms_median'] - hotplug['settle_ms']:.2f} ms | context | - |")
    say(f"| 7. of which: umockdev building the devices before \"add\" / the window's reopen and "
        f"report, repeated / hidapi's bare open+write+close (medians) | "
        f"{hotplug['announce_ms_median']:.2f} / {hotplug['report_ms_median']:.2f} / "
        f"{hotplug['bare_open_write_close_ms_median']:.2f} ms | - | - | context | - |")

    call_ms = calls["start_to_report_ms_median"]
    say(f"| 9. parecord started to the call status's report handed to hidapi "
        f"(median of {calls['recordings']}; fastest / 90th percentile / largest) | "
        f"{call_ms:.1f} ms ({calls['start_to_report_ms_min']:.1f} / "
        f"{calls['start_to_report_ms_p90']:.1f} / {calls['start_to_report_ms_max']:.1f} ms) | "
        f"- | - | < {CALL_REPORT_MS_AIM:g} ms (aim) | {verdict(call_ms < CALL_REPORT_MS_AIM)} |")
    say(f"| 9. memory the call watcher's start adds, resident / proportional | "
        f"+{(calls['rss_kib_after'] - calls['rss_kib_before']) / 1024:.1f} / "
        f"+{(calls['pss_kib_after'] - calls['pss_kib_before']) / 1024:.1f} MiB | "
        f"watcher not started {calls['rss_kib_before'] / 1024:.1f} / "
        f"{calls['pss_kib_before'] / 1024:.1f} MiB | - | report | - |")
    say(f"| 9. idle {calls_idle['idle_s']} s with call detection and the away watcher on: "
        f"timer events / CPU | {calls_idle['timer_events']} / {calls_idle['cpu_ms']:.1f} ms | "
        f"- | - | no timer more than once a minute | "
        f"{verdict(calls_idle['timer_events'] <= calls_idle['idle_s'] // 60)} |")

    write_markdown(args.markdown, report)


def say_mqtt(say, mqtt, idle):
    command_ms = mqtt["publish_to_report_ms_median"]
    say(f"| 10. MQTT command published to its report handed to hidapi, local broker "
        f"(median of {mqtt['commands']}; largest) | {command_ms:.2f} ms "
        f"({mqtt['publish_to_report_ms_max']:.2f} ms) | - | - | < {MQTT_COMMAND_MS_AIM:g} ms "
        f"(aim) | {verdict(command_ms < MQTT_COMMAND_MS_AIM)} |")
    say(f"| 10. the same from the start of a mosquitto_pub process (median of "
        f"{mqtt['commands']}) | {mqtt['mosquitto_pub_to_report_ms_median']:.1f} ms | - | - | "
        f"context | - |")
    say(f"| 10. memory the MQTT connection adds, resident / proportional | "
        f"+{(mqtt['rss_kib_after'] - mqtt['rss_kib_before']) / 1024:.2f} / "
        f"+{(mqtt['pss_kib_after'] - mqtt['pss_kib_before']) / 1024:.2f} MiB | "
        f"MQTT off {mqtt['rss_kib_before'] / 1024:.1f} / {mqtt['pss_kib_before'] / 1024:.1f} MiB "
        f"| - | report | - |")
    per_minute = 60.0 / idle["idle_s"]
    say(f"| 10. idle {idle['idle_s']} s with MQTT connected (keep-alive 60 s): timer events / "
        f"main-thread wake-ups / CPU | {idle['timer_events']} / {idle['wake_ups']} / "
        f"{idle['cpu_ms']:.1f} ms ({idle['timer_events'] * per_minute:.1f} timer events, "
        f"{idle['wake_ups'] * per_minute:.1f} wake-ups a minute) | - | - | keep-alive only | "
        f"{verdict(idle['connected'] and idle['timer_events'] * per_minute <= 5)} |")


def say_mappings(say, token, mappings):
    rows, watched, app_total, services_total = mappings
    say()
    say(f"Resident memory by mapping 1 s after the first paint, X11, {token}: the "
        f"application {app_total / 1024:.1f} MiB, yardstick (c) {services_total / 1024:.1f} MiB. "
        f"The largest differences (KiB, application / yardstick):")
    say()
    say("| Mapping | Application | Yardstick (c) | Difference |")
    say("|---|---|---|---|")
    for name, in_app, in_services in rows[:12]:
        say(f"| {name} | {in_app} | {in_services} | {in_app - in_services:+d} |")
    say()
    say("Libraries looked for in the application's mappings: " + "; ".join(
        f"{label}: {', '.join(names) if names else 'not mapped'}"
        for label, names in watched.items()))


def write_markdown(path, report):
    if path:
        with open(path, "w") as out:
            out.write("\n".join(report) + "\n")


if __name__ == "__main__":
    main()
