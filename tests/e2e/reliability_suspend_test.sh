#!/usr/bin/env bash
# Ctrl+Z and fg, again and again, with the program run by something else, as
# users start it: `make run`, `sh -c`, `timeout`, `faketime`. The tty stops the
# whole job; the shell takes the terminal back as soon as the wrapper stops and
# a user may type fg at once. Every cycle must give the shell its own terminal
# modes at the stop, and the program must come back to the same screen after
# fg, never left stopped while the shell thinks it runs.
#
# Each wrapper runs in a tmux server of its own, all four at once, behind a
# job-control shell that answers every stop with fg straight away.
set -u
export LC_ALL=C.UTF-8
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0:detect_leaks=0"

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
PERPCAL_BIN=${PERPCAL_BIN:-$ROOT/build/perpcal}
case $PERPCAL_BIN in /*) ;; *) PERPCAL_BIN=$PWD/$PERPCAL_BIN ;; esac
CYCLES=${SUSPEND_CYCLES:-60}
WRAPPERS=${SUSPEND_WRAPPERS:-"direct make sh timeout faketime"}

for tool in tmux make timeout faketime; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed" >&2; exit 1; }
done
[ -x "$PERPCAL_BIN" ] || { echo "FAIL: no program at $PERPCAL_BIN" >&2; exit 1; }

TOP=$(mktemp -d "${TMPDIR:-/tmp}/perpcal-suspend-XXXXXX")
cleanup() {
  local w pid
  for w in $WRAPPERS; do
    tmux -L "perpcal-suspend-$$-$w" kill-server 2>/dev/null || true
    pid=$(cat "$TOP/$w/pid" 2>/dev/null) && kill -KILL "$pid" 2>/dev/null || true
  done
  rm -rf "$TOP"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

now_ms() { date +%s%3N; }

# One wrapper's whole run; its verdict goes to $dir/result as
# "stuck N modes N screen N cycles N" and problems to $dir/log.
run_wrapper() {
  local w=$1 dir=$TOP/$1 sock=perpcal-suspend-$$-$1
  mkdir -p "$dir"
  tm() { tmux -L "$sock" -f /dev/null "$@"; }
  printf '#!/bin/sh\necho $$ > "%s/pid.tmp" && mv "%s/pid.tmp" "%s/pid"\nexec "%s"\n' \
    "$dir" "$dir" "$dir" "$PERPCAL_BIN" >"$dir/perpcal"
  chmod +x "$dir/perpcal"
  printf 'run:\n\t@%s\n' "$dir/perpcal" >"$dir/Makefile"
  local command
  case $w in
    direct) command="$dir/perpcal" ;;
    make) command="make -s -f $dir/Makefile run" ;;
    sh) command="sh -c '$dir/perpcal; exit \$?'" ;;
    timeout) command="timeout 600 $dir/perpcal" ;;
    faketime) command="faketime -f '@1991-03-15 10:00:00' $dir/perpcal" ;;
  esac
  # The shell: an interactive bash with job control, the program's job in the
  # foreground. Before each prompt it looks for a stopped job: it notes the
  # terminal modes it got back and whether the alternate screen was left, then
  # brings the job back at once. fg returns at the next stop; bash ends a loop
  # whose job stops, so the function calls itself instead.
  cat >"$dir/run.rc" <<EOF
cd "$dir" || exit 1
set -m
stty -g > stty.shell
n=0
after_stop() {
  jobs -sp > jobs.tmp && [ -s jobs.tmp ] || return 0
  n=\$((n + 1))
  stty -g > stty.now
  cmp -s stty.shell stty.now || echo "\$n \$(cat stty.now)" >> modes.bad
  [ "\$(tmux -L "$sock" display-message -p '#{alternate_on}')" = 0 ] || echo \$n >> screen.bad
  echo \$n > stops.tmp && mv stops.tmp stops
  fg > /dev/null
  echo \$? > status
  after_stop
}
PROMPT_COMMAND=after_stop
PS1='shell\$ '
$command
echo \$? > status
EOF
  tm new-session -d -s s -x 80 -y 25 "bash --rcfile $dir/run.rc -i" || { echo "tmux would not start" >"$dir/log"; return; }
  tm set-option -t s status off >/dev/null

  wait_until() {  # MS COMMAND...: polls every 20 ms
    local deadline=$(( $(now_ms) + $1 ))
    shift
    until "$@"; do
      [ "$(now_ms)" -lt "$deadline" ] || return 1
      sleep 0.02
    done
  }
  shows() { tm capture-pane -p -t s 2>/dev/null | grep -qF -- "$1"; }
  stops_are() { [ "$(cat "$dir/stops" 2>/dev/null)" = "$1" ]; }
  state() { awk '{print $3}' "/proc/$pid/stat" 2>/dev/null; }
  back() { [ "$(state)" != T ] && [ "$(tm capture-pane -e -p -t s)" = "$before" ]; }

  local pid="" before stuck=0 lost=0 cycle
  if ! wait_until 15000 test -s "$dir/pid" || ! pid=$(cat "$dir/pid") ||
     ! wait_until 15000 shows "Enter requested year"; then
    echo "the program did not start" >>"$dir/log"
    echo "stuck 0 modes 0 screen 0 cycles 0" >"$dir/result"
    return
  fi
  tm send-keys -t s -l 1
  wait_until 5000 shows "calendar :░1" || echo "the year field did not take a digit" >>"$dir/log"
  sleep 0.1
  before=$(tm capture-pane -e -p -t s)
  for ((cycle = 1; cycle <= CYCLES; cycle++)); do
    tm send-keys -t s C-z
    if ! wait_until 5000 stops_are "$cycle"; then
      echo "cycle $cycle: the shell never saw the job stop (state $(state))" >>"$dir/log"
      tm capture-pane -p -t s | sed "s/^/    | /" >>"$dir/log"
      lost=$((lost + 1))
      break
    fi
    if ! wait_until 3000 back; then
      stuck=$((stuck + 1))
      echo "cycle $cycle: not back after fg (state $(state))" >>"$dir/log"
      # Let it go on so that the next cycle starts from a running program.
      kill -CONT "$pid" 2>/dev/null
      wait_until 5000 back || { echo "cycle $cycle: not back even after SIGCONT" >>"$dir/log"; break; }
    fi
  done
  rm -f "$dir/status"
  kill -TERM "$pid" 2>/dev/null
  wait_until 5000 test -s "$dir/status" || echo "the program did not end on SIGTERM" >>"$dir/log"
  local modes screen
  modes=$(cat "$dir/modes.bad" 2>/dev/null | wc -l)
  screen=$(cat "$dir/screen.bad" 2>/dev/null | wc -l)
  echo "stuck $stuck modes $modes screen $screen cycles $((cycle - 1)) lost $lost" >"$dir/result"
}

for w in $WRAPPERS; do run_wrapper "$w" & done
wait

failed=0
for w in $WRAPPERS; do
  result=$(cat "$TOP/$w/result" 2>/dev/null || echo "no result")
  echo "$w: $result"
  [ -s "$TOP/$w/log" ] && sed "s/^/  $w: /" "$TOP/$w/log" | head -5
  [ -s "$TOP/$w/modes.bad" ] && sed "s/^/  $w: modes at stop /" "$TOP/$w/modes.bad" | head -2
  [ "$result" = "stuck 0 modes 0 screen 0 cycles $CYCLES lost 0" ] || failed=1
done
if [ "$failed" -ne 0 ]; then
  echo "FAIL: Ctrl+Z and fg under a wrapper" >&2
  exit 1
fi
echo "ok"
