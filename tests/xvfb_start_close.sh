#!/usr/bin/env bash
# Starts the real program on its own Xvfb display, finds its window by the
# exact title and closes it; the program must end cleanly with code 0.
#   xvfb_start_close.sh REGSIM CLOSER WORKDIR
set -euo pipefail
regsim="$1"
closer="$2"
workdir="$3"
title="Symulator układów regulacji (Qt)"

display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb=$!
app=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -f "$display_file"
}
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$display_file")"
unset QT_QPA_PLATFORM

cd "$workdir"
"$regsim" &
app=$!
"$closer" "$title" 20000
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app" 2>/dev/null; then
  echo "regsim did not end after its window was closed" >&2
  exit 1
fi
wait "$app"
rc=$?
app=""
echo "regsim ended with code $rc"
exit "$rc"
