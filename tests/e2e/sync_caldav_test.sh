#!/usr/bin/env bash
# Notes typed in the calendar reach a real CalDAV server (Radicale) through a
# vdir that perpcal-notes sync keeps and the real vdirsyncer carries, and what
# is changed, made and deleted on the server comes back, round after round:
# checked on the server by REPORT, in the calendar on the screen, with list, and
# with khal reading the same vdir. Then a change made on both sides, and a
# folder emptied under the sync.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/caldav_lib.sh"

NOTES_BIN=${PERPCAL_NOTES_BIN:?PERPCAL_NOTES_BIN must name the built perpcal-notes}
DAY_PROMPT='Enter : F3 - Add Note, F4 - List notes for update'
MARCH='19920301T000000Z 19920401T000000Z'

notes() { "$NOTES_BIN" --dir "$E2E_WORK" "$@"; }
sync_notes() {  # expected status
  local status=0
  notes sync "$CALDAV_VDIR" >"$E2E_DIR/sync.out" 2>"$E2E_DIR/sync.err" || status=$?
  [ "$status" = "$1" ] ||
    e2e_fail "sync exited $status, not $1: $(cat "$E2E_DIR/sync.out" "$E2E_DIR/sync.err")"
}
server() { caldav report $MARCH; }
summaries() { server | cut -f4 | sort | tr '\n' '|'; }
etag_of() { server | awk -F'\t' -v s="$1" '$4 == s { print $2 }'; }
href_of() { server | awk -F'\t' -v s="$1" '$4 == s { print $1 }'; }
vdir_sums() { (cd "$CALDAV_VDIR" && sha256sum -- *.ics); }

leave() {
  e2e_leave_with_x
  e2e_tmux kill-server >/dev/null 2>&1 || true
}
# Types a new note on the day under the cursor, which has none yet.
type_note() {  # HHMM text
  e2e_keys Enter
  e2e_wait_for 'DATE : MAR'
  e2e_type "$1"
  e2e_type "$2"
  e2e_keys Enter Enter Enter Enter
  e2e_wait_gone 'TIME :'
}

caldav_start
: >"$E2E_WORK/index.n\$t"   # the calendar's files exist, so it asks nothing first
: >"$E2E_WORK/notes.d\$t"

# Three notes typed in the calendar, on the 10th, 11th and 12th of March 1992.
e2e_start '1992-03-10 08:00:00'
e2e_to_pager 1992 Sync
type_note 0930 'Dentist at half past nine'
e2e_keys Right
type_note 1230 'Lunch with Anna'
e2e_keys Right
type_note 0900 'Call the bank'
leave

sync_notes 0
[ "$(ls "$CALDAV_VDIR" | wc -l)" = 3 ] || e2e_fail "the vdir holds $(ls "$CALDAV_VDIR")"
vds sync
[ "$(summaries)" = 'Call the bank|Dentist at half past nine|Lunch with Anna|' ] ||
  e2e_fail "the server holds: $(server)"
caldav report 19920310T000000Z 19920311T000000Z | grep -q 'Dentist at half past nine' ||
  e2e_fail "the 10th's event is not found by its day"

# On the phone: the dentist moves to ten and is renamed, a new event is made on
# the 13th, and the call to the bank is deleted.
dentist=$(href_of 'Dentist at half past nine')
caldav get "$dentist" | sed -e 's/^DTSTART:19920310T093000/DTSTART:19920310T100000/' \
  -e 's/^SUMMARY:Dentist at half past nine/SUMMARY:Dentist moved to ten/' >"$E2E_DIR/moved.ics"
grep -q 'SUMMARY:Dentist moved to ten' "$E2E_DIR/moved.ics" || e2e_fail "no event to change"
caldav put "$dentist" "$E2E_DIR/moved.ics" "$(etag_of 'Dentist at half past nine')"
printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Phone//EN\r\nBEGIN:VEVENT\r\nUID:phone-made-1\r\nDTSTAMP:19920301T120000Z\r\nDTSTART:19920313T170000\r\nDTEND:19920313T180000\r\nSUMMARY:Choir practice\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT10M\r\nDESCRIPTION:Choir\r\nEND:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n' >"$E2E_DIR/made.ics"
caldav put phone-made-1.ics "$E2E_DIR/made.ics"
caldav delete "$(href_of 'Call the bank')" "$(etag_of 'Call the bank')"

vds sync
sync_notes 0
notes list >"$E2E_DIR/list"
grep -q 'Dentist moved to ten' "$E2E_DIR/list" || e2e_fail "the change did not come back: $(cat "$E2E_DIR/list")"
grep -q '^1992-03-10 10:00$' "$E2E_DIR/list" || e2e_fail "the new time did not come back"
grep -q 'Choir practice' "$E2E_DIR/list" || e2e_fail "the new event did not come in"
grep -q 'Call the bank' "$E2E_DIR/list" && e2e_fail "the deleted event is still a note"

