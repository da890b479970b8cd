#!/usr/bin/env bash
# SIGINT, SIGTERM and SIGHUP while a key is awaited on the start screen, the
# pager and the note editor: the program ends with status 128 + the signal, the
# terminal comes back as it was, and the note files stay whole; a crash signal
# gives the terminal back too. Closing the terminal ends the program within a
# second. Ctrl+Z and fg in the note editor give back the same screen.
source "$(dirname "$0")/reliability_lib.sh"

SEED=$(mktemp -d "${TMPDIR:-/tmp}/perpcal-rel-seed-XXXXXX")
trap 'rel_cleanup; rm -rf "$SEED"' EXIT
rel_seed_notes "$SEED"
REL_SEED=$SEED

rel_gone() { ! rel_alive; }
rel_stopped() { [ "$(awk '{print $3}' "/proc/$REL_PID/stat" 2>/dev/null)" = T ]; }
rel_screen_is() { [ "$(rel_tmux capture-pane -e -p -t rel)" = "$(cat "$1")" ]; }

signals_tried=0
broken=0
for screen in start pager editor walk; do
  for sig in INT TERM HUP; do
    rel_start || continue
    case $screen in
      start) rel_expect "Enter requested year" ;;
      pager) rel_to_pager ;;
      editor) rel_to_pager && rel_keys Right && rel_to_note_editor && rel_type "12" ;;
      # Half-way through rewriting today's notes: the first one written back.
      walk) rel_to_pager && rel_keys Enter && rel_expect "F3 - Add Note" && rel_keys F4 &&
              rel_expect "TIME :" && rel_type "1111edited" && rel_keys Enter Enter Enter Enter Enter Enter &&
              rel_wait 5 rel_screen_has "seed two" ;;
    esac
    kill -s "$sig" "$REL_PID"
    signals_tried=$((signals_tried + 1))
    want=$((128 + $(kill -l "$sig")))
    if ! rel_exited 5; then
      fail "$screen/SIG$sig: the program did not end"
      broken=$((broken + 1))
    else
      [ "$(rel_status)" = "$want" ] || fail "$screen/SIG$sig: exit status $(rel_status), not $want"
      before_failures=$REL_FAILURES
      rel_check_terminal_restored
      [ "$REL_FAILURES" = "$before_failures" ] || broken=$((broken + 1))
    fi
    notes=$(rel_check_notes) || fail "$screen/SIG$sig: the note files are not consistent"
    for n in "seed one" "seed two"; do
      printf '%s\n' "$notes" | grep -q "$n" ||
        { [ $screen = walk ] && [ "$n" = "seed one" ] && printf '%s\n' "$notes" | grep -q edited; } ||
        fail "$screen/SIG$sig: the note '$n' was lost"
    done
    rel_cleanup
  done
done

# A crash signal in the pager: the program dies of it, and the terminal is
# still given back as it was.
for sig in SEGV ABRT; do
  rel_start || continue
  rel_to_pager && kill -s "$sig" "$REL_PID"
  signals_tried=$((signals_tried + 1))
  if rel_exited 5; then
    [ "$(rel_status)" = $((128 + $(kill -l "$sig"))) ] || fail "SIG$sig: exit status $(rel_status)"
    before_failures=$REL_FAILURES
    rel_check_terminal_restored
    [ "$REL_FAILURES" = "$before_failures" ] || broken=$((broken + 1))
  else
    fail "SIG$sig: the program did not end"
    broken=$((broken + 1))
  fi
  rel_cleanup
done

# Closing the terminal (the pane goes, its pty is hung up) in the note editor.
rel_start
rel_to_pager && rel_keys Right && rel_to_note_editor
rel_tmux kill-server
signals_tried=$((signals_tried + 1))
if ! rel_wait 1 rel_gone; then
  ps -o pid,stat,time,cmd -p "$REL_PID" >&2 || true
  fail "the program was still running a second after its terminal went away"
  broken=$((broken + 1))
fi
rel_check_notes >/dev/null || fail "hangup: the note files are not consistent"
rel_cleanup

# Ctrl+Z in the note editor and fg: the shell's screen while stopped, then the
# same screen as before, and the editor goes on.
REL_JOB_CONTROL=1 rel_start
if rel_to_pager && rel_keys Right && rel_to_note_editor && rel_type "1"; then
  rel_tmux capture-pane -e -p -t rel >"$REL_DIR/screen.before"
  rel_keys C-z
  rel_wait 5 rel_stopped || fail "Ctrl+Z did not stop the program"
  rel_wait 5 test -e "$REL_DIR/stopped" || fail "the shell did not see the program stop"
  rel_wait 5 rel_screen_has BEFORE-THE-CALENDAR || fail "the shell's screen did not come back on Ctrl+Z"
  signals_tried=$((signals_tried + 1))
  : >"$REL_DIR/resume"
  rel_wait 5 rel_screen_is "$REL_DIR/screen.before" ||
    { fail "the screen after resuming differs from before Ctrl+Z"; broken=$((broken + 1)); }
  rel_type "5"
  rel_type "30"
  rel_wait 5 rel_screen_has "15:30" || fail "the editor did not go on after resuming"
  # Ending it now still gives the terminal back as it was before the run.
  kill -TERM "$REL_PID"
  if rel_exited 5; then
    [ "$(rel_status)" = 143 ] || fail "after resuming: exit status $(rel_status), not 143"
    before_failures=$REL_FAILURES
    rel_check_terminal_restored
    [ "$REL_FAILURES" = "$before_failures" ] || broken=$((broken + 1))
  else
    fail "after resuming: SIGTERM did not end the program"
  fi
fi
rel_cleanup

echo "signals tried: $signals_tried, terminals left broken: $broken"
rel_finish
