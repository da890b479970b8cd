#!/usr/bin/env bash
# The terminal around the program: signals end it with 128 + the signal and the
# terminal restored, a crash restores it too, a hangup ends it at once, a scroll
# region left set does not cut the grid, a small terminal shows its size and
# gets the grid back, Ctrl+Z and fg redraw it.
. "$(dirname "$0")/lib.sh"

YEAR_PROMPT=' Enter requested year of calendar :'
TODAY='1991-03-15 10:00:00'

# Runs the program from a shell in the pane that records the terminal's modes
# before and after it, and leaves a mark on the screen to find again afterwards.
start_recorded() {
  e2e_start_command "$TODAY" '
    echo "shell screen before perpcal"
    stty -g > "$STATUS.before"
    "$PERPCAL"; rc=$?
    stty -g > "$STATUS.after"
    echo "shell screen after perpcal"
    echo $rc > "$STATUS"
    sleep 60'
  e2e_wait_for "$YEAR_PROMPT"
}

expect_restored() {  # what
  local before after
  before=$(cat "$E2E_DIR/status.before")
  after=$(cat "$E2E_DIR/status.after")
  [ "$before" = "$after" ] || e2e_fail "$1: terminal modes changed: '$before' became '$after'"
  e2e_wait_for "shell screen after perpcal"
  e2e_capture | grep -qF "shell screen before perpcal" ||
    e2e_fail "$1: the shell's screen did not come back"
  ! e2e_capture | grep -qF "░" || e2e_fail "$1: the grid is still on the screen"
}

restart() {
  e2e_tmux kill-server 2>/dev/null || true
  rm -f "$E2E_DIR"/status* "$E2E_DIR/pid"
}

# An ordinary end (Esc in the year field) restores the terminal as well.
restart
start_recorded
e2e_keys Escape
status=$(e2e_wait_exit 5)
[ "$status" = 0 ] || e2e_fail "Esc: status $status, expected 0"
expect_restored "Esc"

# SIGTERM, SIGINT and SIGHUP while the program waits for a key end it with
# 128 + the signal; so do the crash signals SEGV and ABRT, by their default
# action once the terminal is restored (they get longer: a core may be written).
for entry in TERM:5 INT:5 HUP:5 SEGV:10 ABRT:10; do
  sig=${entry%%:*}
  restart
  start_recorded
  pid=$(e2e_pid)
  kill -s "$sig" "$pid"
  status=$(e2e_wait_exit "${entry#*:}")
  expected=$((128 + $(kill -l "$sig")))
  [ "$status" = "$expected" ] || e2e_fail "SIG$sig: status $status, expected $expected"
  expect_restored "SIG$sig"
done

# Ctrl+C typed on the keyboard is SIGINT; run from an interactive shell, as a
# user does, so that only the program's process group gets it.
restart
e2e_start_command "$TODAY" 'PS1="shell> " exec bash --norc --noprofile -i'
e2e_wait_for "shell>"
e2e_type 'stty -g > "$STATUS.before"; "$PERPCAL"; rc=$?; stty -g > "$STATUS.after"; echo $rc > "$STATUS"'
e2e_keys Enter
e2e_wait_for "$YEAR_PROMPT"
e2e_keys C-c
status=$(e2e_wait_exit 5)
[ "$status" = 130 ] || e2e_fail "Ctrl+C: status $status, expected 130"
[ "$(cat "$E2E_DIR/status.before")" = "$(cat "$E2E_DIR/status.after")" ] ||
  e2e_fail "Ctrl+C: terminal modes changed"
e2e_eventually "Ctrl+C leaves the grid" '! e2e_capture | grep -qF ░'


# The terminal goes away: the program ends within a second and does not spin.
restart
e2e_start "$TODAY"
e2e_wait_for "$YEAR_PROMPT"
pid=$(e2e_pid)
e2e_tmux kill-server
deadline=$(( $(e2e_now_ms) + 1500 ))
while e2e_running "$pid"; do
  [ "$(e2e_now_ms)" -lt "$deadline" ] || e2e_fail "still running after hangup: $(ps -o stat,time -p "$pid")"
  sleep 0.05
done

