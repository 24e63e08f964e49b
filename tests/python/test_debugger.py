"""The debugger driven from a script: commands as typed at rarizav -i's
prompt, compared with the bytes of a rarizav -i process given the same
lines, and the steps of n, o and f as calls of their own."""
import threading

import pytest

import rarizav
from conftest import process

# A loop that never ends: #100 SETL, #104 ADD, #108 JMP.
FOREVER = """        LOC     #100
Main    SETL    $1,0
loop    ADD     $1,$1,1
        JMP     loop
"""


def session(program, lines, options=(), limit=None):
    """The lines given one by one to Machine.command, each run gone on
    with until it stops short of its limit no more; then q, as the end of
    a process's input gives it. The machine, with its run over."""
    m = rarizav.Machine(program, options=["-i", *options])
    s = None
    for line in lines:
        s = m.command(line, limit)
        while s.reason == "limit":
            s = {"o": m.step_over, "f": m.finish}.get(line[:1], lambda limit: m.run(limit=limit))(limit)
        if s.reason in ("ended", "failed"):
            break
    if m.exit_code is None:
        assert m.command("q").reason == "ended"
    return m


@pytest.mark.parametrize("lines, options", [
    (["bx :fact", "c", "c", "B", "$0!", "b :fact", "c", "s", "c"], []),
    (["n", "", "o", "o", "bx :print", "c", "f", "rJ#", "n", "n"], ["-s"]),
    (["z", "n now", "M#2000000000000000=", "H", "f", "f", "c"], []),
])
def test_a_session_gives_the_bytes_of_rarizav_i(programs, lines, options):
    calls = programs.example("calls")
    code, out, err = process(["-i", *options, calls], stdin="".join(line + "\n" for line in lines).encode())
    for limit in (None, 1, 4):
        m = session(calls, lines, options, limit)
        assert (m.exit_code, m.stdout, m.stderr) == (code, out, err), f"with the limit {limit}"


def test_a_budgeted_c_goes_on_where_it_stopped(programs):
    calls = programs.example("calls")
    m = rarizav.Machine(calls)
    assert m.command("bx :print").reason == "prompt"
    s = m.command("c", limit=10)
    assert (s.reason, s.instructions) == ("limit", 10)
    performed = s.instructions
    while s.reason == "limit":
        s = m.run(limit=10)
        performed += s.instructions
    assert s.reason == "breakpoint"
    # print's first instruction: #13c, after the 15 tetras of Main and fact.
    assert s.address == m.next_address - 4 == 0x13C
    whole = rarizav.Machine(calls)
    whole.command("bx :print")
    assert whole.command("c").instructions == performed
    assert m.register("$0") == whole.register("$0") == 3628800


def test_a_bad_command_is_answered_and_nothing_runs(programs):
    m = rarizav.Machine(programs.example("calls"))
    for line in ("?what", "?abcdefghijk"):
        s = m.command(line)
        assert (s.reason, s.instructions) == ("prompt", 0)
    # A longer command is shown by its first nine characters.
    assert m.stdout == (b"qoxu> Eh? Sorry, I don't understand `?what'. (Type h for help)\n"
                        b"qoxu> Eh? Sorry, I don't understand `?abcdefgh...'. (Type h for help)\n")


def test_steps_over_a_call_and_out_of_a_subroutine(programs):
    # calls.qxs: #100 SETL, #104 PUSHJ fact, #108 SET, #10c PUSHJ print,
    # #110 TRAP Halt; its lines 15 to 19.
    m = rarizav.Machine(programs.example("calls"))
    assert m.traced_step().reason == "stepped"   # the inserted UNSAVE
    assert m.traced_step().address == 0x100
    s = m.step_over()
    assert (s.reason, m.next_address, m.register("$0")) == ("stepped", 0x108, 3628800)
    assert m.source_of(0x108) == (0, 17)
    assert m.source_of(0x4000) is None
    assert m.address_of_line(19) == 0x110
    m.traced_step()
    m.traced_step()   # into print
    s = m.finish(limit=3)
    assert s.reason == "limit"
    s = m.finish()
    assert (s.reason, m.next_address) == ("stepped", 0x110)
    assert b"3628800\n" in m.stdout
    assert not m.halted
    assert m.traced_step().reason == "halted"
    assert m.halted
    s = m.traced_step()
    assert (s.reason, m.exit_code) == ("ended", 0)


def test_interactive_and_a_stop_from_another_thread(programs):
    m = rarizav.Machine(programs.object("forever", FOREVER))
    assert m.interactive is False
    m.interactive = True
    assert m.interactive is True
    m.interactive = False
    # A stop asked for before the command is spent with it: ask until the
    # run has stopped.
    done = threading.Event()

    def stopper():
        while not done.wait(0.05):
            m.stop()

    thread = threading.Thread(target=stopper)
    thread.start()
    try:
        s = m.command("c")   # runs without the interpreter's lock, until stopped
    finally:
        done.set()
        thread.join()
    assert s.reason == "interrupted"
    assert s.instructions > 0
    assert m.command("q").reason == "ended"
    with pytest.raises(ValueError):
        m.interactive = True


def test_step_back_takes_back_what_steps_and_runs_did(programs):
    """<n without the prompt: the count and the answer of the debugger's <n,
    and the registers as they were."""
    m = rarizav.Machine(programs.object("forever", FOREVER), options=["-i"])
    m.traced_step()        # the inserted UNSAVE
    m.run(limit=7)         # SETL, then ADD and JMP three times: $1 = 3
    assert m.register("$1") == 3
    assert m.step_back(4) == (4, "Stepped back 4 instructions; now at location #0000000000000104.\n")
    assert m.register("$1") == 1
    assert m.step_back(10) == (
        4, "Stepped back 4 instructions; now at location #0000000000000100.\n"
           "No older instruction to step back over.\n")
