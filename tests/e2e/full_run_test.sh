#!/usr/bin/env bash
# One typical run from start to end on a real terminal, today pinned to Tuesday
# 10 March 1992: the year and a quotation, the banner's two pages, the pager on
# today, Right and a first note (with the messages of the very first use), a key
# the pager does not act on, the main menu, P and the page of March, a note from
# there, the menu again and X. Afterwards both notes are in the note files.
. "$(dirname "$0")/lib.sh"

PAGER_PROMPT='Enter one of the direction keys or ESC to quit'
MONTH_PROMPT='Enter Function key or Space bar or ESC to continue'
KEYS_PROMPT='Enter a Function Key or Direction key or (cr) for Notes or Esc'
MENU_LAST='Exit Program immediately (X)'
CURSOR='0 6 l'   # black on cyan, blinking: the detail view's day mark
DAY='15 4 -'     # white on blue: an unmarked day

expect_cursor() {  # col,row (0-based) what
  e2e_eventually "$2: cursor at $1" \
    "[ \"\$(e2e_tmux display-message -p -t \"\$E2E_TARGET\" '#{cursor_x},#{cursor_y}')\" = '$1' ]"
}

expect_text() {  # row col text what (1-based row and column)
  local line
  line=$(printf '%-80s' "$(e2e_line "$1")")  # the capture drops trailing blanks
  [ "${line:$(($2 - 1)):${#3}}" = "$3" ] || e2e_fail "$4: line $1 is '$line'"
}

expect_style() {  # row col expected-style what (1-based row and column)
  local got
  got=$(e2e_cell_style "$1" "$2")
  [ "$got" = "$3" ] || e2e_fail "$4: cell ($1,$2) is '$got', expected '$3'"
}

# Fills the note window of a new day: the time, then one line of text and three
# empty lines. Full fields end by themselves; Enter keeps what a line holds.
write_note() {  # hhmm text
  e2e_wait_for 'TIME :'
  e2e_type "$1"
  e2e_type "$2"
  e2e_keys Enter Enter Enter Enter
  e2e_wait_gone 'TIME :'
}

e2e_start '1992-03-10 10:00:00'

# The start screen: four digits end the year field by themselves.
e2e_wait_for ' Enter requested year of calendar :'
e2e_type 1992
e2e_type 'Carpe diem!'
e2e_keys Enter   # the quotation
e2e_keys Enter   # not Q: go on

# The banner: eleven characters make two pages, the second holding the rest.
e2e_wait_for 'To continue press a key'
expect_text 16 4 'CCCCCCC   AAAAA   RRRRRR' 'first banner page'
e2e_keys Escape  # an early page's key does not stop the paging
e2e_wait_gone 'CCCCCCC'
expect_text 16 4 'EEEEEEE  M     M     !' 'second banner page'
expect_text 22 4 'EEEEEEE  M     M     !       ' 'second banner page, blank glyphs after the text'
e2e_keys Space

# The pager opens on today; Right moves to Wednesday the 11th.
e2e_wait_for ' JANUARY '
e2e_keys Right
e2e_keys Enter

# The very first note: neither file is there yet, and each message waits for a key.
e2e_wait_for 'Error has occurred while attempting open -- index.n$t --'
e2e_keys Enter
e2e_wait_for 'Error has occurred while attempting open -- notes.d$t --'
e2e_keys Enter
e2e_wait_for 'DATE : MAR 11,1992'
write_note 0930 'Dentist at half past nine'
e2e_wait_for ' JANUARY '

# A key the pager does not act on asks for another; the answer ends the pager.
e2e_keys a
e2e_wait_for "$PAGER_PROMPT"
e2e_keys Escape
e2e_wait_for "$MENU_LAST"

# P: one month per page. F3 picks March at the month prompt.
e2e_keys p
e2e_wait_for "$MONTH_PROMPT"
e2e_keys F3
e2e_wait_for "$KEYS_PROMPT"
expect_text 2 31 '   M A R C H' 'the month name'
expect_text 3 4 '1 9 9 2' 'the year at the left'
expect_text 3 69 '1 9 9 2' 'the year at the right'
expect_text 4 5 'sunday' 'the weekday names'
expect_text 6 10 ' 1' 'Sunday the 1st'

# Any key but Up and Down starts on Sunday of week 0; Right twice is Tuesday the 3rd.
e2e_keys Right
expect_cursor 10,5 'Sunday the 1st'
expect_style 6 11 "1 $CURSOR" '1st marked'
e2e_keys Right Right
expect_cursor 32,5 'Tuesday the 3rd'
expect_style 6 11 "1 $DAY" '1st unmarked'
expect_style 6 33 "3 $CURSOR" '3rd marked'
e2e_keys Enter
e2e_wait_for 'DATE : MAR  3,1992'
write_note 1415 'Call the plumber'

# The page is back and the cursor has moved on to Wednesday the 4th.
e2e_wait_for '   M A R C H'
expect_cursor 43,5 'moved on to the 4th'
expect_style 6 33 "3 $DAY" '3rd unmarked'
expect_style 6 44 "4 $CURSOR" '4th marked'

# Esc ends the day keys, Esc at the month prompt the pass; the menu follows.
e2e_keys Escape
e2e_wait_for "$MONTH_PROMPT"
e2e_keys Escape
e2e_wait_for "$MENU_LAST"
e2e_keys x
status=$(e2e_wait_exit)
[ "$status" = 45 ] || e2e_fail "X in the main menu ended with status $status, expected 45"

# Both notes are on disk, in the order they were written, with their days.
python3 - "$E2E_WORK" <<'EOF' || e2e_fail "the note files do not hold the two notes"
import os, sys
work = sys.argv[1]
index = open(os.path.join(work, "index.n$t"), "rb").read()
notes = open(os.path.join(work, "notes.d$t"), "rb").read()
assert len(index) == 2018, f"index.n$t is {len(index)} bytes"
assert int.from_bytes(index[0:2], "little", signed=True) == 1992, "index record not for 1992"
assert len(notes) == 2 * 179, f"notes.d$t is {len(notes)} bytes"
want = [("0930", "MAR 11,1992", "Dentist at half past nine"),
        ("1415", "MAR  3,1992", "Call the plumber")]
for i, (time, date, text) in enumerate(want):
    record = notes[179 * i:179 * (i + 1)]
    got = (record[0:4].decode("cp437"), record[4:15].decode("cp437"),
           record[19:59].rstrip(b"\0 ").decode("cp437"))
    assert got == (time, date, text), f"note {i}: {got}"
EOF

e2e_pass
