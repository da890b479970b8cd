#!/usr/bin/env bash
# Every signal whose default action ends the process, sent at a key wait: the
# terminal comes back in the modes it had (stty -g before and after) and off the
# alternate screen, and the status is 128 + the signal, whether the program
# ends the run itself or dies of a signal that dumps core. A signal that the
# program, or its parent, leaves ignored does not end it.
source "$(dirname "$0")/reliability_lib.sh"

# Sent at the start screen; SIGIO and SIGRTMAX in the pager.
TABLE="ALRM IO PIPE PROF PWR STKFLT SYS TRAP USR1 USR2 VTALRM XCPU RTMIN RTMAX INT"

tried=0
broken=0
for sig in $TABLE; do
  rel_start || continue
  if [ "$sig" = RTMAX ] || [ "$sig" = IO ]; then rel_to_pager; else rel_expect "Enter requested year"; fi
  before=$REL_FAILURES
  kill -s "$sig" "$REL_PID"
  tried=$((tried + 1))
  want=$((128 + $(kill -l "$sig")))
  if ! rel_exited 5; then
    fail "SIG$sig: the program did not end"
  else
    [ "$(rel_status)" = "$want" ] || fail "SIG$sig: exit status $(rel_status), not $want"
    rel_check_terminal_restored
  fi
  [ "$REL_FAILURES" = "$before" ] || { broken=$((broken + 1)); echo "  SIG$sig failed" >&2; }
  rel_cleanup
done

# Ignored signals stay ignored: SIGXFSZ always (a file-size limit shows as a
# failed write), SIGUSR1 and SIGPIPE when the parent left them ignored.
IGNORING=$(mktemp "${TMPDIR:-/tmp}/perpcal-ignoring-XXXXXX")
trap 'rel_cleanup; rm -f "$IGNORING"' EXIT
printf '#!/bin/bash\ntrap "" USR1 PIPE\nexec "$@"\n' >"$IGNORING"
chmod +x "$IGNORING"
rel_start "$IGNORING"
if rel_expect "Enter requested year"; then
  for sig in XFSZ USR1 PIPE; do
    kill -s "$sig" "$REL_PID"
    sleep 0.2
    rel_alive || { fail "SIG$sig, left ignored, ended the program"; break; }
  done
  rel_type 1
  rel_expect "calendar :░1" || fail "the program stopped answering after the ignored signals"
  kill -TERM "$REL_PID"
  if rel_exited 5; then
    [ "$(rel_status)" = 143 ] || fail "after the ignored signals: exit status $(rel_status), not 143"
    rel_check_terminal_restored
  else
    fail "after the ignored signals: SIGTERM did not end the program"
  fi
fi
rel_cleanup

echo "signals tried: $tried, terminals left broken: $broken"
rel_finish
