#!/bin/sh
# Runs one scenario script through vantor-hub headless on a fresh device with the launch options
# of its first "# options:" line; passes when the script passes, every screenshot it names was
# written, and no screen text was left untranslated.
# Usage: run_scenario.sh PATH/TO/vantor-hub PATH/TO/scenario.txt
set -u
hub="$1"
script="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
options="$(sed -n '1s/^# *options: *//p' "$script")"

# shellcheck disable=SC2086 # the options are words
timeout 280 env -u DISPLAY "$hub" --headless --script "$script" --device "$work/device" \
  --screenshot-dir "$work/shots" $options >"$work/log.txt" 2>&1
status=$?
if [ "$status" -ne 0 ]; then
  echo "vantor-hub exited with status $status" >&2
  tail -40 "$work/log.txt" >&2
  exit 1
fi
for name in $(sed -n 's/^ *screenshot  *\([^ ]*\).*/\1/p' "$script"); do
  if [ ! -s "$work/shots/$name.png" ]; then
    echo "no screenshot $name.png" >&2
    exit 1
  fi
done
if grep -q 'Missing String' "$work/log.txt"; then
  echo 'untranslated screen texts:' >&2
  grep 'Missing String' "$work/log.txt" | sort -u >&2
  exit 1
fi
exit 0
