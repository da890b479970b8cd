#!/usr/bin/env bash
# Keys as a real terminal sends them (tmux, xterm encoding) reach the screens as
# the PC keys they stand for: PgDn and PgUp in the pager, F1, F10, Shift+F9 and
# Shift+F10 at the month prompt, and Enter whatever the shell's input settings.
. "$(dirname "$0")/lib.sh"

MONTH_PROMPT='Enter Function key or Space bar or ESC to continue'
KEYS_PROMPT='Enter a Function Key or Direction key or (cr) for Notes or Esc'
MENU_LAST='Exit Program immediately (X)'

e2e_start '1991-03-15 10:00:00'
e2e_wait_for ' Enter requested year of calendar :'
e2e_type 1991
e2e_type hi
e2e_keys Enter   # the quotation
e2e_keys Enter   # not Q: go on
e2e_wait_for 'To continue press a key'
e2e_keys Space
e2e_wait_for ' JANUARY '

e2e_keys NPage
e2e_wait_for ' JULY '
e2e_keys PPage
e2e_wait_for ' JANUARY '
e2e_keys Escape
e2e_wait_for "$MENU_LAST"

e2e_keys p
e2e_wait_for "$MONTH_PROMPT"
for pair in 'S-F9:N O V E M B E R' 'S-F10:D E C E M B E R' 'F1:J A N U A R Y' \
            'F10:O C T O B E R'; do
  key=${pair%%:*} month=${pair#*:}
  e2e_keys "$key"
  e2e_wait_for "$KEYS_PROMPT"
  e2e_wait_for "$month"
  e2e_keys Escape  # ends the page's day keys: the month prompt again
  e2e_wait_for "$MONTH_PROMPT"
done
e2e_keys Escape
e2e_wait_for "$MENU_LAST"
e2e_keys x
status=$(e2e_wait_exit)
[ "$status" = 45 ] || e2e_fail "X in the main menu ended with status $status, expected 45"

# Enter is Enter whatever the shell's settings do with a carriage return on its
# way in (igncr drops it; inlcr makes one of a line feed): the program reads the
# keys as typed, as a curses program does.
e2e_tmux kill-server 2>/dev/null || true
rm -f "$E2E_DIR/status" "$E2E_DIR/pid"
e2e_start_command '1991-03-15 10:00:00' 'stty igncr inlcr; "$PERPCAL"; echo $? > "$STATUS"'
e2e_on_to_pager_1991
e2e_keys Escape
e2e_wait_for "$MENU_LAST"
e2e_keys x
status=$(e2e_wait_exit)
[ "$status" = 45 ] || e2e_fail "igncr: X in the main menu ended with status $status, expected 45"

e2e_pass