# Too small a terminal: one centred line with both sizes; back at 80x25 the grid
# is exactly as it was, colours included.
restart
e2e_start "$TODAY"
e2e_wait_for "$YEAR_PROMPT"
e2e_type 19
e2e_wait_for "$YEAR_PROMPT░19"
before=$(e2e_capture_sgr)
e2e_resize 40 10
e2e_wait_for "Terminal is 40x10, needs at least 80x25"
[ "$(e2e_line 5)" = "Terminal is 40x10, needs at least 80x25" ] ||
  e2e_fail "size message not on the middle line: $(e2e_capture)"
e2e_resize 80 25
e2e_wait_for "$YEAR_PROMPT"
e2e_eventually "grid restored after resize" '[ "$(e2e_capture_sgr)" = "$before" ]'
e2e_type 92  # the field goes on where it was
e2e_wait_for " Enter quotation "
e2e_keys Escape
status=$(e2e_wait_exit)
[ "$status" = 0 ] || e2e_fail "after resize: status $status, expected 0"

# A scroll region left behind by another program (one killed while it kept a
# status line) does not cut the grid: all of it shows, none scrolled away.
restart
e2e_start_command "$TODAY" 'printf "\033[1;10r"; "$PERPCAL"; echo $? > "$STATUS"'
shade_line=$(printf '░%.0s' $(seq 80))
e2e_eventually "the grid whole under a scroll region" \
  '[ "$(e2e_line 10)" = "░░░░░$YEAR_PROMPT${shade_line:0:40}" ] &&
   [ "$(e2e_line 25)" = "$shade_line" ]'
e2e_keys Escape
status=$(e2e_wait_exit)
[ "$status" = 0 ] || e2e_fail "under a scroll region: status $status, expected 0"

# Started in a terminal that is too small: the size line first, keys typed
# meanwhile are dropped, and the start screen appears once there is room.
restart
e2e_start_command "$TODAY" \
  'until [ -e "$STATUS.go" ]; do sleep 0.05; done; "$PERPCAL"; echo $? > "$STATUS"'
e2e_resize 60 20
touch "$E2E_DIR/status.go"
e2e_wait_for "Terminal is 60x20, needs at least 80x25"
e2e_type 7
e2e_keys Escape
sleep 0.3
e2e_running "$(e2e_pid)" || e2e_fail "a key typed while the terminal was too small ended the run"
e2e_resize 80 25
e2e_wait_for "$YEAR_PROMPT"
line=$(e2e_line 10)
[ "$line" = "░░░░░$YEAR_PROMPT$(printf '░%.0s' $(seq 40))" ] ||
  e2e_fail "the dropped keys reached the year field: $line"
e2e_keys Escape
status=$(e2e_wait_exit)
[ "$status" = 0 ] || e2e_fail "started small: status $status, expected 0"

# Ctrl+Z gives the shell its screen back; fg redraws the grid exactly, once: the
# alternate screen entered once more (a second entry would save the cursor over
# the shell's on terminals that keep one slot) and the grid written once.
restart
e2e_start_command "$TODAY" 'PS1="shell> " exec bash --norc --noprofile -i'
e2e_wait_for "shell>"
e2e_type '"$PERPCAL"'
e2e_keys Enter
e2e_wait_for "$YEAR_PROMPT"
e2e_type 1
e2e_wait_for "$YEAR_PROMPT░1"
before=$(e2e_capture_sgr)
e2e_tmux pipe-pane -t "$E2E_TARGET" "cat > '$E2E_DIR/stopped.out'"
e2e_keys C-z
e2e_wait_for "Stopped"
e2e_eventually "Ctrl+Z leaves the grid" "! e2e_capture | grep -qF ░"
e2e_type fg
e2e_keys Enter
e2e_wait_for "$YEAR_PROMPT"
e2e_eventually "grid restored after fg" '[ "$(e2e_capture_sgr)" = "$before" ]'
sleep 0.3  # anything more the program had to write
e2e_tmux pipe-pane -t "$E2E_TARGET"
entered=$(grep -aoF $'\e[?1049h' "$E2E_DIR/stopped.out" | wc -l)
[ "$entered" -eq 1 ] || e2e_fail "fg entered the alternate screen $entered times, expected once"
shades=$(grep -aoF ░ "$E2E_DIR/stopped.out" | wc -l)
[ "$shades" -le 2000 ] || e2e_fail "fg wrote $shades shade cells, more than one grid"
e2e_keys Escape
e2e_wait_for "shell>"
e2e_type 'echo $? > "$STATUS"'
e2e_keys Enter
status=$(e2e_wait_exit)
[ "$status" = 0 ] || e2e_fail "after fg: status $status, expected 0"

e2e_pass
