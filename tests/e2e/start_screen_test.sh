#!/usr/bin/env bash
# The start screen as a real terminal shows it: glyphs, colours, the year field's
# message for a non-numeric key, leaving with Esc; and a start without a terminal.
. "$(dirname "$0")/lib.sh"

YEAR_PROMPT=' Enter requested year of calendar :'
NON_NUMERIC='I/O error  - non-numeric character data entered'
SHADE_ROW=$(printf '░%.0s' $(seq 80))

expect_style() {  # row col expected-style what
  local got
  got=$(e2e_cell_style "$1" "$2")
  [ "$got" = "$3" ] || e2e_fail "$4: cell ($1,$2) is '$got', expected '$3'"
}

e2e_start '1991-03-15 10:00:00'
e2e_wait_for "$YEAR_PROMPT"

# Glyphs: every cell is the light shade but the three prompts; the grid is at the
# top-left corner.
[ "$(e2e_line 1)" = "$SHADE_ROW" ] || e2e_fail "line 1 is not 80 shades"
[ "$(e2e_line 25)" = "$SHADE_ROW" ] || e2e_fail "line 25 is not 80 shades"
expect_start() {  # line expected-start
  local line
  line=$(e2e_line "$1")
  [ "${line:0:${#2}}" = "$2" ] || e2e_fail "line $1 is '$line', expected it to start '$2'"
}
expect_start 10 "░░░░░$YEAR_PROMPT░"
expect_start 11 "░░░░░ Enter quotation                  :░"
expect_start 12 "░░░░░ Enter Q if exit                  :░"

# Colours: the shade white (15) on blue (4); the prompts white on light grey (7);
# column 41 after a prompt keeps the shade's colours.
expect_style 1 1 '░ 15 4 -' "shade"
expect_style 25 80 '░ 15 4 -' "bottom-right shade"
expect_style 10 6 '  15 7 -' "year prompt"
expect_style 10 11 'r 15 7 -' "year prompt"
expect_style 12 40 ': 15 7 -' "exit prompt"
expect_style 10 41 '░ 15 4 -' "cell after the prompt"

# The cursor stands in the year field.
cursor=$(e2e_tmux display-message -p -t "$E2E_TARGET" '#{cursor_x},#{cursor_y}')
[ "$cursor" = "41,9" ] || e2e_fail "cursor at $cursor, expected the year field at 41,9"

# A letter in the year field: the message on the bottom line, white on red, from
# column 16; any key puts the bottom line back, and the field stays open.
e2e_type Q
e2e_wait_for "$NON_NUMERIC"
line25=$(e2e_line 25)
[ "${line25:15:${#NON_NUMERIC}}" = "$NON_NUMERIC" ] || e2e_fail "message not at column 16: '$line25'"
expect_style 25 16 'I 15 1 -' "message"
expect_style 25 1 '░ 15 4 -' "bottom line left of the message"
e2e_type x
e2e_wait_gone "$NON_NUMERIC"
[ "$(e2e_line 25)" = "$SHADE_ROW" ] || e2e_fail "bottom line not restored: '$(e2e_line 25)'"
expect_style 25 16 '░ 15 4 -' "restored bottom line"

# An escape sequence that arrives in two pieces is still one key: Up types 8 in a
# number field, where a stray Esc would have ended the program.
e2e_bytes 1b 5b
e2e_bytes 41
e2e_wait_for "$YEAR_PROMPT░8"

e2e_keys Escape
status=$(e2e_wait_exit)
[ "$status" = 0 ] || e2e_fail "Esc in the year field ended with status $status, expected 0"

# Without a terminal: one line on standard error, status 1, nothing else written.
check_refusal() {  # what status
  [ "$2" = 1 ] || e2e_fail "$1: status $2, expected 1"
  local lines
  lines=$(wc -l <"$E2E_DIR/err")
  [ "$lines" = 1 ] || e2e_fail "$1: $lines lines on standard error: $(cat "$E2E_DIR/err")"
  grep -q '^perpcal: .*terminal' "$E2E_DIR/err" || e2e_fail "$1: message '$(cat "$E2E_DIR/err")'"
  [ ! -s "$E2E_DIR/out" ] || e2e_fail "$1: something was written to standard output"
}

set +e
"$PERPCAL_BIN" </dev/null >"$E2E_DIR/out" 2>"$E2E_DIR/err"
status=$?
set -e
check_refusal "standard input not a terminal" "$status"

rm -f "$E2E_DIR/out" "$E2E_DIR/err"
e2e_tmux kill-server 2>/dev/null || true
e2e_start_command '1991-03-15 10:00:00' \
  '"$PERPCAL" >"$STATUS.out" 2>"$STATUS.err"; echo $? > "$STATUS"'
status=$(e2e_wait_exit)
mv "$E2E_DIR/status.out" "$E2E_DIR/out"
mv "$E2E_DIR/status.err" "$E2E_DIR/err"
check_refusal "standard output not a terminal" "$status"

e2e_pass
