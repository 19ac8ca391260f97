#!/bin/sh
# Runs one bundled scenario headless on a fresh device with the launch options of its first
# "# options:" line; fails when the script fails or a localisation string is missing.
# Usage: run_scenario.sh PATH/TO/vantor-hub PATH/TO/scenario.txt
set -u
hub="$1"
script="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
options=$(sed -n '1s/^# *options: *//p' "$script")
# shellcheck disable=SC2086 # the options line is a list of words
timeout 280 env -u DISPLAY "$hub" --headless --script "$script" --device "$work/dev" \
  --screenshot-dir "$work/shots" $options >"$work/log" 2>&1
status=$?
if [ "$status" -ne 0 ]; then
  echo "scenario $(basename "$script") failed with status $status" >&2
  grep -v '^\[debug\]' "$work/log" | tail -20 >&2
  exit 1
fi
if grep -q 'Missing String' "$work/log"; then
  grep 'Missing String' "$work/log" | sort -u >&2
  exit 1
fi
ls "$work/shots"
