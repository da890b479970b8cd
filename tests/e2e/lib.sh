# Shared helpers for the end-to-end tests: perpcal runs in a detached tmux
# session of exactly 80x25 on a private socket, in a fresh temporary directory,
# with today pinned by faketime. Source it from a test script:
#
#   . "$(dirname "$0")/lib.sh"
#   e2e_start '1991-03-15 10:00:00'        # or: e2e_start_command DATE 'shell text'
#   e2e_wait_for 'some text'
#   e2e_keys Escape
#   [ "$(e2e_wait_exit)" = 0 ] || e2e_fail "..."
#
# Every wait polls with a deadline; the session and the directory are removed on
# any way out.

set -euo pipefail
# The tests read the screen as UTF-8 text: string lengths count characters.
export LC_ALL=C.UTF-8

E2E_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
PERPCAL_BIN=${PERPCAL_BIN:-$E2E_ROOT/build/perpcal}
case $PERPCAL_BIN in /*) ;; *) PERPCAL_BIN=$E2E_ROOT/$PERPCAL_BIN ;; esac
# The sanitizer runtime would refuse to start behind faketime's preload.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0:detect_leaks=0"

E2E_TIMEOUT=${E2E_TIMEOUT:-15}  # seconds any one wait may take
E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/perpcal-e2e.XXXXXX")
E2E_WORK=$E2E_DIR/work        # the program's current directory
E2E_SOCKET=perpcal-e2e-$$-$RANDOM
E2E_TARGET=e2e:0.0
mkdir -p "$E2E_WORK"

e2e_cleanup() {
  tmux -L "$E2E_SOCKET" kill-server >/dev/null 2>&1 || true
  local pid
  for pid in $(cat "$E2E_DIR/clock_pids" 2>/dev/null); do e2e_forget_clock "$pid"; done
  if [ -s "$E2E_DIR/pid" ]; then  # a program that outlived its terminal
    kill -KILL "$(cat "$E2E_DIR/pid")" 2>/dev/null || true
  fi
  rm -rf "$E2E_DIR"
}
trap e2e_cleanup EXIT
trap 'exit 130' INT TERM HUP

e2e_tmux() { tmux -L "$E2E_SOCKET" -f "$E2E_DIR/tmux.conf" "$@"; }

# Reports a failure with the screen as it stands, then ends the test.
e2e_fail() {
  echo "FAIL: $*" >&2
  if e2e_tmux has-session -t e2e 2>/dev/null; then
    echo "--- screen ---" >&2
    e2e_tmux capture-pane -p -t "$E2E_TARGET" >&2 || true
    echo "--------------" >&2
  fi
  exit 1
}

e2e_require() {
  local tool
  for tool in tmux "$@"; do
    command -v "$tool" >/dev/null || e2e_fail "$tool is not installed"
  done
  compgen -G '/usr/lib/*/faketime/libfaketime.so.1' >/dev/null ||
    compgen -G '/usr/lib/faketime/libfaketime.so.1' >/dev/null ||
    e2e_fail "libfaketime is not installed (Debian package faketime)"
  [ -x "$PERPCAL_BIN" ] || e2e_fail "no program at $PERPCAL_BIN (build it, or set PERPCAL_BIN)"
}

e2e_now_ms() { date +%s%3N; }

# The environment that pins today for a program and all its children: libfaketime
# preloaded with the clock moved by the whole seconds between now and that day
# (local time), so that it runs on from there. The faketime wrapper is not used:
# it keeps a shared-memory file per process id in /dev/shm that outlives a
# wrapper killed with its pane, and a later wrapper that gets the same id then
# refuses to start.
E2E_FAKETIME_LIB='/usr/$LIB/faketime/libfaketime.so.1'  # the loader expands $LIB
# libfaketime itself shares the clock through two files named after the first
# process it was loaded into, and removes them only when that process exits
# normally; a pane killed with its session leaves them behind.
e2e_forget_clock() {  # pid
  rm -f "/dev/shm/faketime_shm_$1" "/dev/shm/sem.faketime_sem_$1"
}
e2e_faketime_env() {  # day -> FAKETIME=... LD_PRELOAD=..., one per line
  local offset
  offset=$(( $(date -d "$1" +%s) - $(date +%s) ))
  [ "$offset" -lt 0 ] && echo "FAKETIME=$offset" || echo "FAKETIME=+$offset"
  echo "LD_PRELOAD=$E2E_FAKETIME_LIB${LD_PRELOAD:+:$LD_PRELOAD}"
}

