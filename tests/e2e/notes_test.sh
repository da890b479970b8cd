#!/usr/bin/env bash
# A day's note kept between runs, on a real terminal with today pinned to
# Tuesday 10 March 1992: the first use reports both missing note files, a note
# is typed from the pager, the program ends; started again, the same day asks
# F3 or F4, and F4 shows the note as it was typed. Passing it unchanged leaves
# both files exactly as they were.
. "$(dirname "$0")/lib.sh"

DAY_PROMPT='Enter : F3 - Add Note, F4 - List notes for update'
NOTE_TEXT='Dentist at half past nine'

expect_text() {  # row col text what (1-based row and column)
  local line
  line=$(printf '%-80s' "$(e2e_line "$1")")  # the capture drops trailing blanks
  [ "${line:$(($2 - 1)):${#3}}" = "$3" ] || e2e_fail "$4: line $1 is '$line'"
}

# First run: no note files yet.
e2e_start '1992-03-10 10:00:00'
e2e_to_pager 1992 Notes
e2e_keys Enter
e2e_wait_for 'Error has occurred while attempting open -- index.n$t --'
expect_text 25 10 'Error has occurred while attempting open -- index.n$t --' 'first message'
e2e_keys Enter
e2e_wait_for 'Error has occurred while attempting open -- notes.d$t --'
expect_text 25 10 'Error has occurred while attempting open -- notes.d$t --' 'second message'
e2e_keys Enter
e2e_wait_for 'DATE : MAR 10,1992'
e2e_wait_gone 'Error has occurred'
e2e_type 0930                  # both time fields end by themselves
e2e_type "$NOTE_TEXT"
e2e_keys Enter Enter Enter Enter
e2e_wait_gone 'TIME :'
e2e_wait_for ' JANUARY '
e2e_leave_with_x

index=$E2E_WORK/index.n\$t
notes=$E2E_WORK/notes.d\$t
[ "$(stat -c %s "$index")" = 2018 ] || e2e_fail "index.n\$t is not one 2018-byte record"
[ "$(stat -c %s "$notes")" = 179 ] || e2e_fail "notes.d\$t is not one 179-byte note"
cp "$index" "$E2E_DIR/index.first"
cp "$notes" "$E2E_DIR/notes.first"

# Second run, same day: the note is found and shown.
rm -f "$E2E_DIR/status"
e2e_tmux kill-server >/dev/null 2>&1 || true
e2e_start '1992-03-10 10:00:00'
e2e_to_pager 1992 Notes
e2e_keys Enter
e2e_wait_for "$DAY_PROMPT"
expect_text 25 15 "$DAY_PROMPT" 'the F3/F4 prompt'
e2e_capture | grep -qF 'Error has occurred' && e2e_fail "the existing files were reported"
e2e_keys F4
e2e_wait_for 'DATE : MAR 10,1992'
e2e_keys Enter Enter           # the time, kept as it is
e2e_wait_for "$NOTE_TEXT"
expect_text 11 21 'TIME : 09:30' 'the stored time'
expect_text 15 21 "${NOTE_TEXT}_" 'the stored first line over the underline'
expect_text 16 21 '________________________________________' 'an empty second line'
e2e_keys Enter Enter Enter Enter
e2e_wait_gone 'TIME :'
e2e_wait_for ' JANUARY '
e2e_leave_with_x

cmp -s "$index" "$E2E_DIR/index.first" || e2e_fail "index.n\$t changed on passing the note"
cmp -s "$notes" "$E2E_DIR/notes.first" || e2e_fail "notes.d\$t changed on passing the note"

# The bytes of the note: time, date, no next note, the line and zeros behind it.
python3 - "$notes" "$index" "$NOTE_TEXT" <<'EOF' || e2e_fail "the note files do not hold the note"
import sys
notes = open(sys.argv[1], "rb").read()
index = open(sys.argv[2], "rb").read()
text = sys.argv[3].encode()
assert notes[0:15] == b"0930MAR 10,1992", notes[0:15]
assert notes[15:19] == b"\0\0\0\0", "next_note is not 0"
assert notes[19:59] == text + bytes(40 - len(text)), "line 1"
assert notes[59:179] == bytes(120), "lines 2 to 4 are not all 0"
assert index[0:2] == (1992).to_bytes(2, "little")
# 1 January 1992 is a Wednesday: the 10th is January's cell 12, in month 2 (March).
at = 2 + 4 * (42 * 2 + 12)
entries = [index[i:i + 4] for i in range(2, 2018, 4)]
assert index[at:at + 4] == b"\0\0\0\0", "March 10th's entry is not 0"
assert sum(e != b"\xff\xff\xff\xff" for e in entries) == 1, "other entries are not NO_NOTE"
EOF

e2e_pass
