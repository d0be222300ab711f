#!/usr/bin/env bash
# scripts/run.sh as a new user meets it, from a copy of the script alone: without a display it
# says so and builds and starts nothing; run as root it warns before anything else.
set -uo pipefail
script=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir "$tree/scripts"
cp "$script" "$tree/scripts/run.sh"
fail() { echo "$*" >&2; exit 1; }

env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= bash "$tree/scripts/run.sh" \
  >"$tree/out" 2>"$tree/err"
status=$?
[ "$status" -eq 1 ] || fail "without a display run.sh exited $status"
grep -q "no display" "$tree/err" || fail "without a display run.sh said: $(cat "$tree/err")"
[ ! -e "$tree/build" ] && [ ! -e "$tree/run" ] || fail "without a display run.sh built or started"
# The program's own check is the same: an X display whose socket is missing is none.
env -u WAYLAND_DISPLAY DISPLAY=:4077 QT_QPA_PLATFORM= bash "$tree/scripts/run.sh" \
  >/dev/null 2>"$tree/err"
grep -q "no display" "$tree/err" || fail "a missing X display was taken for one"

if [ "$(id -u)" -eq 0 ]; then
  # A display (Qt's offscreen platform): the warning comes first; the build of this empty copy
  # then fails, so nothing starts.
  QT_QPA_PLATFORM=offscreen bash "$tree/scripts/run.sh" >/dev/null 2>"$tree/err"
  head -n 1 "$tree/err" | grep -q "warning: running as root" ||
    fail "as root run.sh said first: $(head -n 1 "$tree/err")"
  [ ! -e "$tree/run" ] || fail "run.sh started something from an empty tree"
fi
echo "run.sh checks the display and the user first"