# Starts a session whose one pane runs the shell text, in $E2E_WORK, with TERM and
# the locale set as a user's terminal has them, and today pinned by faketime.
# $PERPCAL, $STATUS and $PIDFILE are exported into it: the program (which writes
# its pid to $PIDFILE as it starts) and where to write the exit status.
e2e_start_command() {
  local today=$1 text=$2
  e2e_require
  cat >"$E2E_DIR/tmux.conf" <<'EOF'
set -g status off
set -g default-terminal xterm-256color
set -g remain-on-exit on
set -g history-limit 100
EOF
  # The pinned clock holds for the pane's whole shell, so that the program is that
  # shell's own child (a job of its own under an interactive shell) and keys and signals
  # reach it as they do on a user's terminal.
  cat >"$E2E_DIR/perpcal" <<EOF
#!/bin/sh
echo \$\$ > "$E2E_DIR/pid"
exec "$PERPCAL_BIN"
EOF
  chmod +x "$E2E_DIR/perpcal"
  rm -f "$E2E_DIR/status" "$E2E_DIR/pid"
  e2e_tmux new-session -d -s e2e -x 80 -y 25 -c "$E2E_WORK" \
    env TERM=xterm-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 \
    PERPCAL="$E2E_DIR/perpcal" STATUS="$E2E_DIR/status" PIDFILE="$E2E_DIR/pid" \
    ASAN_OPTIONS="$ASAN_OPTIONS" $(e2e_faketime_env "$today") sh -c "$text"
  e2e_tmux display-message -p -t "$E2E_TARGET" '#{pane_pid}' >>"$E2E_DIR/clock_pids"
  local size
  size=$(e2e_tmux display-message -p -t "$E2E_TARGET" '#{pane_width}x#{pane_height}')
  [ "$size" = 80x25 ] || e2e_fail "the pane is $size, not 80x25"
}

# Starts perpcal itself; its exit status goes to $STATUS.
e2e_start() {
  e2e_start_command "$1" '"$PERPCAL"; echo $? > "$STATUS"'
}

# From the start screen to the pager of 1991: the year, a quotation, on past
# the quotation and the banner.
e2e_on_to_pager_1991() { e2e_to_pager 1991 hi; }

# From the start screen to the pager: the year (four digits end its field), the
# quotation, Enter at the exit question, a key through the banner.
e2e_to_pager() {  # YEAR QUOTATION
  e2e_wait_for ' Enter requested year of calendar :'
  e2e_type "$1"
  e2e_type "$2"
  e2e_keys Enter
  e2e_keys Enter
  e2e_wait_for 'To continue press a key'
  e2e_keys Space
  e2e_wait_for ' JANUARY '
}

# Leaves the pager through the main menu with X, which ends the program with 45.
e2e_leave_with_x() {
  e2e_keys Escape
  e2e_wait_for 'Exit Program immediately (X)'
  e2e_keys x
  local status
  status=$(e2e_wait_exit)
  [ "$status" = 45 ] || e2e_fail "X in the main menu ended with status $status, expected 45"
}

# Sends tmux key names (Escape, Enter, C-z, F1 ...).
e2e_keys() { e2e_tmux send-keys -t "$E2E_TARGET" "$@"; }
# Sends text literally, character by character as typed.
e2e_type() { e2e_tmux send-keys -t "$E2E_TARGET" -l "$1"; }
# Sends raw bytes given in hex (1b 5b 41).
e2e_bytes() { e2e_tmux send-keys -t "$E2E_TARGET" -H "$@"; }

# The screen as text, and with its colours and attributes as SGR sequences.
e2e_capture() { e2e_tmux capture-pane -p -t "$E2E_TARGET"; }
e2e_capture_sgr() { e2e_tmux capture-pane -p -e -t "$E2E_TARGET"; }
# One line of the screen (1-based).
e2e_line() { e2e_capture | sed -n "${1}p"; }

