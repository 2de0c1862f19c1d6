#!/usr/bin/env bash
# Run by scripts/test-package inside the fresh root, with the packages installed.
set -euo pipefail
cd /tmp

# Into files first: grep -q stops reading at the first match, and the program's next write
# would then fail the pipe.
pellicon --help >/tmp/help.txt && grep -q "Usage: pellicon" /tmp/help.txt || { echo "pellicon --help failed" >&2; exit 1; }
pellicon --open-source-licenses >/tmp/licences.txt && grep -q "Qt" /tmp/licences.txt ||
  { echo "pellicon --open-source-licenses failed" >&2; exit 1; }

echo "in-root: start to main window $(bash /pkgtest/start-time.sh pellicon /usr/share/pellicon/locale) ms (median of 5)"

rsc=/usr/share/pellicon/examples/lumexa/modules.rsc
head -c 4096 /dev/zero >/tmp/image
g++ -std=c++20 -o /tmp/hello_pc /pkgtest/zentrio_hello.cpp $(pkg-config --cflags --libs zentrio)
/tmp/hello_pc /tmp/image "$rsc"
cmake -S /pkgtest/cmake-project -B /tmp/cmake-project >/dev/null
cmake --build /tmp/cmake-project >/dev/null
/tmp/cmake-project/zentrio_hello /tmp/image "$rsc"
python3 -c 'import zentrio, sys; sys.exit(0 if zentrio.Zentrio.__doc__ else 1)' || { echo "import zentrio failed" >&2; exit 1; }
echo "in-root: passed"
