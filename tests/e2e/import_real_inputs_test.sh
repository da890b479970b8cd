#!/usr/bin/env bash
# perpcal-notes import of what real calendars write: calcurse's export of a
# data directory filled by calcurse itself (no UIDs, a to-do, a repeat), and a
# khal vdir made with "khal new" (zoned times with their VTIMEZONE, an all-day
# event, a repeat), read in two local zones; then a directory mounted read-only
# under the import. Each time: the right notes, messages and exit status, a
# second run that adds nothing, and check finding the files sound.
set -uo pipefail
bin=${PERPCAL_NOTES_BIN:?PERPCAL_NOTES_BIN must name the built perpcal-notes}
work=$(mktemp -d "${TMPDIR:-/tmp}/perpcal-import-real-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
for tool in calcurse khal; do
  command -v $tool > /dev/null || { echo "$tool is not installed" >&2; exit 1; }
done

# import DIR INPUT STATUS: runs import, checks its exit status and that a second
# run adds nothing, and leaves the first run's messages in $work/err.
import_twice() {
  local dir=$1 input=$2 want=$3 status=0
  mkdir -p "$dir"
  "$bin" --dir "$dir" import "$input" > "$work/out" 2> "$work/err" || status=$?
  [ "$status" = "$want" ] || fail "$input: exit status $status, not $want: $(cat "$work/err")"
  local before
  before=$("$bin" --dir "$dir" list)
  "$bin" --dir "$dir" import "$input" > "$work/out2" 2> /dev/null
  grep -q " 0 added, 0 updated" "$work/out2" || fail "$input: a second run changed something: $(cat "$work/out2")"
  [ "$("$bin" --dir "$dir" list)" = "$before" ] || fail "$input: a second run changed the notes"
  "$bin" --dir "$dir" check > /dev/null || fail "$input: check after the import"
}
expect_list() {  # DIR EXPECTED
  local got
  got=$("$bin" --dir "$1" list)
  [ "$got" = "$2" ] || fail "$1: list is"$'\n'"$got"$'\n'"not"$'\n'"$2"
}
said() { grep -qF -- "$1" "$work/err" || fail "no message '$1' in: $(cat "$work/err")"; }

# calcurse: its own import fills its data directory, its export is the input.
mkdir -p "$work/calcurse"
cat > "$work/calcurse-in.ics" <<'ICS'
BEGIN:VCALENDAR
VERSION:2.0
BEGIN:VEVENT
DTSTART:20240315T093000
DTEND:20240315T103000
SUMMARY:Dentist
DESCRIPTION:bring the card
END:VEVENT
BEGIN:VEVENT
DTSTART;VALUE=DATE:20240316
SUMMARY:Holiday
END:VEVENT
BEGIN:VEVENT
DTSTART:20240318T080000
DTEND:20240318T083000
RRULE:FREQ=WEEKLY;COUNT=4
SUMMARY:Standup
END:VEVENT
BEGIN:VTODO
SUMMARY:Buy milk
END:VTODO
END:VCALENDAR
ICS
HOME=$work calcurse -q -D "$work/calcurse" -i "$work/calcurse-in.ics" > /dev/null ||
  fail "calcurse could not import its input"
HOME=$work calcurse -D "$work/calcurse" -xical > "$work/calcurse.ics" || fail "calcurse -x ical"
import_twice "$work/from-calcurse" "$work/calcurse.ics" 1
said '"Standup"'; said "it repeats; imported once"; said "1 VTODO component(s) are not events"
expect_list "$work/from-calcurse" "2024-03-15 09:30
    Dentist
    bring the card

2024-03-16
    Holiday

2024-03-18 08:00
    Standup"

# khal: events made with khal new in a vdir, in Berlin time.
mkdir -p "$work/vdir"
cat > "$work/khal.conf" <<EOF2
[calendars]
[[home]]
path = $work/vdir
type = calendar
[default]
default_calendar = home
[locale]
timeformat = %H:%M
dateformat = %Y-%m-%d
longdateformat = %Y-%m-%d
datetimeformat = %Y-%m-%d %H:%M
longdatetimeformat = %Y-%m-%d %H:%M
default_timezone = Europe/Berlin
local_timezone = Europe/Berlin
EOF2
khal_new() { HOME=$work XDG_DATA_HOME=$work/xdg khal -c "$work/khal.conf" new "$@" > /dev/null || fail "khal new $*"; }
khal_new 2024-03-15 09:30 10:30 "Dentist" :: "bring the card; and the form"
khal_new 2024-07-01 23:30 1h "Late call"
khal_new 2024-03-16 "Whole day, with comma"
khal_new -r weekly 2024-03-18 08:00 1h "Standup"
cat "$work"/vdir/*.ics > "$work/khal.ics"
for zone in Europe/Berlin UTC; do
  TZ=$zone import_twice "$work/from-khal-${zone%%/*}" "$work/khal.ics" 1
  said "it repeats; imported once"
done
expect_list "$work/from-khal-Europe" "2024-03-15 09:30
    Dentist
    bring the card; and the form

2024-03-16
    Whole day, with comma

2024-03-18 08:00
    Standup

2024-07-01 23:30
    Late call"
# In UTC the zoned times move back (one hour in winter, two in summer), the
# all-day event stays on its day.
expect_list "$work/from-khal-UTC" "2024-03-15 08:30
    Dentist
    bring the card; and the form

2024-03-16
    Whole day, with comma

2024-03-18 07:00
    Standup

2024-07-01 21:30
    Late call"

# A read-only directory, with note files and without: a message, exit 1, the
# files as they were. A private mount namespace makes the directory read-only.
if unshare -m true 2> /dev/null; then
  mkdir -p "$work/ro-notes" "$work/ro-empty"
  "$bin" --dir "$work/ro-notes" add 2024-03-01 "Kept" > /dev/null
  sums=$(cd "$work/ro-notes" && md5sum -- *)
  for dir in ro-notes ro-empty; do
    status=0
    unshare -m sh -c 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && exec "$2" --dir "$1" import "$3"' \
      sh "$work/$dir" "$bin" "$work/khal.ics" > /dev/null 2> "$work/err" || status=$?
    [ "$status" = 1 ] || fail "$dir read-only: exit status $status"
    said "Read-only file system"
  done
  [ "$(cd "$work/ro-notes" && md5sum -- *)" = "$sums" ] || fail "the read-only directory's files changed"
  [ -z "$(ls -A "$work/ro-empty")" ] || fail "files appeared in the empty read-only directory"
else
  echo "no mount namespace here: the read-only directory is not tried" >&2
fi

[ "$failures" = 0 ] && echo "PASS: $(basename "$0")"
