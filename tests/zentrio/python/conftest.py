"""Fixtures of the Python binding tests: image files, Lumexa files and the process-image server."""
import os
import shutil
import subprocess
import sys

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
LUMEXA = os.path.join(ROOT, "examples", "lumexa")


@pytest.fixture
def image(tmp_path):
    """A 4096-byte process image of zeros."""
    path = tmp_path / "procimg"
    path.write_bytes(bytes(4096))
    return str(path)


@pytest.fixture
def modules():
    """The example Lumexa file with every module class."""
    return os.path.join(LUMEXA, "modules.rsc")


def poke(path, offset, data):
    with open(path, "r+b") as f:
        f.seek(offset)
        f.write(data)


def peek(path, offset, count):
    with open(path, "rb") as f:
        f.seek(offset)
        return f.read(count)


@pytest.fixture
def procimg_server(tmp_path, modules):
    """The process-image server on a free port, serving a fresh image and the example Lumexa file."""
    served = tmp_path / "server-procimg"
    served.write_bytes(bytes(4096))
    lumexa = tmp_path / "server.rsc"
    shutil.copy(modules, lumexa)
    proc = subprocess.Popen(
        ["/usr/bin/python3", os.path.join(ROOT, "tools", "procimg_server.py"), "--port", "0",
         "--procimg", str(served), "--lumexa", str(lumexa)],
        stdout=subprocess.PIPE, text=True)
    line = proc.stdout.readline()
    assert line.startswith("listening on "), line
    port = int(line.split()[2])
    yield ("127.0.0.1", port), str(served)
    proc.kill()
    proc.wait()
