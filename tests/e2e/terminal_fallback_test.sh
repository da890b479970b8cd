#!/usr/bin/env bash
# The start screen on lesser terminals, as tmux shows it: with 8 colours the
# bright foregrounds are bold; without colour the light backgrounds are reversed;
# in a locale that is not UTF-8 the shade is the terminal's line-drawing
# checkerboard; a terminal whose strings carry padding shows none of it. In
# each, the year field still takes keys and Esc ends with 0.
. "$(dirname "$0")/lib.sh"

YEAR_PROMPT=' Enter requested year of calendar :'
NON_NUMERIC='I/O error  - non-numeric character data entered'

expect_style() {  # row col expected-style what
  local got
  got=$(e2e_cell_style "$1" "$2")
  [ "$got" = "$3" ] || e2e_fail "$4: cell ($1,$2) is '$got', expected '$3'"
}

start_with() {  # environment for the program, e.g. TERM=xterm
  e2e_tmux kill-server 2>/dev/null || true
  e2e_start_command '1991-03-15 10:00:00' "env $1 \"\$PERPCAL\"; echo \$? > \"\$STATUS\""
  e2e_wait_for "$YEAR_PROMPT"
}

end_with_esc() {  # what
  e2e_keys Escape
  local status
  status=$(e2e_wait_exit)
  [ "$status" = 0 ] || e2e_fail "$1: Esc ended with status $status, expected 0"
  rm -f "$E2E_DIR/status"
}

# 8 colours: white (15) is light grey in bold; the backgrounds are unchanged.
start_with TERM=xterm
expect_style 1 1 '░ 7 4 b' "8 colours: shade"
expect_style 10 6 '  7 7 b' "8 colours: year prompt"
e2e_type q
e2e_wait_for "$NON_NUMERIC"
expect_style 25 16 'I 7 1 b' "8 colours: message"
e2e_type x  # any key takes the message away
e2e_wait_gone "$NON_NUMERIC"
end_with_esc "8 colours"

# No colour: the prompts on light grey are reversed, the shade on blue is not;
# bright foregrounds are bold.
start_with TERM=xterm-mono
expect_style 1 1 '░ - - b' "no colour: shade"
expect_style 10 6 '  - - br' "no colour: year prompt"
expect_style 10 41 '░ - - b' "no colour: cell after the prompt"
end_with_esc "no colour"

# The C locale: the shade comes from the line-drawing set (tmux shows its
# checkerboard as 'a' inside a shift-out run), the prompts stay plain text.
start_with 'LANG=C LC_ALL=C'
[ "$(e2e_line 1)" = "$(printf 'a%.0s' $(seq 80))" ] || e2e_fail "C locale: line 1 is '$(e2e_line 1)'"
e2e_capture_sgr | sed -n 1p | grep -q $'\x0e' || e2e_fail "C locale: the shade is not line drawing"
line=$(e2e_line 10)
[ "${line:0:41}" = "aaaaa${YEAR_PROMPT}a" ] || e2e_fail "C locale: line 10 is '$line'"
e2e_type 19
e2e_wait_for "${YEAR_PROMPT}a19"
end_with_esc "C locale"

# A terminal whose entry pads its strings with delays for a slow line (vt100:
# "$<5>" after each cursor address, "$<2>" after each attribute): the delays are
# not written, so none shows, neither in the grid nor on the screen left behind.
start_with TERM=vt100
line=$(e2e_line 10)
[ "$line" = "░░░░░${YEAR_PROMPT}$(printf '░%.0s' $(seq 40))" ] ||
  e2e_fail "vt100: line 10 is '$line'"
! e2e_capture | grep -qF '$<' || e2e_fail "vt100: padding shows on the screen"
end_with_esc "vt100"
! e2e_capture | grep -qF '$<' || e2e_fail "vt100: padding shows after the end"

e2e_pass
