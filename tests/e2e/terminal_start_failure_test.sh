#!/usr/bin/env bash
# A terminal that cannot be set up: one line on standard error that says why, in
# the words of the case (no TERM, an empty TERM, an unknown one), and status 1.
. "$(dirname "$0")/lib.sh"

while IFS='|' read -r environment expected; do
  e2e_tmux kill-server 2>/dev/null || true
  rm -f "$E2E_DIR/status" "$E2E_DIR/err"
  e2e_start_command '1991-03-15 10:00:00' \
    "env $environment \"\$PERPCAL\" 2> \"$E2E_DIR/err\"; echo \$? > \"\$STATUS\""
  status=$(e2e_wait_exit)
  [ "$status" = 1 ] || e2e_fail "$environment: status $status, expected 1"
  got=$(cat "$E2E_DIR/err")
  [ "$got" = "perpcal: cannot set up the terminal: $expected" ] ||
    e2e_fail "$environment: standard error says '$got'"
done <<'CASES'
-u TERM|TERM=(unset) is unknown or cannot address the cursor
TERM=|TERM is set but empty
TERM=no-such-terminal|TERM=no-such-terminal is unknown or cannot address the cursor
CASES

e2e_pass
