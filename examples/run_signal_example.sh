#!/bin/sh
# Runs an example control program on a fresh image, waits until it reports
# "running", ends it with SIGTERM and checks that it stopped cleanly.
#   run_signal_example.sh PROGRAM CONFIG IMAGE
set -u
program=$1 config=$2 image=$3
out="$image.out"
head -c 4096 /dev/zero > "$image" || exit 1
"$program" "$image" "$config" > "$out" 2>&1 &
pid=$!
tries=0
until grep -q '^running' "$out"; do
  tries=$((tries + 1))
  if [ $tries -gt 600 ] || ! kill -0 $pid 2>/dev/null; then
    echo "program did not start"; cat "$out"; kill -KILL $pid 2>/dev/null; exit 1
  fi
  sleep 0.05
done
kill -TERM $pid
wait $pid
rc=$?
cat "$out"
[ $rc -eq 0 ] || { echo "exit status $rc"; exit 1; }
grep -q '^stopped' "$out" || exit 1
