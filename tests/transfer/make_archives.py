#!/usr/bin/python3
"""Builds the archives of the transfer tests with Python's own zipfile and tarfile.

    make_archives.py KIND OUT
"""

import io
import os
import struct
import subprocess
import sys
import tarfile
import tempfile
import zipfile


def tar_add(t, name, data=b"", kind=tarfile.REGTYPE, link=""):
    info = tarfile.TarInfo(name)
    info.type = kind
    info.linkname = link
    info.size = len(data) if kind == tarfile.REGTYPE else 0
    info.mode = 0o755 if kind == tarfile.DIRTYPE else 0o644
    t.addfile(info, io.BytesIO(data) if kind == tarfile.REGTYPE else None)


def zip_symlink(z, name, target):
    info = zipfile.ZipInfo(name)
    info.create_system = 3
    info.external_attr = (0o120777 << 16)
    z.writestr(info, target)


def one_folder(out):
    # one top folder holding a and sub/b: uploads a and sub/b
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("prog/a", b"A")
        z.writestr("prog/sub/b", b"B")


def program_tar(out, mode):
    # a program folder beside config.rsc
    with tarfile.open(fileobj=out, mode=mode) if isinstance(out, io.BytesIO) else tarfile.open(out, mode) as t:
        tar_add(t, "prog", kind=tarfile.DIRTYPE)
        tar_add(t, "prog/program.py", b"print('hello')\n")
        tar_add(t, "prog/lib/helper.py", b"X = 1\n")
        tar_add(t, "config.rsc", b'{"Devices": ["from the archive"]}')


def flat_rsc(out):
    # several top-level files and a .rsc: everything is the program
    with zipfile.ZipFile(out, "w") as z:
        z.writestr("a.py", b"a")
        z.writestr("b.py", b"b")
        z.writestr("x.rsc", b"rsc")


def evil_zip(out):
    with zipfile.ZipFile(out, "w") as z:
        z.writestr("good.py", b"good")
        z.writestr("../evil", b"evil")
        z.writestr("/abs/x", b"abs")
        zip_symlink(z, "link", "/etc")
        z.writestr("link/through", b"through")


def evil_tar(out):
    with tarfile.open(out, "w") as t:
        tar_add(t, "good.py", b"good")
        tar_add(t, "a/../../evil", b"evil")
        tar_add(t, "hard", kind=tarfile.LNKTYPE, link="/etc/passwd")
        tar_add(t, "dev", kind=tarfile.CHRTYPE)
        tar_add(t, "fifo", kind=tarfile.FIFOTYPE)


def bomb_zip(out):
    # 100 MiB of zeros in about 100 KiB
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        with z.open("zeros", "w", force_zip64=True) as f:
            block = bytes(1 << 20)
            for _ in range(100):
                f.write(block)


def many_zip(out):
    with zipfile.ZipFile(out, "w") as z:
        for i in range(100000):
            z.writestr("f%d" % i, b"")


def long_names(out):
    with tarfile.open(out, "w", format=tarfile.PAX_FORMAT) as t:
        tar_add(t, "ok.py", b"ok")
        tar_add(t, "n" * 4096, b"long component")
        tar_add(t, "/".join(["d" * 200] * 20) + "/x", b"long path")


def bad_utf8(out):
    with tarfile.open(out, "w", format=tarfile.GNU_FORMAT, encoding="utf-8", errors="surrogateescape") as t:
        tar_add(t, "ok.py", b"ok")
        tar_add(t, b"bad\xff\xfe.py".decode("utf-8", "surrogateescape"), b"bad")


