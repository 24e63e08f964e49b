"""rarizav.Machine: runs that give what a rarizav process gives, each way a
run stops, bad input as stops with the command line's messages, registers,
memory, and the outputs and input given as functions."""
import pytest

import rarizav
from conftest import example_source, machine_run, process

COUNT = """        LOC     #100
Main    SETL    $1,10
loop    SUB     $1,$1,1
        PBP     $1,loop
        TRAP    0,Halt,0
"""

FOREVER = """        LOC     #100
Main    JMP     Main
"""

TALK_FOREVER = """        LOC     #100
Main    GETA    $255,word
        TRAP    0,Fputs,StdOut
loop    JMP     loop
word    BYTE    "started",10,0
"""

HUNGRY = """        LOC     #100
Main    SETH    $1,#2000
loop    STO     $1,$1,0
        INCML   $1,1
        JMP     loop
"""

PRIVILEGED = """        LOC     #100
Main    SETH    $1,#2000
        GO      $0,$1,0
"""

DRAWING = """        LOC     #100
Main    SETH    $1,#5000
        SETML   $2,#8001
        INCL    $2,#00FF
        STT     $2,$1,0
        TRAP    0,Halt,0
"""

RUNS = [
    # example, options, arguments, standard input
    ("hello", [], [], b""),
    ("reverse", [], [], b"one\ntwo\nthree"),
    ("float", ["-t20", "-s"], [], b""),
    ("tour", ["-t100", "-r", "-e", "-P"], [], b""),
    ("trip", [], [], b""),
    ("tour", ["-i"], [], b"n\nn\ns\nrA#\nc\nq\n"),
    ("hello", ["-x"], [], b""),
]


@pytest.mark.parametrize("example,options,args,stdin", RUNS)
def test_a_run_gives_what_a_process_gives(programs, tmp_path, example, options, args, stdin):
    program = programs.example(example)
    expected = process([*options, program, *args], stdin, cwd=tmp_path)
    assert machine_run(program, args, stdin, options) == expected


def test_the_object_file_from_bytes_and_its_arguments(programs):
    source = """        LOC     #100
Main    LDOU    $2,$1,8         ; argv[1]
        SET     $255,$2
        TRAP    0,Fputs,StdOut
        TRAP    0,Halt,0
"""
    obj, messages = rarizav.assemble(source)
    assert messages == []
    m = rarizav.Machine(obj, args=["first", "second"], name="echo")
    assert m.run() == 0
    assert m.stdout == b"first"
    assert m.memory(0x4000000000000028, 5) == b"echo\0"   # argument 0 after three pointers and the end
    assert m.register("$0") == 3


def test_options_as_values_are_their_words(programs, tmp_path):
    program = programs.example("float")
    expected = process(["-t5", "-s", "-L2", program], cwd=tmp_path)
    assert machine_run(program, trace_count=5, statistics=True, profile_listing=2) == expected


def test_steps_limits_and_the_end(programs):
    m = rarizav.Machine(programs.object("count", COUNT))
    assert m.last_stop.reason == "ready"
    s = m.step()                       # the inserted UNSAVE
    assert (s.reason, s.instructions) == ("limit", 1)
    assert (m.register("rL"), m.register("$0"), m.next_address) == (2, 1, 0x100)
    s = m.run(limit=3)                 # SETL, SUB, PBP
    assert (s.reason, s.instructions, m.register("$1"), m.register("rU")) == ("limit", 3, 9, 3)
    s = m.run(limit=1000)
    assert (s.reason, s.instructions, s.address) == ("halted", 19, 0x10C)
    assert m.step().reason == "halted"
    assert m.exit_code is None
    assert m.run() == 0
    assert m.exit_code == 0
    assert m.run(limit=5).reason == "ended"


def test_each_stop_has_its_reason(programs):
    count = programs.object("count", COUNT)
    m = rarizav.Machine(count)
    m.set_breakpoint(0x108)
    s = m.run(limit=100)
    assert (s.reason, s.address, m.register("$1")) == ("breakpoint", 0x108, 9)
    m.clear_breakpoint(0x108)
    m.set_register("rI", 3)
    s = m.run(limit=100)
    assert (s.reason, s.instructions, m.register("rI")) == ("interval", 3, 0)

    refused = programs.object("privileged", PRIVILEGED)
    m = rarizav.Machine(refused)
    s = m.run(limit=100)
    assert (s.reason, s.message, s.address) == ("refused", "privileged instruction!", 0x2000000000000000)
    assert (m.run(), m.stdout, m.stderr) == process([refused])


def test_bad_input_is_a_stop_with_the_command_lines_message(programs, tmp_path):
    hello = programs.example("hello")
    (tmp_path / "bad.qxo").write_bytes(b"\x98\x09\x01\x01garbage")
    cases = [
        ([str(tmp_path / "missing")], 253, "Can't open the object file "),
        ([str(tmp_path / "bad.qxo")], 252, "Bad object file! (Try running ZOVided.)\n"),
        (["-c300", hello], 254, "Panic: The number of local registers must be a power of 2!\n"),
        (["-x", hello], 255, "rarizav: unknown option '-x'\n"),
        ([], 255, "Usage: rarizav <options> progfile command-line-args...\n"),
    ]
    for words, code, message in cases:
        m = rarizav.Machine(words[-1] if words else "", options=words[:-1] if words else [])
        stop = m.last_stop
        assert (stop.reason, stop.exit_code) == ("failed", code), words
        assert stop.message.startswith(message), stop.message
        assert m.stderr == stop.message.encode()
        assert (m.run(), m.stdout, m.stderr) == process(words, cwd=tmp_path)
        assert m.run(limit=10).instructions == 0        # never run on
        assert m.register("rU") == 0                    # looked into all the same

    nothing = rarizav.Machine(b"")
    assert (nothing.last_stop.reason, nothing.run()) == ("failed", 252)


