#!/usr/bin/env bash
# Run by scripts/test-package inside the fresh root, with the packages installed.
set -euo pipefail
cd /tmp

pellicon --help | grep -q "Usage: pellicon" || { echo "pellicon --help failed" >&2; exit 1; }
pellicon --open-source-licenses | grep -q "Qt" || { echo "pellicon --open-source-licenses failed" >&2; exit 1; }

Xvfb :7 -screen 0 1280x1024x24 -nolisten tcp >/tmp/xvfb.log 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 100); do xdpyinfo -display :7 >/dev/null 2>&1 && break; sleep 0.1; done

# Start to main window, here and (by the caller) in the build tree.
start=$(date +%s%N)
DISPLAY=:7 LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 pellicon -v -f /tmp/run.log &
program=$!
shown=""
for _ in $(seq 3000); do
  if xwininfo -display :7 -root -tree 2>/dev/null | grep -q '"Pellicon"'; then shown=$(date +%s%N); break; fi
  sleep 0.01
done
kill $program; wait $program 2>/dev/null || true
[ -n "$shown" ] || { echo "the main window did not appear" >&2; cat /tmp/run.log >&2; exit 1; }
echo "in-root: start to main window $(( (shown - start) / 1000000 )) ms"
grep -q "Catalogue for de_DE loaded from '/usr/share/pellicon/locale'" /tmp/run.log ||
  { echo "the German catalogue was not loaded" >&2; cat /tmp/run.log >&2; exit 1; }

rsc=/usr/share/pellicon/examples/lumexa/modules.rsc
head -c 4096 /dev/zero >/tmp/image
g++ -std=c++20 -o /tmp/hello_pc /pkgtest/zentrio_hello.cpp $(pkg-config --cflags --libs zentrio)
/tmp/hello_pc /tmp/image "$rsc"
cmake -S /pkgtest/cmake-project -B /tmp/cmake-project >/dev/null
cmake --build /tmp/cmake-project >/dev/null
/tmp/cmake-project/zentrio_hello /tmp/image "$rsc"
echo "in-root: passed"
