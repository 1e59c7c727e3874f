#!/usr/bin/env python3
"""Load on a real drizzlewick-board: board reads with wrk, quiet, while 50
submissions a second are verified, and under a flood of refused submissions
(too large, not recordings, bad fields, slow senders); the board's
memory after each. Figures, not pass or fail.

Usage: bench/board_load.py BUILD [--db postgresql://...] [--seconds N] [--runs N]
(BUILD is a native build with drizzlewick-board and dw-make-run; the
PostgreSQL figures come from running it under pg_virtualenv -t.)
"""
import argparse
import http.client
import os
import random
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

DATE = "2026-05-17"
SECRET = b"0123456789abcdef0123456789abcdef"


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def memory(pid):
    with open(f"/proc/{pid}/status") as f:
        fields = dict(line.split(":", 1) for line in f)
    return int(fields["VmRSS"].split()[0]) // 1024, int(fields["VmHWM"].split()[0]) // 1024


def wrk(url, seconds):
    out = subprocess.run(["wrk", "-t2", "-c32", f"-d{seconds}s", "--latency", url],
                         capture_output=True, text=True, check=True).stdout
    rate = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    p99 = re.search(r"99%\s+([\d.]+)(us|ms|s)\b", out)
    scale = {"us": 0.001, "ms": 1, "s": 1000}[p99.group(2)]
    errors = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
    return rate, float(p99.group(1)) * scale, int(errors.group(1)) if errors else 0


