"""Machines on several threads at once: each gives exactly what a separate
rarizav process gives, however their runs meet."""
import threading

import pytest

import rarizav
from conftest import machine_run, process

CASES = [
    # example, options, standard input
    ("reverse", [], b"first\nsecond\nthird\n"),
    ("reverse", [], b"a\nb\n"),
    ("float", [], b""),
    ("float", ["-t1000", "-s"], b""),
    ("tour", ["-t100", "-r", "-e"], b""),
    ("trip", [], b""),
    ("trip", ["-t3", "-P"], b""),
    ("tour", ["-i"], b"n\nn\ns\nrA#\nc\nq\n"),
]


def test_eight_machines_at_once_give_what_processes_give(programs, tmp_path):
    objects = [programs.example(example) for example, _, _ in CASES]
    expected = [process([*options, obj], stdin, cwd=tmp_path)
                for obj, (_, options, stdin) in zip(objects, CASES)]
    for _ in range(5):
        results = [None] * len(CASES)

        def run(k):
            _, options, stdin = CASES[k]
            results[k] = machine_run(objects[k], stdin=stdin, options=options)

        threads = [threading.Thread(target=run, args=(k,)) for k in range(len(CASES))]
        for t in threads:
            t.start()
        for t in threads:
            t.join(timeout=120)
        assert results == expected


def test_one_machine_runs_on_one_thread_at_a_time(programs):
    started = threading.Event()
    forever = programs.object("talk_forever", """        LOC     #100
Main    GETA    $255,word
        TRAP    0,Fputs,StdOut
loop    JMP     loop
word    BYTE    "started",10,0
""")
    m = rarizav.Machine(forever, stdout=lambda b: started.set())
    runner = threading.Thread(target=m.run)
    runner.start()
    assert started.wait(timeout=60)
    with pytest.raises(RuntimeError, match="already running"):
        m.run(limit=1)
    m.stop()
    runner.join(timeout=60)
    assert not runner.is_alive()
    assert m.last_stop.reason == "interrupted"
