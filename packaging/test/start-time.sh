#!/usr/bin/env bash
# Prints the median time from start to the main window, in ms, of the program given (default:
# `pellicon` on the PATH) over five starts on a private Xvfb display, in German; the program's
# log must say that the German catalogue was loaded (from the folder given as second argument,
# when one is). Used by scripts/test-package for the installed program and for the build tree's.
set -euo pipefail
program=${1:-pellicon}
catalogue_dir=${2:-}
display=${PELLICON_TEST_DISPLAY:-:7}
work=$(mktemp -d)
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done

times=()
for run in 1 2 3 4 5; do
  export XDG_CONFIG_HOME="$work/config$run"  # every start as the first
  start=$(date +%s%N)
  DISPLAY=$display LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 "$program" -v -f "$work/run.log" >>"$work/stderr.log" 2>&1 &
  pid=$!
  shown=""
  for _ in $(seq 3000); do
    if xwininfo -display "$display" -root -tree 2>/dev/null | grep -q '"Pellicon"'; then shown=$(date +%s%N); break; fi
    kill -0 $pid 2>/dev/null || break  # it ended without a window
    sleep 0.01
  done
  [ -n "$shown" ] || { kill $pid 2>/dev/null || true; echo "the main window did not appear" >&2; cat "$work/stderr.log" "$work/run.log" >&2; exit 1; }
  if ! kill $pid 2>/dev/null; then
    status=0
    wait $pid 2>/dev/null || status=$?
    echo "the program ended by itself after its main window appeared (exit status $status)" >&2
    cat "$work/stderr.log" "$work/run.log" >&2
    exit 1
  fi
  wait $pid 2>/dev/null || true
  grep -q "Catalogue for de_DE loaded from '${catalogue_dir}" "$work/run.log" ||
    { echo "the German catalogue was not loaded" >&2; cat "$work/run.log" >&2; exit 1; }
  rm -f "$work/run.log"
  times+=($(( (shown - start) / 1000000 )))
done
printf '%s\n' "${times[@]}" | sort -n | sed -n 3p