def truncated(out):
    # cut in the middle of a file's data: the headers before it still read
    buf = io.BytesIO()
    with tarfile.open(fileobj=buf, mode="w:gz") as t:
        tar_add(t, "prog/program.py", b"print('hello')\n")
        tar_add(t, "prog/data.bin", os.urandom(200000))
    data = buf.getvalue()
    with open(out, "wb") as f:
        f.write(data[: len(data) // 2])


def truncated_small(out):
    # a small TGZ cut before its first header is whole: the gzip stream breaks off
    buf = io.BytesIO()
    with tarfile.open(fileobj=buf, mode="w:gz") as t:
        tar_add(t, "prog/program.py", b"print('hello')\n" * 20)
    data = buf.getvalue()
    with open(out, "wb") as f:
        f.write(data[: len(data) * 2 // 3])


def gnu_tar(out, files, *options):
    # GNU tar over a folder of `files` (name: (apparent size, [(offset, data)])), holes
    # made with truncate: no disk is spent on them
    with tempfile.TemporaryDirectory() as src:
        for name, (size, pieces) in files.items():
            path = os.path.join(src, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.truncate(size)
                for offset, data in pieces:
                    f.seek(offset)
                    f.write(data)
        subprocess.run(["tar", *options, "-czf", out, "-C", src, "."], check=True)


def sparse_huge(out):
    # 4.5 GiB declared in a few hundred bytes
    gnu_tar(out, {"prog/huge.bin": (9 << 29, [(1 << 30, b"x")])}, "-S")


def sparse_many(out):
    # five entries each below the size of one file, together over the 1 GiB of an archive
    gnu_tar(out, {"prog/s%d.bin" % i: (250 << 20, [(0, b"x")]) for i in range(5)}, "-S")


def sparse_small(out):
    # a hole between two pieces of data and one at the end
    gnu_tar(out, {"prog/program.py": (0, [(0, b"print(1)\n")]),
                  "prog/sparse.bin": (3 << 20, [(0, b"head"), (2 << 20, b"middle")])}, "-S")


def dot_folder(out):
    # tar -czf x.tgz -C dir . names the archive's own folder "./"
    gnu_tar(out, {"prog/program.py": (0, [(0, b"print(1)\n")]), "config.rsc": (0, [(0, b"{}")])})


def lying_zip(out):
    # a deflated entry that declares 1000 bytes and unpacks to 1 MiB
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("liar.bin", bytes(1 << 20))
    data = bytearray(buf.getvalue())
    struct.pack_into("<I", data, 22, 1000)  # local header
    central = data.rindex(b"PK\x01\x02")
    struct.pack_into("<I", data, central + 24, 1000)
    with open(out, "wb") as f:
        f.write(data)


def utf8_names(out, fmt):
    # a name in UTF-8, in a pax header or as the GNU header's raw bytes
    with tarfile.open(out, "w:gz", format=fmt, encoding="utf-8") as t:
        tar_add(t, "prog/Müller.py", b"ok")


def utf8_zip(out):
    # zipfile marks a name beyond ASCII as UTF-8 with the flag of the header
    with zipfile.ZipFile(out, "w") as z:
        z.writestr("prog/Müller.py", b"ok")


def thirty_zip(out):
    # a program folder of thirty files
    with zipfile.ZipFile(out, "w") as z:
        for i in range(30):
            z.writestr("prog/f%02d.py" % i, b"x = %d\n" % i)


def empty_zip(out):
    with zipfile.ZipFile(out, "w"):
        pass


def plain(out):
    with open(out, "wb") as f:
        f.write(b"this is no archive at all\n" * 10)


KINDS = {
    "one_folder": one_folder,
    "tgz": lambda out: program_tar(out, "w:gz"),
    "tbz2": lambda out: program_tar(out, "w:bz2"),
    "txz": lambda out: program_tar(out, "w:xz"),
    "tar": lambda out: program_tar(out, "w"),
    "flat_rsc": flat_rsc,
    "evil_zip": evil_zip,
    "evil_tar": evil_tar,
    "bomb_zip": bomb_zip,
    "many_zip": many_zip,
    "long_names": long_names,
    "bad_utf8": bad_utf8,
    "truncated": truncated,
    "truncated_small": truncated_small,
    "sparse_huge": sparse_huge,
    "sparse_many": sparse_many,
    "sparse_small": sparse_small,
    "dot_folder": dot_folder,
    "lying_zip": lying_zip,
    "utf8_pax": lambda out: utf8_names(out, tarfile.PAX_FORMAT),
    "utf8_gnu": lambda out: utf8_names(out, tarfile.GNU_FORMAT),
    "utf8_zip": utf8_zip,
    "thirty_zip": thirty_zip,
    "empty_zip": empty_zip,
    "plain": plain,
}

if __name__ == "__main__":
    KINDS[sys.argv[1]](sys.argv[2])
