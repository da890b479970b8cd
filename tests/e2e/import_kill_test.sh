#!/usr/bin/env bash
# perpcal-notes import killed (SIGKILL, injected by strace) at each of its
# writes, flushes, renames and cuts, for a first import and for an import of
# changed events, then run again: after every kill every chain is whole and
# holds the notes from before; after the second run check finds the files
# sound and each event is there exactly once, with its latest text.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=${PERPCAL_NOTES_BIN:?PERPCAL_NOTES_BIN must name the built perpcal-notes}
export ASAN_OPTIONS=detect_leaks=0
work=$(mktemp -d "${TMPDIR:-/tmp}/perpcal-import-kill-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
command -v strace > /dev/null || { echo "strace is not installed" >&2; exit 1; }

event() {  # UID START SUMMARY
  printf 'BEGIN:VEVENT\r\nUID:%s\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:%s\r\nSUMMARY:%s\r\nEND:VEVENT\r\n' "$1" "$2" "$3"
}
calendar() { printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\n'; "$@"; printf 'END:VCALENDAR\r\n'; }
first_events() {
  event a@kill 20240315T090000 "alpha"      # the seed's day: linked after it
  event b@kill 20240315T100000 "bravo"      # the same day again
  event c@kill 20240316 "charlie"           # a new day of a known year
  event d@kill 19990101T120000 "delta"      # a new year
}
changed_events() {
  event a@kill 20240315T091500 "alpha changed"
  event b@kill 20240315T100000 "bravo"
  event c@kill 20240316 "charlie changed"
  event d@kill 19990101T120000 "delta"
  event e@kill 20240317 "echo"
}
calendar first_events > "$work/first.ics"
calendar changed_events > "$work/changed.ics"

mkdir "$work/seed"
"$bin" --dir "$work/seed" add 2024-03-15 --time 08:00 "seed one" > /dev/null || fail "seed"
"$bin" --dir "$work/seed" add 2024-03-16 "seed two" > /dev/null || fail "seed"
mkdir "$work/seed-imported"
cp "$work/seed"/* "$work/seed-imported/"
"$bin" --dir "$work/seed-imported" import "$work/first.ics" > /dev/null || fail "seed import"

# once TEXT LIST: TEXT appears exactly once in LIST.
once() { [ "$(printf '%s\n' "$2" | grep -cxF "    $1")" = 1 ]; }

points=0
for run in "first seed first.ics" "changed seed-imported changed.ics"; do
  read -r name from input <<<"$run"
  for call in pwrite64 fsync renameat ftruncate; do
    for n in $(seq 1 40); do
      dir="$work/run-$name-$call-$n"
      cp -r "$work/$from" "$dir"
      status=0
      # In a group with its errors dropped, so that the shell's own "Killed"
      # stays out of the log.
      { strace -f -qq -o /dev/null -e trace=$call -e inject=$call:signal=KILL:when=$n \
          "$bin" --dir "$dir" import "$work/$input" > /dev/null 2>&1; } 2> /dev/null || status=$?
      [ "$status" = 137 ] || [ "$status" = 0 ] || fail "$name, $call $n: exit status $status"
      # A kill between a note and its pointer leaves that note unreached (check
      # says so) until the next run takes it away; every chain must be whole.
      python3 "$here/reliability_check_notes.py" "$dir" > /dev/null ||
        fail "$name, $call $n: the chains are not whole after the kill"
      list=$("$bin" --dir "$dir" list)
      for seed in "seed one" "seed two"; do
        once "$seed" "$list" || fail "$name, $call $n: '$seed' lost after the kill"
      done
      again=0
      "$bin" --dir "$dir" import "$work/$input" > /dev/null 2>&1 || again=$?
      [ "$again" = 0 ] || fail "$name, $call $n: the second run exits $again"
      "$bin" --dir "$dir" check > /dev/null || fail "$name, $call $n: check after the second run"
      list=$("$bin" --dir "$dir" list)
      if [ "$name" = first ]; then
        expected=("seed one" "seed two" alpha bravo charlie delta)
      else
        expected=("seed one" "seed two" "alpha changed" bravo "charlie changed" delta echo)
      fi
      for text in "${expected[@]}"; do
        once "$text" "$list" || fail "$name, $call $n: '$text' is not there exactly once"$'\n'"$list"
      done
      [ "$(printf '%s\n' "$list" | grep -c '^    ')" = "${#expected[@]}" ] ||
        fail "$name, $call $n: notes beyond the expected ones"$'\n'"$list"
      rm -rf "$dir"
      [ "$status" = 0 ] && break
      points=$((points + 1))
    done
  done
done
echo "kill points tried: $points"
[ "$failures" = 0 ]
