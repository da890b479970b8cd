#!/usr/bin/env bash
# perpcal-notes add against a running calendar in tmux: while the calendar has
# a note screen open (it holds the lock on index.n$t), add waits its stated
# time, says "notes are in use", exits 1 and changes nothing; once the calendar
# is back on the pager, add succeeds, and the calendar's next Enter on that
# day shows the new note.
. "$(dirname "$0")/lib.sh"

tool=${PERPCAL_NOTES_BIN:?PERPCAL_NOTES_BIN must name the built perpcal-notes}

"$tool" --dir "$E2E_WORK" add 1992-03-10 --time 09:30 "Typed before" > /dev/null ||
  e2e_fail "the first note could not be added"

e2e_start '1992-03-10 10:00:00'
e2e_wait_for ' Enter requested year of calendar :'
e2e_type 1992
e2e_type 'Lock'
e2e_keys Enter Enter
e2e_wait_for 'To continue press a key'
e2e_keys Space
e2e_wait_for ' JANUARY '

# The note screen of today is open: its prompt waits for F3 or F4.
e2e_keys Enter
e2e_wait_for 'F3 - Add Note, F4 - List notes for update'
cp "$E2E_WORK/index.n\$t" "$E2E_DIR/index.before"
cp "$E2E_WORK/notes.d\$t" "$E2E_DIR/notes.before"
started=$(e2e_now_ms)
status=0
"$tool" --dir "$E2E_WORK" add 1992-03-10 "From the shell" > "$E2E_DIR/out" 2> "$E2E_DIR/err" || status=$?
waited=$(($(e2e_now_ms) - started))
[ "$status" = 1 ] || e2e_fail "add beside an open note screen exited $status, not 1"
grep -q "notes are in use" "$E2E_DIR/err" || e2e_fail "no 'notes are in use': $(cat "$E2E_DIR/err")"
[ "$waited" -ge 2900 ] || e2e_fail "add gave up after $waited ms, before its 3-second wait"
[ "$waited" -lt 10000 ] || e2e_fail "add waited $waited ms"
cmp -s "$E2E_WORK/index.n\$t" "$E2E_DIR/index.before" || e2e_fail "index.n\$t changed"
cmp -s "$E2E_WORK/notes.d\$t" "$E2E_DIR/notes.before" || e2e_fail "notes.d\$t changed"

# Through the day's note and back to the pager: the lock is gone with the screen.
e2e_keys F4
e2e_wait_for 'TIME :'
e2e_keys Enter Enter Enter Enter Enter Enter
e2e_wait_gone 'TIME :'
e2e_wait_for ' JANUARY '
"$tool" --dir "$E2E_WORK" add 1992-03-10 "From the shell" > /dev/null 2> "$E2E_DIR/err" ||
  e2e_fail "add beside the pager failed: $(cat "$E2E_DIR/err")"

# The calendar finds the new note as the day's second.
e2e_keys Enter
e2e_wait_for 'F3 - Add Note, F4 - List notes for update'
e2e_keys F4
e2e_wait_for 'TIME :'
e2e_keys Enter Enter           # a note's lines show once its time is passed
e2e_wait_for 'Typed before'
e2e_keys Enter Enter Enter Enter Enter Enter
e2e_wait_for 'From the shell'
e2e_keys Enter Enter Enter Enter
e2e_wait_gone 'TIME :'
e2e_keys Escape
e2e_wait_for 'Exit Program immediately (X)'
e2e_keys x
e2e_wait_exit > /dev/null
e2e_pass
