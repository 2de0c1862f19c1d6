#!/bin/sh
# Runs a command inside its own D-Bus session with an unlocked GNOME keyring, in throwaway
# HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR folders, so the user's real keyrings are never touched.
set -eu
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home" "$tmp/data" "$tmp/runtime"
chmod 700 "$tmp/runtime"
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_RUNTIME_DIR="$tmp/runtime" PELLICON_TEST_KEYRING=1
exec dbus-run-session -- sh -c 'eval "$(printf keyring-test-password | gnome-keyring-daemon --unlock --components=secrets)"; export GNOME_KEYRING_CONTROL; "$@"' sh "$@"
