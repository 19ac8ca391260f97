#!/bin/sh
# A first start on a fresh device reaches the landing screen with every screen text translated.
# Usage: headless_first_start.sh PATH/TO/vantor-hub
set -u
hub="$1"
device="$(mktemp -d)"
log="$device/stderr.txt"
trap 'rm -rf "$device"' EXIT

# The app stops by itself after --seconds; the outer bound only guards against a hang.
timeout 90 "$hub" --headless --seconds 8 --device "$device/phone" 2>"$log" >/dev/null
status=$?
if [ "$status" -ne 0 ]; then
  echo "vantor-hub exited with status $status" >&2
  cat "$log" >&2
  exit 1
fi
if ! grep -q 'FA: screen_name = "Landing"' "$log"; then
  echo 'the landing screen was never reported' >&2
  cat "$log" >&2
  exit 1
fi
if grep -q 'Missing String' "$log"; then
  echo 'untranslated screen texts:' >&2
  grep 'Missing String' "$log" >&2
  exit 1
fi
exit 0
