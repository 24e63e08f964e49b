#!/usr/bin/env python3
"""Measures the Python module against rarizav processes.

    PYTHONPATH=build/python python3 bench/library.py [build-dir [rounds]]

Prints, as medians of `rounds` rounds (default 5; the machine is shared and
noisy, so wall times mean something only as medians and ratios):

- one run of hello: Machine(path).run() and Machine(bytes).run() in this
  process, against one rarizav process started with subprocess;
- 1,000 small programs (the examples hello, reverse with an input, float,
  calls, trip and sum, in turn): one after the other in this process, on 8
  threads of this process, and as 1,000 processes, one after the other and
  8 at a time.

- 8 long runs (bench/loop.qxs, 100 million instructions each): one after
  the other in this process, and on 8 threads of it.

Every run's exit code and output are checked against the first process's,
so that a figure is never that of a run that failed.
"""
import concurrent.futures
import os
import statistics
import subprocess
import sys
import tempfile
import time

import rarizav

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, "build"))
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 5
RARIZAV = os.path.join(BUILD, "rarizav")
PROGRAMS = [("hello", b""), ("reverse", b"one\ntwo\nthree\n"), ("float", b""), ("calls", b""),
            ("trip", b""), ("sum", b"")]
THREADS = 8
TOTAL = 1000


def median_of(function):
    return statistics.median(function() for _ in range(ROUNDS))


def timed(function, *args):
    start = time.perf_counter()
    function(*args)
    return time.perf_counter() - start


def process(path, stdin):
    r = subprocess.run([RARIZAV, path], input=stdin, capture_output=True)
    return r.returncode, r.stdout, r.stderr


def machine(program, stdin, args=()):
    m = rarizav.Machine(program, args=list(args), stdin=stdin)
    return m.run(), m.stdout, m.stderr


def main():
    os.environ.setdefault("RARIZAV_HEADLESS", "1")
    folder = tempfile.mkdtemp()
    paths, expected = {}, {}
    for name, stdin in PROGRAMS:
        with open(os.path.join(SOURCE, "examples", name + ".qxs")) as f:
            obj, messages = rarizav.assemble(f.read(), name=name + ".qxs")
        assert not messages, messages
        paths[name] = os.path.join(folder, name + ".qxo")
        with open(paths[name], "wb") as f:
            f.write(obj)
        expected[name] = process(paths[name], stdin)
        assert machine(paths[name], stdin) == expected[name], name
    hello = paths["hello"]
    hello_bytes = open(hello, "rb").read()

    # One run of hello.
    calls = 200
    in_process = median_of(lambda: timed(lambda: [machine(hello, b"") for _ in range(calls)]) / calls)
    from_bytes = median_of(lambda: timed(lambda: [machine(hello_bytes, b"") for _ in range(calls)]) / calls)
    one_process = median_of(lambda: timed(lambda: [process(hello, b"") for _ in range(calls)]) / calls)
    print("hello, one run:")
    print("  Machine(path).run()   %8.1f us" % (in_process * 1e6))
    print("  Machine(bytes).run()  %8.1f us" % (from_bytes * 1e6))
    print("  rarizav process       %8.1f us   (%.0f times a machine's)" % (one_process * 1e6, one_process / in_process))

    # 1,000 small programs.
    work = [PROGRAMS[k % len(PROGRAMS)] for k in range(TOTAL)]

    def check(results):
        for (name, _), got in zip(work, results):
            assert got == expected[name], name

    def in_one_thread():
        check([machine(paths[name], stdin) for name, stdin in work])

    def on_threads():
        with concurrent.futures.ThreadPoolExecutor(THREADS) as pool:
            check(list(pool.map(lambda w: machine(paths[w[0]], w[1]), work)))

    def as_processes():
        check([process(paths[name], stdin) for name, stdin in work])

    def as_processes_at_once():
        with concurrent.futures.ThreadPoolExecutor(THREADS) as pool:
            check(list(pool.map(lambda w: process(paths[w[0]], w[1]), work)))

    print("%d small programs:" % TOTAL)
    figures = [
        ("machines, one after the other", in_one_thread),
        ("machines on %d threads" % THREADS, on_threads),
        ("processes, one after the other", as_processes),
        ("processes, %d at a time" % THREADS, as_processes_at_once),
    ]
    first = None
    for label, function in figures:
        seconds = median_of(lambda: timed(function))
        first = first or seconds
        print("  %-32s %7.3f s   (%.1f times the first)" % (label, seconds, seconds / first))


    # Long runs: the threads run at once.
    with open(os.path.join(HERE, "loop.qxs")) as f:
        loop, messages = rarizav.assemble(f.read(), name="loop.qxs")
    assert not messages, messages
    loop_args = ["20000000"]   # five instructions each: 100 million
    loop_expected = machine(loop, b"", loop_args)

    def long_runs(threads):
        with concurrent.futures.ThreadPoolExecutor(threads) as pool:
            runs = list(pool.map(lambda _: machine(loop, b"", loop_args), range(THREADS)))
            assert runs == [loop_expected] * THREADS

    print("%d runs of bench/loop.qxs:" % THREADS)
    one = median_of(lambda: timed(long_runs, 1))
    print("  one after the other              %7.3f s" % one)
    many = median_of(lambda: timed(long_runs, THREADS))
    print("  on %d threads                     %7.3f s   (%.1f times as fast)" % (THREADS, many, one / many))


if __name__ == "__main__":
    main()