# The look of one cell (1-based row and column) as the terminal shows it:
# "CHAR FG BG FLAGS", colours as terminal colour numbers (- for the default) and
# flags from b(old) l(blink) r(everse), - for none. Read from capture-pane -e.
e2e_cell_style() {
  e2e_capture_sgr | python3 -c '
import re, sys
row, col = int(sys.argv[1]), int(sys.argv[2])
fg = bg = "-"
flags = set()

def apply(codes):
    global fg, bg
    i = 0
    while i < len(codes):
        c = codes[i]
        if c == 0: fg = bg = "-"; flags.clear()
        elif c == 1: flags.add("b")
        elif c == 5: flags.add("l")
        elif c == 7: flags.add("r")
        elif c == 22: flags.discard("b")
        elif c == 25: flags.discard("l")
        elif c == 27: flags.discard("r")
        elif 30 <= c <= 37: fg = str(c - 30)
        elif 90 <= c <= 97: fg = str(c - 82)
        elif c == 39: fg = "-"
        elif 40 <= c <= 47: bg = str(c - 40)
        elif 100 <= c <= 107: bg = str(c - 92)
        elif c == 49: bg = "-"
        elif c in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
            if c == 38: fg = str(codes[i + 2])
            else: bg = str(codes[i + 2])
            i += 2
        i += 1

# Attributes carry over from line to line, so every line up to the wanted one is read.
cells = []
for line in sys.stdin.read().split("\n")[:row]:
    cells = []
    for part in re.split(r"(\x1b\[[0-9;:]*m)", line):
        if part.startswith("\x1b["):
            apply([int(c or 0) for c in re.split("[;:]", part[2:-1])])
        else:
            cells.extend((ch, fg, bg, "".join(sorted(flags)) or "-") for ch in part)
print(" ".join(cells[col - 1] if col <= len(cells) else (" ", "-", "-", "-")))
' "$1" "$2"
}

# Waits until the text is on the screen.
e2e_wait_for() {
  local text=$1 deadline=$(( $(e2e_now_ms) + ${2:-$E2E_TIMEOUT} * 1000 ))
  while :; do
    e2e_capture 2>/dev/null | grep -qF -- "$text" && return 0
    [ "$(e2e_now_ms)" -lt "$deadline" ] || e2e_fail "timed out waiting for '$text'"
    sleep 0.05
  done
}

# Waits until the text is gone from the screen.
e2e_wait_gone() {
  local text=$1 deadline=$(( $(e2e_now_ms) + ${2:-$E2E_TIMEOUT} * 1000 ))
  while e2e_capture 2>/dev/null | grep -qF -- "$text"; do
    [ "$(e2e_now_ms)" -lt "$deadline" ] || e2e_fail "timed out waiting for '$text' to go"
    sleep 0.05
  done
}

# Waits until a file exists and is not empty.
e2e_wait_file() {
  local file=$1 deadline=$(( $(e2e_now_ms) + ${2:-$E2E_TIMEOUT} * 1000 ))
  until [ -s "$file" ]; do
    [ "$(e2e_now_ms)" -lt "$deadline" ] || e2e_fail "timed out waiting for $(basename "$file")"
    sleep 0.05
  done
}

# Waits for the program to end and prints its exit status.
e2e_wait_exit() {
  e2e_wait_file "$E2E_DIR/status" "${1:-$E2E_TIMEOUT}"
  cat "$E2E_DIR/status"
}

# The pid of the running program (written as it starts).
e2e_pid() {
  e2e_wait_file "$E2E_DIR/pid"
  cat "$E2E_DIR/pid"
}

# True while the process runs (a zombie waiting for its parent has ended).
e2e_running() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
  case $state in Z*) return 1 ;; esac
}

# Runs the shell text again and again until it succeeds, or fails the test.
e2e_eventually() {
  local what=$1 text=$2 deadline=$(( $(e2e_now_ms) + E2E_TIMEOUT * 1000 ))
  until eval "$text"; do
    [ "$(e2e_now_ms)" -lt "$deadline" ] || e2e_fail "timed out: $what"
    sleep 0.05
  done
}

# Resizes the session's window.
e2e_resize() { e2e_tmux resize-window -t e2e -x "$1" -y "$2"; }

e2e_pass() { echo "PASS: $(basename "$0")"; }