def test_memory_exhausted_inside_a_run_is_a_panic(programs):
    hungry = programs.object("hungry", HUNGRY)
    m = rarizav.Machine(hungry, memory_limit=1 << 20)
    s = m.run(limit=10**8)
    assert (s.reason, s.exit_code, s.message) == ("failed", 254, "Panic: Can't allocate any more memory!\n")
    turns = (m.register("$1") - 0x2000000000000000) >> 16
    assert turns > 100
    assert m.register("rU") == 1 + 3 * turns
    assert m.next_address == 0x108
    assert m.run() == 254
    with pytest.raises(ValueError, match="over"):
        m.set_memory(0x100, b"x")


def test_an_exhausted_limit_and_a_stop_from_another_thread(programs):
    import threading

    m = rarizav.Machine(programs.object("forever", FOREVER))
    s = m.run(limit=12345)
    assert (s.reason, s.instructions) == ("limit", 12345)

    # The program says it has started, then runs for ever. This thread
    # waits for that word, then stops the run: it can only do so if the
    # run let go of the interpreter's lock (else it never gets the word,
    # and the test hangs until its time-out).
    started = threading.Event()
    m = rarizav.Machine(programs.object("talk_forever", TALK_FOREVER), stdout=lambda b: started.set())
    result = []
    runner = threading.Thread(target=lambda: result.append(m.run()))
    runner.start()
    assert started.wait(timeout=60)
    m.stop()
    runner.join(timeout=60)
    assert not runner.is_alive()
    assert result == [None]
    assert m.last_stop.reason == "interrupted"
    assert m.last_stop.instructions > 0
    assert m.run(limit=10).reason == "limit"


def test_registers_by_the_debuggers_names(programs):
    m = rarizav.Machine(programs.object("count", COUNT))
    m.run(limit=3)
    assert m.register("$1") == 9
    assert m.register("g[255]") == m.register("$255") == m.register("g255")
    assert m.register("rG") == m.register("g[19]") == 255
    m.set_register("$1", 100)
    assert m.register("l[1]") == 100
    m.set_register("rC", 7)
    assert m.register("rC") == 7
    with pytest.raises(ValueError, match="illegal"):
        m.set_register("rN", 1)
    with pytest.raises(ValueError, match="marginal"):
        m.set_register("$9", 1)
    for bad in ["", "$256", "rQQ", "g[1", "x"]:
        with pytest.raises(KeyError):
            m.register(bad)


def test_memory_and_the_frame_buffer(programs):
    m = rarizav.Machine(programs.object("drawing", DRAWING))
    assert m.frame_buffer() == bytes(9600)
    assert m.run(limit=100).reason == "halted"
    assert m.frame_buffer() == b"\x80\x01\x00\xff" + bytes(9596)
    m.set_memory(0x2000000000000003, b"\x01\x02\x03\x04\x05")
    assert m.memory(0x2000000000000000, 10) == b"\0\0\0\x01\x02\x03\x04\x05\0\0"
    with pytest.raises(ValueError, match="privileged"):
        m.set_memory(0x8000000000000000, b"x")


def test_outputs_and_input_as_functions(programs, tmp_path):
    trip = programs.example("trip")
    out, err = [], []
    m = rarizav.Machine(trip, options=["-t3"], stdout=out.append, stderr=err.append)
    code = m.run()
    assert (code, b"".join(out), b"".join(err)) == process(["-t3", trip])
    assert m.stdout == b""

    reverse = programs.example("reverse")
    text = b"first\nsecond\nlast"
    feed = iter(text[k:k + 1] for k in range(len(text)))
    assert machine_run(reverse, stdin=lambda room: next(feed, b"")) == process([reverse], text)


def whole_without(text, part):
    return text.replace(part, b"", 1)


def test_the_trace_apart_from_the_programs_output(programs):
    hello = programs.example("hello")
    m = rarizav.Machine(hello, options=["-t10", "-s"], trace=True)
    assert m.run() == 0
    assert m.stdout == b"Hello, world!\n"
    assert m.trace == whole_without(process(["-t10", "-s", hello])[1], b"Hello, world!\n")
    lines = []
    m = rarizav.Machine(hello, options=["-t10"], trace=lines.append)
    m.run()
    assert all(line.endswith(b"\n") for line in lines)
    assert b"".join(lines) == whole_without(process(["-t10", hello])[1], b"Hello, world!\n")


def test_an_exception_in_a_function_stops_the_run_and_is_raised(programs):
    forever = programs.object("forever", FOREVER)

    def fail(line):
        raise RuntimeError("the trace is not wanted")

    m = rarizav.Machine(forever, trace_count=10, trace=fail)
    with pytest.raises(RuntimeError, match="not wanted"):
        m.run()
    assert m.last_stop.reason == "interrupted"


def test_a_fresh_load_gives_the_same_run_again(programs):
    tour = programs.example("tour")
    first = machine_run(tour, options=["-t50", "-s"])
    second = machine_run(tour, options=["-t50", "-s"])
    assert first == second
    assert first[0] == 0 and first[1]