# The calendar shows both.
e2e_start '1992-03-10 08:00:00'
e2e_to_pager 1992 Sync
e2e_keys Enter
e2e_wait_for "$DAY_PROMPT"
e2e_keys F4
e2e_wait_for 'DATE : MAR 10,1992'
e2e_keys Enter Enter           # the time fields, kept as they are
e2e_wait_for 'Dentist moved to ten'
e2e_wait_for 'TIME : 10:00'
e2e_keys Enter Enter Enter Enter
e2e_wait_gone 'TIME :'
e2e_keys Right Right Right
e2e_keys Enter
e2e_wait_for "$DAY_PROMPT"
e2e_keys F4
e2e_wait_for 'DATE : MAR 13,1992'
e2e_keys Enter Enter
e2e_wait_for 'Choir practice'
e2e_wait_for 'TIME : 17:00'
e2e_keys Enter Enter Enter Enter
e2e_wait_gone 'TIME :'
leave

# One more round of both changes nothing anywhere.
before_server=$(server)
before_vdir=$(vdir_sums)
log_lines=$(wc -l <"$CALDAV_HOME/vds.log")
sync_notes 0
grep -q '0 files and 0 notes written' "$E2E_DIR/sync.out" || e2e_fail "a quiet round wrote: $(cat "$E2E_DIR/sync.out")"
vds sync
sync_notes 0
vds sync
[ "$(server)" = "$before_server" ] || e2e_fail "the server changed on a quiet round: $(server)"
[ "$(vdir_sums)" = "$before_vdir" ] || e2e_fail "the vdir changed on a quiet round"
tail -n +$((log_lines + 1)) "$CALDAV_HOME/vds.log" | grep -q 'Copying\|Deleting' &&
  e2e_fail "vdirsyncer moved items on a quiet round: $(tail -n +$((log_lines + 1)) "$CALDAV_HOME/vds.log")"

# khal reads the same events from the vdir.
khal_list 1992-03-01 31d >"$E2E_DIR/khal" 2>&1 || e2e_fail "khal failed: $(cat "$E2E_DIR/khal")"
for event in 'Dentist moved to ten' 'Lunch with Anna' 'Choir practice'; do
  grep -q "$event" "$E2E_DIR/khal" || e2e_fail "khal does not list '$event': $(cat "$E2E_DIR/khal")"
done

# A conflict: the lunch changed in the calendar and on the server between two
# syncs. Both texts survive on both sides.
lunch=$(href_of 'Lunch with Anna')
caldav get "$lunch" | sed 's/^SUMMARY:Lunch with Anna/SUMMARY:Lunch with Anna and Ben/' >"$E2E_DIR/lunch.ics"
caldav put "$lunch" "$E2E_DIR/lunch.ics" "$(etag_of 'Lunch with Anna')"
vds sync
e2e_start '1992-03-10 08:00:00'
e2e_to_pager 1992 Sync
e2e_keys Right Enter
e2e_wait_for "$DAY_PROMPT"
e2e_keys F4
e2e_wait_for 'DATE : MAR 11,1992'
e2e_keys Enter Enter
e2e_wait_for 'Lunch with Anna'
e2e_type 'Lunch moved to one'  # typed over the old text from its first cell
e2e_keys Enter Enter Enter Enter
e2e_wait_gone 'TIME :'
leave
sync_notes 1
grep -q 'conflict' "$E2E_DIR/sync.err" || e2e_fail "no conflict named: $(cat "$E2E_DIR/sync.err")"
vds sync
notes list >"$E2E_DIR/list"
grep -q 'Lunch moved to one' "$E2E_DIR/list" || e2e_fail "this side's text was lost"
grep -q 'Lunch with Anna and Ben' "$E2E_DIR/list" || e2e_fail "the server's text was lost"
summaries | grep -q 'Lunch moved to one' || e2e_fail "this side's text is not on the server"
summaries | grep -q 'Lunch with Anna and Ben' || e2e_fail "the server's text is gone from it"
sync_notes 0
notes check >/dev/null || e2e_fail "check after the conflict: $(notes check)"

# The safety stop: an emptied folder empties no note.
cp "$E2E_WORK/notes.d\$t" "$E2E_DIR/notes.before"
rm -f "$CALDAV_VDIR"/*.ics
sync_notes 1
grep -q -- '--force' "$E2E_DIR/sync.err" || e2e_fail "the stop did not say why: $(cat "$E2E_DIR/sync.err")"
cmp -s "$E2E_WORK/notes.d\$t" "$E2E_DIR/notes.before" || e2e_fail "an emptied folder changed the notes"

caldav_stop
e2e_pass
