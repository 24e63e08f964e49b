"""The grading example of docs/python.md is real: the script shown there,
run on the submissions the page names, prints what the page shows."""
import os
import pathlib
import re
import subprocess
import sys

from conftest import SOURCE_DIR, example_source

PAGE = SOURCE_DIR / "docs" / "python.md"

SUBMISSIONS = {
    "reverse.qxs": example_source("reverse"),
    "forever.qxs": "        LOC     #100\nMain    JMP     Main\n",
    "typo.qxs": "        LOC     #100\nMain    SETT    $1,1\n        TRAP    0,Halt,0\n",
}


def blocks(text):
    return re.findall(r"^```[a-z]*\n(.*?)^```", text, re.S | re.M)


def test_the_grading_script_prints_what_the_page_shows(tmp_path):
    found = blocks(PAGE.read_text())
    script = next(b for b in found if b.startswith("# grade.py"))
    shown = next(b for b in found if b.startswith("$ python3 grade.py"))
    command, expected = shown.split("\n", 1)
    (tmp_path / "grade.py").write_text(script)
    for name, source in SUBMISSIONS.items():
        (tmp_path / name).write_text(source)
    words = command.split()[3:]   # after "$ python3 grade.py"
    assert sorted(words) == sorted(SUBMISSIONS)
    r = subprocess.run([sys.executable, "grade.py", *words], cwd=tmp_path, capture_output=True, text=True,
                       env=dict(os.environ), timeout=300)
    assert r.stderr == ""
    assert r.stdout == expected
