"""Program and file transfer of the Kelmond emulator.

Mixed into the emulator's service (TransferService) and its steering interface
(TransferControl). Standard library only.

The program directory is the folder "program" in the emulator's state folder. Single files
travel gzip-compressed; whole programs as ZIP or gzip-compressed TAR archives.
"""

import gzip
import io
import os
import shutil
import tarfile
import xmlrpc.client
import zipfile

PROCESS_IMAGE_SIZE = 4096
DEFAULT_LUMEXA = b'{"App": {"name": "Lumexa", "version": "1.2.0"}, "Devices": []}\n'


class TransferService:
    """Service methods of the program dialog and the file manager; each runs under the emulator's lock."""

    TRANSFER_LEVELS = {
        "get_procimg": 2,
        "get_filelist": 2,
        "get_lumexarsc": 2,
        "plcdownload": 2,
        "plcupload": 3,
        "plcuploadclean": 3,
        "plcdownload_file": 3,
        "plcdeletefile": 3,
        "set_plcprogram": 3,
        "set_lumexarsc": 3,
    }

    def init_transfer(self, args):
        self.program_dir = os.path.join(self.state_dir, "program")
        os.makedirs(self.program_dir, exist_ok=True)
        self.lumexa_path = os.path.join(self.state_dir, "config.rsc")
        self.filelist_override = None  # a list answered by get_filelist instead of the folder
        self.served_files = {}  # name -> bytes plcdownload_file answers for any name
        self.refused_uploads = None  # None, "*" or a set of names plcupload answers false for
        self.clean_answer = True
        self.lumexa_answer = 0
        self.lumexa_reset = None  # the reset flag of the last set_lumexarsc
        self.download_override = None  # bytes plcdownload answers instead of an archive
        self.download_refused = False  # plcdownload answers a fault

    def _inside(self, name):
        """The path of a name in the program directory, or None when it leads outside."""
        root = os.path.realpath(self.program_dir)
        path = os.path.realpath(os.path.join(root, name))
        return path if path.startswith(root + os.sep) else None

    def get_filelist(self):
        """Files of the program directory, relative, with "/"."""
        if self.filelist_override is not None:
            return list(self.filelist_override)
        names = []
        for folder, dirs, files in os.walk(self.program_dir):
            dirs.sort()
            for name in sorted(files):
                names.append(os.path.relpath(os.path.join(folder, name), self.program_dir).replace(os.sep, "/"))
        return names

    def get_procimg(self):
        path = os.path.join(self.state_dir, "procimg")
        if not os.path.exists(path):
            with open(path, "wb") as f:
                f.write(bytes(i % 256 for i in range(PROCESS_IMAGE_SIZE)))
        with open(path, "rb") as f:
            return f.read()

    def get_lumexarsc(self):
        if not os.path.exists(self.lumexa_path):
            return DEFAULT_LUMEXA
        with open(self.lumexa_path, "rb") as f:
            return f.read()

    def set_lumexarsc(self, data, reset):
        self.lumexa_reset = bool(reset)
        if self.lumexa_answer >= 0:
            with open(self.lumexa_path, "wb") as f:
                f.write(bytes(data))
        return self.lumexa_answer

    def plcdownload(self, kind, lumexa):
        """The program directory as a ZIP ("zip") or a gzip-compressed TAR ("tar")."""
        if self.download_refused:
            raise xmlrpc.client.Fault(1, "Download refused")
        if self.download_override is not None:
            return self.download_override
        names = self.get_filelist() if self.filelist_override is None else []
        extra = [("config.rsc", self.get_lumexarsc())] if lumexa else []
        buf = io.BytesIO()
        if kind == "zip":
            with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
                for name in names:
                    z.write(os.path.join(self.program_dir, name), name)
                for name, data in extra:
                    z.writestr(name, data)
        elif kind == "tar":
            with tarfile.open(fileobj=buf, mode="w:gz") as t:
                for name in names:
                    t.add(os.path.join(self.program_dir, name), name)
                for name, data in extra:
                    info = tarfile.TarInfo(name)
                    info.size = len(data)
                    t.addfile(info, io.BytesIO(data))
        else:
            raise Exception("unknown archive format %r" % kind)
        return buf.getvalue()

    def plcupload(self, data, name):
        if self.refused_uploads == "*" or (self.refused_uploads and name in self.refused_uploads):
            return False
        path = self._inside(name)
        if path is None:
            return False
        content = gzip.decompress(bytes(data))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)
        return True

    def plcuploadclean(self):
        if not self.clean_answer:
            return False
        shutil.rmtree(self.program_dir, ignore_errors=True)
        os.makedirs(self.program_dir, exist_ok=True)
        return True

    def plcdownload_file(self, name):
        if name in self.served_files:
            return gzip.compress(self.served_files[name])
        path = self._inside(name)
        if path is None or not os.path.isfile(path):
            return b""
        with open(path, "rb") as f:
            return gzip.compress(f.read())

    def plcdeletefile(self, name):
        path = self._inside(name)
        if path is None or not os.path.isfile(path):
            return False
        os.remove(path)
        return True

    def set_plcprogram(self, name):
        self.config["plcprogram"] = name
        return True


class TransferControl:
    """Steering of the transfer methods, on the emulator's control path."""

    def set_filelist(self, names):
        """get_filelist answers these names (any text, "../x" included); "" : the real folder."""
        with self.k.lock:
            self.k.filelist_override = None if names == "" else list(names)
        return True

    def serve_file(self, name, data):
        """plcdownload_file answers `data` for `name`, whatever the name."""
        with self.k.lock:
            self.k.served_files[name] = bytes(data)
        return True

    def serve_download(self, data):
        """plcdownload answers `data` (a damaged or hostile archive); empty: the real folder again."""
        with self.k.lock:
            self.k.download_override = bytes(data) or None
        return True

    def refuse_download(self, refused):
        """plcdownload answers an XML-RPC fault while `refused`."""
        with self.k.lock:
            self.k.download_refused = bool(refused)
        return True

    def put_program_file(self, name, data):
        with self.k.lock:
            path = self.k._inside(name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(bytes(data))
        return True

    def refuse_uploads(self, names):
        """plcupload answers false for these names, for all with "*"; an empty list accepts again."""
        with self.k.lock:
            self.k.refused_uploads = "*" if names == "*" else (set(names) or None)
        return True

    def set_clean_answer(self, ok):
        with self.k.lock:
            self.k.clean_answer = bool(ok)
        return True

    def set_lumexa_answer(self, code):
        """set_lumexarsc answers this code (0 saved, negative refused, positive reset failed)."""
        with self.k.lock:
            self.k.lumexa_answer = int(code)
        return True

    def lumexa(self):
        """The stored Lumexa configuration and the reset flag of the last set_lumexarsc."""
        with self.k.lock:
            reset = self.k.lumexa_reset
            return [self.k.get_lumexarsc(), "" if reset is None else reset]
