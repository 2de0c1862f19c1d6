#!/usr/bin/python3
"""Writes open-source-licenses/open-source-licenses.{txt,json}: the components shipped with
Pellicon and their licences. Run it after adding or updating a dependency:

    /usr/bin/python3 tools/make_oss_licenses.py

Long licence texts come from Debian's /usr/share/common-licenses; short ones are kept here.
"""

import json
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
COMMON = "/usr/share/common-licenses"

MIT = """Permission is hereby granted, free of charge, to any person obtaining a copy
of this software and associated documentation files (the "Software"), to deal
in the Software without restriction, including without limitation the rights
to use, copy, modify, merge, publish, distribute, sublicense, and/or sell
copies of the Software, and to permit persons to whom the Software is
furnished to do so, subject to the following conditions:

The above copyright notice and this permission notice shall be included in all
copies or substantial portions of the Software.

THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,
FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE
AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER
LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,
OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE
SOFTWARE."""

BSD3 = """Redistribution and use in source and binary forms, with or without
modification, are permitted provided that the following conditions are met:

1. Redistributions of source code must retain the above copyright notice, this
   list of conditions and the following disclaimer.
2. Redistributions in binary form must reproduce the above copyright notice,
   this list of conditions and the following disclaimer in the documentation
   and/or other materials provided with the distribution.
3. Neither the name of the copyright holder nor the names of its contributors
   may be used to endorse or promote products derived from this software
   without specific prior written permission.

THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND CONTRIBUTORS "AS IS" AND
ANY EXPRESS OR IMPLIED WARRANTIES, INCLUDING, BUT NOT LIMITED TO, THE IMPLIED
WARRANTIES OF MERCHANTABILITY AND FITNESS FOR A PARTICULAR PURPOSE ARE
DISCLAIMED. IN NO EVENT SHALL THE COPYRIGHT HOLDER OR CONTRIBUTORS BE LIABLE
FOR ANY DIRECT, INDIRECT, INCIDENTAL, SPECIAL, EXEMPLARY, OR CONSEQUENTIAL
DAMAGES (INCLUDING, BUT NOT LIMITED TO, PROCUREMENT OF SUBSTITUTE GOODS OR
SERVICES; LOSS OF USE, DATA, OR PROFITS; OR BUSINESS INTERRUPTION) HOWEVER
CAUSED AND ON ANY THEORY OF LIABILITY, WHETHER IN CONTRACT, STRICT LIABILITY,
OR TORT (INCLUDING NEGLIGENCE OR OTHERWISE) ARISING IN ANY WAY OUT OF THE USE
OF THIS SOFTWARE, EVEN IF ADVISED OF THE POSSIBILITY OF SUCH DAMAGE."""

BSD2 = """Redistribution and use in source and binary forms, with or without
modification, are permitted provided that the following conditions are met:

1. Redistributions of source code must retain the above copyright notice, this
   list of conditions and the following disclaimer.
2. Redistributions in binary form must reproduce the above copyright notice,
   this list of conditions and the following disclaimer in the documentation
   and/or other materials provided with the distribution.

THIS SOFTWARE IS PROVIDED BY THE AUTHOR(S) "AS IS" AND ANY EXPRESS OR IMPLIED
WARRANTIES, INCLUDING, BUT NOT LIMITED TO, THE IMPLIED WARRANTIES OF
MERCHANTABILITY AND FITNESS FOR A PARTICULAR PURPOSE ARE DISCLAIMED. IN NO
EVENT SHALL THE AUTHOR(S) BE LIABLE FOR ANY DIRECT, INDIRECT, INCIDENTAL,
SPECIAL, EXEMPLARY, OR CONSEQUENTIAL DAMAGES (INCLUDING, BUT NOT LIMITED TO,
PROCUREMENT OF SUBSTITUTE GOODS OR SERVICES; LOSS OF USE, DATA, OR PROFITS; OR
BUSINESS INTERRUPTION) HOWEVER CAUSED AND ON ANY THEORY OF LIABILITY, WHETHER
IN CONTRACT, STRICT LIABILITY, OR TORT (INCLUDING NEGLIGENCE OR OTHERWISE)
ARISING IN ANY WAY OUT OF THE USE OF THIS SOFTWARE, EVEN IF ADVISED OF THE
POSSIBILITY OF SUCH DAMAGE."""

CURL = """COPYRIGHT AND PERMISSION NOTICE

Copyright (c) 1996 - 2023, Daniel Stenberg, <daniel@haxx.se>, and many
contributors, see the THANKS file.

All rights reserved.

Permission to use, copy, modify, and distribute this software for any purpose
with or without fee is hereby granted, provided that the above copyright
notice and this permission notice appear in all copies.

THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,
FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT OF THIRD PARTY RIGHTS. IN
NO EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM,
DAMAGES OR OTHER LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR
OTHERWISE, ARISING FROM, OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE
OR OTHER DEALINGS IN THE SOFTWARE.

Except as contained in this notice, the name of a copyright holder shall not
be used in advertising or otherwise to promote the sale, use or other dealings
in this Software without prior written authorization of the copyright holder."""

