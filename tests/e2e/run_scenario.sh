#!/usr/bin/env bash
# run_scenario.sh VANTOR_HUB SCENARIO: runs one bundled scenario headless on a fresh device with
# the launch options of its first "# options:" line; screenshots go to a folder of their own.
# With VANTOR_CONTACT_SHEETS=DIR, the scenario's contact sheet (every screenshot on one PNG) is
# kept as DIR/<scenario>.png.
set -u
app=$1; script=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/vantor-scenario-XXXXXX")
trap 'rm -rf "$work"' EXIT
opts=$(sed -n '1s/^# *options: *//p' "$script")
sheets=${VANTOR_CONTACT_SHEETS:-$work}
mkdir -p "$sheets"
sheet="$sheets/$(basename "$script" .txt).png"
# shellcheck disable=SC2086  # the options are words
env -u DISPLAY "$app" --headless --script "$script" --device "$work/device" \
  --screenshot-dir "$work/shots" --contact-sheet "$sheet" $opts >"$work/log" 2>&1
status=$?
tail -3 "$work/log"
[ $status -eq 0 ] || exit $status
! grep -q 'Missing String' "$work/log"
