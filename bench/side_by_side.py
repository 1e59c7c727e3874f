#!/usr/bin/env python3
"""The real loop under Xvfb beside a bare SDL program, in one run.

For each present path (SDL's default GL texture framebuffer, and X shared-memory
images with SDL_FRAMEBUFFER_ACCELERATION=0) it runs the bare program, then the
game, and prints for each: the time from launch to the first present, resident
memory 3 s after launch, CPU seconds per wall second on the title, in full rain
and on the pause screen, and the share of present-to-present intervals within
33 +- 1 ms; then the game's figures as ratios to the bare program's.

Usage: side_by_side.py BUILD_DIR [--before OLD_BUILD_DIR] [--runs N] [--window S]
BUILD_DIR holds res/, dwgame, bench/dwbare and bench/libdwpresentprobe.so.
OLD_BUILD_DIR holds another build of the game (with its own res/), run in the
same way, so that one run gives the figures before and after a change.
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

CLK_TCK = os.sysconf("SC_CLK_TCK")
# The rain list reaches 258 entities about 830 play frames after Start; the
# player, hit at most once per 2 s stun, cannot lose 100 health before 38 s.
FULL_RAIN_FROM_S = 29.0
FULL_RAIN_UNTIL_S = 36.5


def cpu_seconds(pid):
    """User and system time of every thread of the process, in seconds."""
    total = 0
    task_dir = f"/proc/{pid}/task"
    for tid in os.listdir(task_dir):
        try:
            with open(f"{task_dir}/{tid}/schedstat") as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total / 1e9


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return float("nan")


def cpu_rate(pid, seconds):
    c0, t0 = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    c1, t1 = cpu_seconds(pid), time.monotonic()
    return (c1 - c0) / (t1 - t0)


def presents(log):
    try:
        with open(log) as f:
            return [int(x) for x in f.read().split()]
    except FileNotFoundError:
        return []


def on_pace(stamps):
    gaps = [(b - a) / 1e6 for a, b in zip(stamps, stamps[1:])]
    if not gaps:
        return float("nan")
    return sum(1 for g in gaps if abs(g - 33.0) <= 1.0) / len(gaps)


class Xvfb:
    def __enter__(self):
        self.tmp = tempfile.mkdtemp()
        rd, wr = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(wr), "-screen", "0", "800x600x24", "-nolisten", "tcp"],
            pass_fds=(wr,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(wr)
        with os.fdopen(rd) as f:
            self.display = ":" + f.readline().strip()
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait()
        shutil.rmtree(self.tmp, ignore_errors=True)


class Program:
    """One program started under the probe, timed from just before its launch."""

    def __init__(self, argv, env, cwd, log):
        self.log = log
        self.t0 = time.monotonic_ns()
        self.proc = subprocess.Popen(argv, env=env, cwd=cwd, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)

    def startup_ms(self, timeout=20.0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            stamps = presents(self.log)
            if stamps:
                return (stamps[0] - self.t0) / 1e6
            if self.proc.poll() is not None:
                break
            time.sleep(0.005)
        raise RuntimeError(f"no present from {self.proc.args[0]}")

    def since_launch(self):
        return (time.monotonic_ns() - self.t0) / 1e9

    def wait_until(self, seconds):
        delay = seconds - self.since_launch()
        if delay > 0:
            time.sleep(delay)

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def key(env, name, hold=0.0):
    """A key press to the focused window."""
    win = subprocess.run(["xdotool", "search", "--name", "^Drizzlewick$"], env=env,
                         capture_output=True, text=True).stdout.split()
    if win:
        subprocess.run(["xdotool", "windowfocus", "--sync", win[0]], env=env)
    if hold > 0:
        subprocess.run(["xdotool", "keydown", name], env=env)
        time.sleep(hold)
        subprocess.run(["xdotool", "keyup", name], env=env)
    else:
        subprocess.run(["xdotool", "key", name], env=env)


def measure(build, probe, env, window, game, rain_from):
    fd, log = tempfile.mkstemp(suffix=".presents")
    os.close(fd)
    os.remove(log)
    env = dict(env, DW_PRESENT_LOG=log, LD_PRELOAD=probe)
    argv = [os.path.join(build, "dwgame")] if game else [os.path.join(build, "bench", "dwbare")]
    p = Program(argv, env, build, log)
    out = {}
    try:
        out["startup_ms"] = p.startup_ms()
        p.wait_until(3.0)
        out["rss_mb"] = rss_mb(p.proc.pid)
        before = len(presents(log))
        out["title"] = cpu_rate(p.proc.pid, window)
        out["title_on_pace"] = on_pace(presents(log)[before:])
        if game:
            key(env, "z")
            started = time.monotonic()
            time.sleep(max(0.0, rain_from - (time.monotonic() - started)))
            span = min(window, FULL_RAIN_UNTIL_S - rain_from)
            before = len(presents(log))
            out["rain"] = cpu_rate(p.proc.pid, span)
            out["rain_on_pace"] = on_pace(presents(log)[before:])
            key(env, "x", hold=0.2)
            time.sleep(1.5)  # the cross-fade and the music's fade
            before = len(presents(log))
            out["pause"] = cpu_rate(p.proc.pid, window)
            out["pause_on_pace"] = on_pace(presents(log)[before:])
    finally:
        p.stop()
        if os.path.exists(log):
            os.remove(log)
    return out


def startups(programs, probe, env, n):
    """Median start-up of each program over n launches, taken in turn."""
    times = {name: [] for name, _, _ in programs}
    for _ in range(n):
        for name, build, argv in programs:
            fd, log = tempfile.mkstemp(suffix=".presents")
            os.close(fd)
            os.remove(log)
            p = Program(argv, dict(env, DW_PRESENT_LOG=log, LD_PRELOAD=probe), build, log)
            try:
                times[name].append(p.startup_ms())
            finally:
                p.stop()
                if os.path.exists(log):
                    os.remove(log)
    return {name: statistics.median(t) for name, t in times.items()}


def report(name, bare, game):
    print(f"  {name}: start-up to first present {game['startup_ms']:.0f} ms against {bare['startup_ms']:.0f} ms "
          f"({game['startup_ms'] - bare['startup_ms']:+.0f} ms); resident after 3 s {game['rss_mb']:.1f} MB "
          f"against {bare['rss_mb']:.1f} MB ({game['rss_mb'] - bare['rss_mb']:+.1f} MB)")
    for screen in ("title", "rain", "pause"):
        print(f"    CPU s per s, {screen:5}: {game[screen]:.3f} against {bare['title']:.3f}, "
              f"ratio {game[screen] / bare['title']:.2f}; presents within 33 +- 1 ms: "
              f"{100 * game[screen + '_on_pace']:.0f} % against {100 * bare['title_on_pace']:.0f} %")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--before", help="another build of the game, measured in the same run")
    ap.add_argument("--runs", type=int, default=1)
    ap.add_argument("--window", type=float, default=5.0, help="seconds of each CPU reading")
    ap.add_argument("--startups", type=int, default=0,
                    help="only time this many launches of each program to its first present")
    ap.add_argument("--rain-from", type=float, default=FULL_RAIN_FROM_S,
                    help="seconds of play before the rain reading (the list is full from about 28)")
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    probe = os.path.join(build, "bench", "libdwpresentprobe.so")
    base = dict(os.environ, SDL_AUDIODRIVER="dummy")
    base.pop("SDL_VIDEODRIVER", None)
    paths = [("GL texture framebuffer", {}),
             ("software framebuffer", {"SDL_FRAMEBUFFER_ACCELERATION": "0"})]
    with Xvfb() as x:
        for name, extra in paths:
            env = dict(base, DISPLAY=x.display, **extra)
            if args.startups:
                programs = [("bare", build, [os.path.join(build, "bench", "dwbare")]),
                            ("game", build, [os.path.join(build, "dwgame")])]
                if args.before:
                    before = os.path.abspath(args.before)
                    programs.append(("game before", before, [os.path.join(before, "dwgame")]))
                med = startups(programs, probe, env, args.startups)
                print(f"== {name}: median start-up to first present over {args.startups} launches each")
                for prog, ms in med.items():
                    extra_ms = "" if prog == "bare" else f" ({ms - med['bare']:+.0f} ms against bare)"
                    print(f"  {prog}: {ms:.0f} ms{extra_ms}")
                sys.stdout.flush()
                continue
            for run in range(args.runs):
                print(f"== {name}, run {run + 1}")
                bare = measure(build, probe, env, args.window, False, args.rain_from)
                print(f"  bare: start-up {bare['startup_ms']:.0f} ms, resident {bare['rss_mb']:.1f} MB, "
                      f"CPU s per s {bare['title']:.3f}")
                report("game", bare, measure(build, probe, env, args.window, True, args.rain_from))
                if args.before:
                    report("game before", bare,
                           measure(os.path.abspath(args.before), probe, env, args.window, True, args.rain_from))
                sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
