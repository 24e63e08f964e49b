"""What the module's tests share: the rarizav program they compare the
module with, the examples, and programs assembled in the test's folder."""
import os
import pathlib
import subprocess

import pytest

import rarizav

RARIZAV = os.environ.get("RARIZAV_PATH", "")
SOURCE_DIR = pathlib.Path(os.environ.get("SOURCE_DIR", pathlib.Path(__file__).parents[2]))
EXAMPLES = SOURCE_DIR / "examples"


def example_source(name):
    return (EXAMPLES / f"{name}.qxs").read_text()


class Programs:
    """Sources assembled in process into object files of a folder."""

    def __init__(self, folder):
        self.folder = folder

    def object(self, name, source):
        obj, messages = rarizav.assemble(source, name=f"{name}.qxs")
        assert messages == [], messages
        path = self.folder / f"{name}.qxo"
        path.write_bytes(obj)
        return str(path)

    def example(self, name):
        return self.object(name, example_source(name))


@pytest.fixture
def programs(tmp_path):
    return Programs(tmp_path)


def process(words, stdin=b"", cwd=None):
    """A rarizav process: (exit code, standard output, standard error)."""
    if not RARIZAV:
        pytest.skip("RARIZAV_PATH names no rarizav program")
    r = subprocess.run([RARIZAV, *words], input=stdin, capture_output=True, cwd=cwd, timeout=120)
    return r.returncode, r.stdout, r.stderr


def machine_run(program, args=(), stdin=b"", options=(), **keywords):
    """The same run through the module: (exit code, stdout, stderr)."""
    m = rarizav.Machine(program, args=list(args), stdin=stdin, options=list(options), **keywords)
    code = m.run()
    return code, m.stdout, m.stderr
