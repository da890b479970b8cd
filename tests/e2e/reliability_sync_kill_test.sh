#!/usr/bin/env bash
# perpcal-notes sync killed (SIGKILL, injected by strace) on entering each of
# its writes of a round with changes on both sides: note records and the state
# file (pwrite64), event files (write), each flush (fsync: the write done,
# nothing after it), each rename that puts a file or the state in place and
# each file removal. After every kill one more sync must bring both sides to
# what an unbroken sync gives: the same notes and the same events, none lost and
# none doubled, `check` sound, and a further sync with nothing left to do.
set -euo pipefail
export LC_ALL=C.UTF-8
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

NOTES_BIN=${PERPCAL_NOTES_BIN:?PERPCAL_NOTES_BIN must name the built perpcal-notes}
command -v strace >/dev/null || { echo "FAIL: strace is not installed" >&2; exit 1; }
WORK=$(mktemp -d "${TMPDIR:-/tmp}/perpcal-sync-kill.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The seed: five notes synced once into the vdir. Every case is laid out in
# the same folder, as the state knows the vdir by its path.
CASE=$WORK/case
mkdir -p "$CASE/notes" "$CASE/vdir"
seed_notes() { "$NOTES_BIN" --dir "$CASE/notes" "$@" >/dev/null; }
seed_notes add 1992-03-10 --time 09:30 Dentist
seed_notes add 1992-03-11 --time 12:30 Lunch with Anna
seed_notes add 1992-03-12 Call the bank
seed_notes add 1992-03-13 --time 18:00 Gym
seed_notes add 1992-03-14 --time 20:00 Book club
seed_notes sync "$CASE/vdir"
[ "$(ls "$CASE/vdir" | wc -l)" = 5 ] || fail "the seed sync made $(ls "$CASE/vdir")"
cp -a "$CASE" "$WORK/seed"

file_of() { grep -l "^SUMMARY:$2" "$1"/*.ics; }
# Lays a case out in $1 (notes and vdir) from the seed, and makes the round's
# changes: on this side a new note, a note rewritten in place (as the calendar
# does), a note emptied; on the other a new event, an event moved to another
# day, an event removed; and the book club changed on both sides.
set_up() {
  rm -rf "$1"
  cp -a "$WORK/seed" "$1"
  local tool=("$NOTES_BIN" --dir "$1/notes")
  "${tool[@]}" add 1992-03-20 New here >/dev/null
  "${tool[@]}" delete 1992-03-12 1 >/dev/null
  python3 - "$1/notes/notes.d\$t" <<'PY'
import sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
for old, new in ((b"Lunch with Anna", b"Lunch with Ben"), (b"Book club", b"Book club here")):
    for at in range(0, len(data), 179):
        if data[at + 19:at + 19 + len(old)] == old and data[at + 19 + len(old)] == 0:
            data[at + 19:at + 59] = new + bytes(40 - len(new))
open(path, "wb").write(bytes(data))
PY
  local vdir=$1/vdir
  printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Phone//EN\r\nBEGIN:VEVENT\r\nUID:phone-1\r\nDTSTAMP:19920301T000000Z\r\nDTSTART:19920321T100000\r\nSUMMARY:New there\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n' >"$vdir/phone-1.ics"
  local f
  f=$(file_of "$vdir" Dentist)
  sed -i 's/^DTSTART:19920310T093000/DTSTART:19920316T100000/; s/^SUMMARY:Dentist/SUMMARY:Dentist moved/' "$f"
  rm "$(file_of "$vdir" Gym)"
  f=$(file_of "$vdir" 'Book club')
  sed -i 's/^SUMMARY:Book club/SUMMARY:Book club there/' "$f"
}

# What both sides hold, in a form that does not depend on file names or offsets.
holdings() {
  "$NOTES_BIN" --dir "$1/notes" list
  echo "--- events"
  for f in "$1"/vdir/*.ics; do
    grep -h '^DTSTART\|^SUMMARY' "$f" | tr -d '\r' | tr '\n' ' '
    echo
  done | sort
}

sync_case() { "$NOTES_BIN" --dir "$1/notes" sync "$1/vdir" >"$1/out" 2>"$1/err"; }

# The reference: the same round, never killed.
set_up "$CASE"
status=0; sync_case "$CASE" || status=$?
[ "$status" = 1 ] && grep -q conflict "$CASE/err" || fail "the reference round: $(cat "$CASE/err")"
holdings "$CASE" >"$WORK/ref.held"
grep -q 'Book club here' "$WORK/ref.held" && grep -q 'Book club there' "$WORK/ref.held" ||
  fail "the reference lost a side of the conflict: $(cat "$WORK/ref.held")"

points=0
for call in pwrite64 write fsync renameat unlinkat; do
  for n in $(seq 1 80); do
    case_dir=$CASE
    set_up "$case_dir"
    status=0
    # In a subshell, so that the shell's own word on the kill goes nowhere.
    (strace -qq -o /dev/null -e trace="$call" -e inject="$call":signal=KILL:when="$n" \
      "$NOTES_BIN" --dir "$case_dir/notes" sync "$case_dir/vdir" >/dev/null 2>&1) 2>/dev/null ||
      status=$?
    # Not killed: every call of this kind was passed.
    [ "$status" = 137 ] || break
    points=$((points + 1))
    status=0; sync_case "$case_dir" || status=$?
    [ "$status" -le 1 ] || fail "$call $n: the sync after the kill exited $status: $(cat "$case_dir/err")"
    "$NOTES_BIN" --dir "$case_dir/notes" check >/dev/null ||
      fail "$call $n: check after the kill: $("$NOTES_BIN" --dir "$case_dir/notes" check)"
    holdings "$case_dir" >"$WORK/case.held"
    diff -u "$WORK/ref.held" "$WORK/case.held" >"$WORK/diff" ||
      fail "$call $n: both sides differ from an unbroken sync:
$(cat "$WORK/diff")"
    status=0; sync_case "$case_dir" || status=$?
    [ "$status" = 0 ] && grep -q ' 0 files and 0 notes written' "$case_dir/out" ||
      fail "$call $n: a third sync still had work: $(cat "$case_dir/out" "$case_dir/err")"
  done
done
[ "$points" -ge 20 ] || fail "only $points kill points were reached"
echo "PASS: reliability_sync_kill_test.sh ($points kill points)"