def hey(url, seconds, rate=2000, workers=20):
    out = subprocess.run(["hey", "-z", f"{seconds}s", "-c", str(workers), "-q", str(rate // workers), url],
                         capture_output=True, text=True, check=True).stdout
    got = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    p99 = float(re.search(r"99% in ([\d.]+) secs", out).group(1)) * 1000
    codes = dict((int(c), int(n)) for c, n in re.findall(r"\[(\d+)\]\s+(\d+) responses", out))
    return got, p99, sum(n for c, n in codes.items() if c != 200)


def post(port, query, body, timeout=10):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        c.request("POST", "/api/runs?" + query, body, {"Content-Type": "application/octet-stream"})
        r = c.getresponse()
        r.read()
        return r.status
    except OSError:
        return 0
    finally:
        c.close()


class Paced(threading.Thread):
    """Calls `send(i)` `rate` times a second from a few threads until stopped."""

    def __init__(self, rate, send, threads=4):
        super().__init__(daemon=True)
        self.rate, self.send, self.threads = rate, send, threads
        self.stop = threading.Event()
        self.statuses = {}
        self.lock = threading.Lock()

    def run(self):
        start = time.monotonic()
        counter = iter(range(10**9))
        def worker():
            while not self.stop.is_set():
                with self.lock:
                    i = next(counter)
                due = start + i / self.rate
                delay = due - time.monotonic()
                if delay > 0:
                    time.sleep(delay)
                status = self.send(i)
                with self.lock:
                    self.statuses[status] = self.statuses.get(status, 0) + 1
        ts = [threading.Thread(target=worker, daemon=True) for _ in range(self.threads)]
        for t in ts:
            t.start()
        for t in ts:
            t.join()


def slow_sender(port, stop):
    """Opens a connection and sends its request a byte a second."""
    while not stop.is_set():
        try:
            s = socket.create_connection(("127.0.0.1", port), timeout=10)
            for ch in b"POST /api/runs?name=slow HTTP/1.1\r\n":
                if stop.is_set():
                    break
                s.sendall(bytes([ch]))
                time.sleep(1)
        except OSError:
            pass
        finally:
            try:
                s.close()
            except Exception:
                pass


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--db", default="")
    ap.add_argument("--seconds", type=int, default=20)
    ap.add_argument("--runs", type=int, default=200)
    a = ap.parse_args()
    board_exe = os.path.join(a.build, "src/board/drizzlewick-board")
    make_run = os.path.join(a.build, "src/board/dw-make-run")
    res = os.path.join(a.build, "res")
    work = tempfile.mkdtemp(prefix="dw-board-bench-")
    server = None
    try:
        os.makedirs(f"{work}/data")
        with open(f"{work}/data/secret", "wb") as f:
            f.write(SECRET)
        os.chmod(f"{work}/data/secret", 0o600)
        port = free_port()
        args = [board_exe, "--port", str(port), "--data", f"{work}/data", "--res", res,
                "--per-address", "1000000", "--per-player", "1000000", "--workers", "1", "--queue", "5000"]
        if a.db:
            args += ["--db", a.db]
        server = subprocess.Popen(args, env=dict(os.environ, DW_BOARD_CLOCK=f"{DATE}T12:00:00Z"),
                                  stderr=open(f"{work}/server.log", "w"))
        for _ in range(100):
            try:
                http.client.HTTPConnection("127.0.0.1", port, timeout=1).request("GET", "/healthz")
                break
            except OSError:
                time.sleep(0.1)
        c = http.client.HTTPConnection("127.0.0.1", port)
        c.request("GET", "/api/daily")
        key = re.search(rb'"key":"([0-9a-f]+)"', c.getresponse().read()).group(1).decode()

        # Distinct runs: each walks its own random way through the rain.
        runs = []
        rng = random.Random(7)
        for i in range(a.runs):
            script = f"{work}/keys{i}"
            with open(script, "w") as f:
                f.write("10 press z\n")
                p = 40
                for _ in range(rng.randint(2, 8)):
                    k = rng.choice(["left", "right"])
                    f.write(f"{p} hold {k}\n{p + rng.randint(5, 40)} release {k}\n")
                    p += rng.randint(50, 120)
            out = subprocess.run([make_run, "--res", res, "--date", DATE, "--key", key, "--keys", script,
                                  "--out", f"{work}/run{i}.dwr"], capture_output=True, text=True)
            if out.returncode == 0:
                points = int(re.search(r"points: (\d+)", out.stdout).group(1))
                runs.append((open(f"{work}/run{i}.dwr", "rb").read(), points))
        sizes = sorted(len(r[0]) for r in runs)
        t = time.monotonic()
        for i, (body, points) in enumerate(runs):
            post(port, f"name=Player{i}&player=player-{i:04d}&submission=seed-{i:04d}&points={points}", body)
        while True:
            c = http.client.HTTPConnection("127.0.0.1", port)
            c.request("GET", f"/api/runs/{len(runs)}")
            if b'"pending"' not in c.getresponse().read():
                break
            time.sleep(0.05)
        seeded = time.monotonic() - t
        print(f"back-end: {'PostgreSQL' if a.db else 'SQLite'}; {len(runs)} runs of {sizes[0]}-{sizes[-1]} bytes"
              f" submitted and verified in {seeded:.2f} s ({len(runs) / seeded:.0f} a second, one worker)")
        url = f"http://127.0.0.1:{port}/api/boards/{DATE}"

        def measure():
            """Reads at 2,000 a second (hey), then as many as wrk gets."""
            return hey(url, a.seconds), wrk(url, a.seconds // 2)

        def report(what, result, extra=""):
            (rate, p99, errors), (most, mostP99, mostErrors) = result
            rss, hwm = memory(server.pid)
            print(f"{what}:\n  at 2000/s: {rate:.0f} reads/s, p99 {p99:.1f} ms, {errors} not 200;"
                  f" wrk: {most:.0f} reads/s, p99 {mostP99:.1f} ms, {mostErrors} not 2xx;"
                  f" RSS {rss} MB (peak {hwm} MB) {extra}")

        report("board reads, quiet", measure())

        def submit(i):
            body, points = runs[i % len(runs)]
            return post(port, f"name=Load&player=load-{i:06d}&submission=load-{i:06d}&points={points}", body)
        load = Paced(50, submit, threads=8)
        load.start()
        result = measure()
        load.stop.set()
        load.join()
        report("board reads, 50 submissions/s verified", result, f"submissions: {load.statuses}")

        # The flood: 10,000 a minute's pace of refusals, in four kinds.
        big = os.urandom(300 * 1024)
        junk = b"not a recording" * 20
        def refused(i):
            kind = i % 3
            if kind == 0:
                return post(port, f"name=Big&player=flood-{i:06d}&submission=flood-{i:06d}&points=1", big)
            if kind == 1:
                return post(port, f"name=Junk&player=flood-{i:06d}&submission=flood-{i:06d}&points=1", junk)
            return post(port, "name=bad!&player=x&submission=y&points=1", junk)
        flood = Paced(10000 / 60, refused, threads=8)
        stop_slow = threading.Event()
        slow = [threading.Thread(target=slow_sender, args=(port, stop_slow), daemon=True) for _ in range(8)]
        for s in slow:
            s.start()
        flood.start()
        result = measure()
        flood.stop.set()
        stop_slow.set()
        flood.join()
        report("board reads, flood of refusals + 8 slow senders", result, f"refusals: {flood.statuses}")

        print(f"server log: {open(f'{work}/server.log').read().strip()}")
    finally:
        if server:
            server.terminate()
            server.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
