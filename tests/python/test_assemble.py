"""rarizav.assemble: in this process, writing no file, the object file and
the messages that qxoas gives for the same source."""
import os
import pathlib
import subprocess

import pytest

import rarizav
from conftest import example_source

QXOAS = os.environ.get("QXOAS_PATH", "")


def qxoas(folder, name, source, *flags):
    """qxoas on the source written to folder/name: (object bytes, stderr)."""
    if not QXOAS:
        pytest.skip("QXOAS_PATH names no qxoas program")
    path = folder / name
    path.write_text(source)
    out = folder / "out.qxo"
    r = subprocess.run([QXOAS, *flags, "-o", str(out), str(path)], capture_output=True, text=True, cwd=folder)
    obj = out.read_bytes() if r.returncode == 0 else b""
    return obj, r.stderr, int(path.stat().st_mtime), str(path)


@pytest.mark.parametrize("example", ["hello", "tour", "life", "float", "calls"])
def test_the_object_file_is_qxoass(tmp_path, example):
    source = example_source(example)
    expected, errors, stamp, name = qxoas(tmp_path, f"{example}.qxs", source)
    assert errors == ""
    assert rarizav.assemble(source, name=name, time_stamp=stamp) == (expected, [])
    without_symbols, _, stamp, name = qxoas(tmp_path, f"{example}.qxs", source, "-n", "-r")
    got = rarizav.assemble(source, name=name, time_stamp=stamp, symbol_table=False, resolve_forward=True)
    assert got == (without_symbols, [])


def test_errors_are_qxoass_messages(tmp_path):
    source = "        LOC #100\nMain    SETL $1,\n        FOO  $2\n        JMP nowhere\n"
    _, errors, _, name = qxoas(tmp_path, "wrong.qxs", source)
    obj, messages = rarizav.assemble(source, name=name)
    assert obj == b""
    assert len(messages) >= 2
    assert "".join(m + "\n" for m in messages) == errors


def test_include_reads_from_a_dict_or_a_function(tmp_path):
    main = '        INCLUDE "greeting.qxs"\n        LOC #100\nMain    GETA $255,greeting\n        TRAP 0,Fputs,StdOut\n        TRAP 0,Halt,0\n'
    greeting = '        LOC #200\ngreeting BYTE "hi",10,0\n'
    obj, messages = rarizav.assemble(main, include={"greeting.qxs": greeting})
    assert messages == []
    m = rarizav.Machine(obj)
    assert (m.run(), m.stdout) == (0, b"hi\n")
    asked = []
    assert rarizav.assemble(main, include=lambda name: asked.append(name) or greeting) == (obj, [])
    assert asked == ["greeting.qxs"]
    obj, messages = rarizav.assemble(main, include={})
    assert obj == b"" and "greeting.qxs" in messages[0]
    obj, messages = rarizav.assemble(main)
    assert obj == b"" and messages


def test_an_exception_in_the_include_function_is_raised():
    def broken(name):
        raise LookupError(name)

    with pytest.raises(LookupError, match="x.qxs"):
        rarizav.assemble('        INCLUDE "x.qxs"\n', include=broken)
