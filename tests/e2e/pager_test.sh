#!/usr/bin/env bash
# The three-month pager as a real terminal shows it: the January-June page of
# 1991 with today (15 March) highlighted, a few cursor moves, the other half-year,
# the prompt for a key it does not act on, and leaving through the main menu.
. "$(dirname "$0")/lib.sh"

PROMPT='Enter one of the direction keys or ESC to quit'
PLAIN='15 7 -'   # white on light grey
CURSOR='0 6 -'   # black on cyan

expect_style() {  # row col expected-style what (1-based row and column)
  local got
  got=$(e2e_cell_style "$1" "$2")
  [ "$got" = "$3" ] || e2e_fail "$4: cell ($1,$2) is '$got', expected '$3'"
}

# Waits until the terminal cursor stands at the 0-based column,row.
expect_cursor() {  # col,row what
  e2e_eventually "$2: cursor at $1" \
    "[ \"\$(e2e_tmux display-message -p -t \"\$E2E_TARGET\" '#{cursor_x},#{cursor_y}')\" = '$1' ]"
}

expect_text() {  # row col text what
  local line
  line=$(printf '%-80s' "$(e2e_line "$1")")  # the capture drops trailing blanks
  [ "${line:$(($2 - 1)):${#3}}" = "$3" ] || e2e_fail "$4: line $1 is '$line'"
}

e2e_start '1991-03-15 10:00:00'
e2e_wait_for ' Enter requested year of calendar :'
e2e_type 1991      # four digits end the year field
e2e_type HI
e2e_keys Enter     # the quotation
e2e_keys Enter     # anything but Q goes on
e2e_wait_for 'To continue press a key'
e2e_keys Space     # past the banner's only page
e2e_wait_for ' JANUARY '

# The page: names, headers, the days, the year; today highlighted.
expect_text 2 13 ' JANUARY ' "January's name"
expect_text 2 37 ' FEBUARY ' "February's name"
expect_text 2 62 '  MARCH  ' "March's name"
expect_text 3 6 ' S  M  T  W  T  F  S' "weekday header"
expect_text 5 13 ' 1  2  3  4  5' "first week of January"
expect_text 12 37 '1 9 9 1' "the year"
expect_text 14 13 '  APRIL  ' "April's name"
expect_text 22 55 ' 30' "30 June alone in its week"
expect_cursor 70,6 "today"
expect_style 7 71 "1 $CURSOR" "15 March highlighted"
expect_style 7 72 "5 $CURSOR" "15 March highlighted"
expect_style 7 74 "1 $PLAIN" "16 March plain"
expect_style 12 37 "1 $PLAIN" "year digit"
[ "$(e2e_cell_style 5 27 | awk '{print $(NF - 1)}')" = 4 ] || e2e_fail "gap between months not blue"

# Right within the week, then past Saturday to 1 April; Up into January.
e2e_keys Right
expect_cursor 73,6 "Right to 16 March"
expect_style 7 71 "1 $PLAIN" "15 March back to plain"
expect_style 7 74 "1 $CURSOR" "16 March highlighted"
e2e_keys Right
expect_cursor 10,16 "Right past Saturday to 1 April"
expect_style 17 11 "1 $CURSOR" "1 April highlighted"
e2e_keys Up
expect_cursor 9,6 "Up from 1 April to 14 January"

# The other half-year and back to today.
e2e_keys NPage
e2e_wait_for '  JULY   '
expect_text 14 62 'DECEMBER ' "December's name"
expect_cursor 10,4 "PgDn to 1 July"
e2e_keys PPage
e2e_wait_for ' JANUARY '
expect_cursor 70,6 "PgUp back to today"

# A key the page does not act on asks for another; U redraws the page.
e2e_keys a
e2e_wait_for "$PROMPT"
expect_text 25 12 "$PROMPT" "the prompt from column 12"
expect_style 25 12 "E 15 1 -" "the prompt white on red"
e2e_keys u
e2e_wait_gone "$PROMPT"
expect_cursor 70,6 "redrawn on today"
expect_style 7 71 "1 $CURSOR" "15 March highlighted after the redraw"

# Any other answer leaves the pager: the main menu follows, and X ends the run.
e2e_keys a
e2e_wait_for "$PROMPT"
e2e_keys Escape
e2e_wait_for 'Exit Program immediately (X)'
e2e_keys x
status=$(e2e_wait_exit)
[ "$status" = 45 ] || e2e_fail "X in the main menu ended with status $status, expected 45"

e2e_pass
