#!/usr/bin/python3
"""The layer check finds an include that goes up or sideways in each of its written forms."""

import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))
import check_layers  # noqa: E402


class CheckLayers(unittest.TestCase):
    def findings(self, files):
        with tempfile.TemporaryDirectory() as root:
            for name, text in files.items():
                path = Path(root, name)
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text(text)
            return [line.split(": ", 1)[1] for line in check_layers.broken_includes(root)]

    def test_forms_of_an_include(self):
        cases = [
            ("admin/X.cpp", '#include "app/Pellicon.h"', ["admin includes app/, which is not below it"]),
            ("admin/X.cpp", '#include <watch/DebugIos.h>', ["admin includes watch/, which is not below it"]),
            ("admin/X.cpp", '#include "../transfer/Gzip.h"', ["admin includes transfer/, which is not below it"]),
            ("admin/sub/X.cpp", '# include "../../app/Start.h"', ["admin includes app/, which is not below it"]),
            ("admin/sub/X.cpp", '#include "../Y.h"', []),
            ("admin/X.cpp", '#include "../connection/OrvoSettings.h"', []),
            ("admin/X.cpp", '#include <widgets/MessageBoxes.h>', []),
            ("admin/X.cpp", '#include "AclList.h"', []),
            ("admin/X.cpp", '#include <QWidget>', []),
        ]
        for path, include, expected in cases:
            with self.subTest(include=include):
                self.assertEqual(self.findings({path: include + "\n"}), expected)

    def test_the_command_line_uses_only_the_parts_without_widgets(self):
        cmake = ("pellicon_layer(pellicon_watch_base LINKS pellicon_core)\n"
                 "target_sources(pellicon_watch_base PRIVATE\n  IoSnapshot.cpp IoSnapshot.h\n)\n"
                 "pellicon_layer(pellicon_watch LINKS pellicon_watch_base pellicon_widgets)\n"
                 "target_sources(pellicon_watch PRIVATE\n  DebugIos.cpp DebugIos.h\n)\n")
        self.assertEqual(self.findings({"watch/CMakeLists.txt": cmake,
                                        "cli/X.cpp": '#include "watch/IoSnapshot.h"\n#include <watch/DebugIos.h>\n'
                                                     '#include "overview/FleetTableModel.h"\n',
                                        "overview/X.cpp": '#include "watch/IoSnapshot.h"\n',
                                        "simulator/X.cpp": '#include "watch/IoSnapshot.h"\n'}),
                         ["simulator includes watch/, which is not below it",
                          "overview includes watch/, which is not below it",
                          "cli includes watch/, which is not below it",
                          "cli includes overview/, which is not below it"])

    def test_the_library_includes_nothing_of_the_application(self):
        self.assertEqual(self.findings({"zentrio/src/a.cpp": '#include <connection/X.h>\n#include "zentrio/a.h"\n'}),
                         ["zentrio includes connection/, which is not below it"])


if __name__ == "__main__":
    unittest.main()