ZLIB = """Copyright (C) 1995-2022 Jean-loup Gailly and Mark Adler

This software is provided 'as-is', without any express or implied
warranty.  In no event will the authors be held liable for any damages
arising from the use of this software.

Permission is granted to anyone to use this software for any purpose,
including commercial applications, and to alter it and redistribute it
freely, subject to the following restrictions:

1. The origin of this software must not be misrepresented; you must not
   claim that you wrote the original software. If you use this software
   in a product, an acknowledgment in the product documentation would be
   appreciated but is not required.
2. Altered source versions must be plainly marked as such, and must not be
   misrepresented as being the original software.
3. This notice may not be removed or altered from any source distribution."""


# Pellicon's own icons (tools/make_icons.py). They are part of the program and ship under its
# licence; set PELLICON_LICENSE to the program's licence identifier once it is declared.
PELLICON_LICENSE = "Pellicon's own licence"
ICONS_TEXT = """Copyright (c) 2026 The Pellicon developers

The icons of Pellicon (the program's mark, the controller, folder and file icons and the
action icons) were drawn for Pellicon by its developers; no third-party artwork was used.
They are part of Pellicon and are distributed under the same licence as Pellicon itself."""


def common(name):
    with open(os.path.join(COMMON, name), encoding="utf-8") as f:
        return f.read().rstrip()


COMPONENTS = [
    ("Qt", "5.15.8", "LGPL-3.0-only", "The Qt Company Ltd. and other contributors", "https://www.qt.io/",
     "Cross-platform application framework: widgets, networking, settings, translations.",
     common("LGPL-3") + "\n\n" + common("GPL-3")),
    ("libcurl", "7.88.1", "curl", "Daniel Stenberg and contributors", "https://curl.se/",
     "Client-side URL transfer library, used for XML-RPC over HTTP.", CURL),
    ("libssh", "0.10.6", "LGPL-2.1-or-later", "The libssh team", "https://www.libssh.org/",
     "SSH client library, used for the SSH tunnel and remote commands.", common("LGPL-2.1")),
    ("QtKeychain", "0.13.2", "BSD-3-Clause", "Frank Osterfeld, Ben Crowhurst and contributors",
     "https://github.com/frankosterfeld/qtkeychain", "Access to the system credential store.",
     "Copyright (C) 2011-2019 Frank Osterfeld <frank.osterfeld@gmail.com>\n\n" + BSD3),
    ("Avahi", "0.8", "LGPL-2.1-or-later", "Lennart Poettering, Trent Lloyd and contributors", "https://avahi.org/",
     "DNS-SD/mDNS service discovery.", common("LGPL-2.1")),
    ("libarchive", "3.6.2", "BSD-2-Clause", "Tim Kientzle and contributors", "https://www.libarchive.org/",
     "Reading and writing zip and tar archives.", "Copyright (c) 2003-2018 Tim Kientzle\n\n" + BSD2),
    ("zlib", "1.2.13", "Zlib", "Jean-loup Gailly and Mark Adler", "https://zlib.net/",
     "Compression library, used for gzip.", ZLIB),
    ("nlohmann/json", "3.11.2", "MIT", "Niels Lohmann", "https://github.com/nlohmann/json",
     "JSON for Modern C++, used by the Zentrio IO library.",
     "Copyright (c) 2013-2022 Niels Lohmann <https://nlohmann.me>\n\n" + MIT),
    ("inih", "55", "BSD-3-Clause", "Ben Hoyt", "https://github.com/benhoyt/inih",
     "Simple INI file parser.", "Copyright (c) 2009, Ben Hoyt\nAll rights reserved.\n\n" + BSD3),
    ("Pellicon icons", "0.12.0", PELLICON_LICENSE, "The Pellicon developers", "",
     "The program's icons: its mark, the controller, folder and file icons and the action icons.", ICONS_TEXT),
]


def main():
    entries = [dict(zip(("Name", "Version", "License", "Author", "URL", "Description", "LicenseText"), c))
               for c in COMPONENTS]
    out = os.path.join(ROOT, "open-source-licenses")
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "open-source-licenses.json"), "w", encoding="utf-8") as f:
        json.dump(entries, f, indent=2, ensure_ascii=False)
        f.write("\n")
    with open(os.path.join(out, "open-source-licenses.txt"), "w", encoding="utf-8") as f:
        f.write("Pellicon uses the following open-source components.\n")
        for e in entries:
            f.write("\n" + "=" * 78 + "\n")
            f.write("%s %s\nLicense: %s\nAuthor: %s\nURL: %s\n%s\n\n" % (
                e["Name"], e["Version"], e["License"], e["Author"], e["URL"], e["Description"]))
            f.write(e["LicenseText"] + "\n")


if __name__ == "__main__":
    main()
