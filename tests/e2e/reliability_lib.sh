# Helpers for the reliability end-to-end tests: the program in its own tmux
# server, behind a small shell that records the terminal modes before and after
# it, its pid and its exit status. Every wait is bounded; the server, the
# program and the scratch directory go on every way out.
# Source it; set PERPCAL_BIN. Functions fail the test through `fail`.

set -u

# Each start gets a server on a socket of its own: a new server on the socket of
# one just killed can find that one still going away, and exit at once.
REL_STARTS=0
REL_TMUX_SOCKET="perpcal-rel-$$-0"
REL_DIR=""
REL_PANE_PID=""
REL_FAILURES=0

rel_tmux() { tmux -L "$REL_TMUX_SOCKET" -f /dev/null "$@"; }

rel_cleanup() {
  if [ -n "$REL_DIR" ] && [ -f "$REL_DIR/pid" ]; then
    local pid
    pid=$(cat "$REL_DIR/pid" 2>/dev/null || true)
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  fi
  rel_tmux kill-server 2>/dev/null || true
  # The pane's shell may still be writing its status files: a removal racing
  # it would leave the folder behind with them, so it is waited for (bounded)
  # and the removal tried until the folder is gone.
  local tries=0
  while [ -n "$REL_PANE_PID" ] && kill -0 "$REL_PANE_PID" 2>/dev/null && [ $tries -lt 250 ]; do
    sleep 0.02
    tries=$((tries + 1))
  done
  tries=0
  while [ -n "$REL_DIR" ] && [ -e "$REL_DIR" ] && [ $tries -lt 50 ]; do
    rm -rf "$REL_DIR" 2>/dev/null || sleep 0.02
    tries=$((tries + 1))
  done
  REL_DIR=""
  REL_PANE_PID=""
}
trap rel_cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  REL_FAILURES=$((REL_FAILURES + 1))
}

# rel_wait SECONDS COMMAND...: runs COMMAND every 20 ms until it succeeds; false
# when it never did within SECONDS.
rel_wait() {
  local limit=$1
  shift
  local end=$((SECONDS + limit + 1))
  local start_ns
  start_ns=$(date +%s%N)
  while :; do
    "$@" && return 0
    local now_ns
    now_ns=$(date +%s%N)
    [ $(((now_ns - start_ns) / 1000000)) -ge $((limit * 1000)) ] && return 1
    [ "$SECONDS" -ge "$end" ] && return 1
    sleep 0.02
  done
}

rel_screen() { rel_tmux capture-pane -p -t rel 2>/dev/null; }
rel_screen_has() { rel_screen | grep -qF -- "$1"; }
# rel_expect TEXT [SECONDS]: waits until the pane shows TEXT.
rel_expect() {
  rel_wait "${2:-10}" rel_screen_has "$1" || {
    fail "the screen never showed '$1'"
    rel_screen | sed 's/^/    | /' >&2
    return 1
  }
}

# rel_start [COLS ROWS] [PREFIX...]: a fresh scratch directory (kept in REL_DIR,
# with any note files already copied there by the caller via REL_SEED) and the
# program started in it in an 80x25 pane. PREFIX runs before the program (for
# example "prlimit --fsize=4000"), inside the recorded shell.
# With REL_JOB_CONTROL=1 the shell runs the program as a job of its own, as an
# interactive shell does, so that Ctrl+Z can stop it (a process group without
# job control is orphaned, and the kernel drops a stop signal sent to it). When
# the job stops, the shell writes "stopped" and brings it back to the foreground
# once the test creates "resume".
rel_start() {
  # A start that a test gave up on without cleaning up goes first.
  rel_cleanup
  local cols=80 rows=25
  if [[ "${1:-}" =~ ^[0-9]+$ ]]; then cols=$1 rows=$2; shift 2; fi
  REL_STARTS=$((REL_STARTS + 1))
  REL_TMUX_SOCKET="perpcal-rel-$$-$REL_STARTS"
  REL_DIR=$(mktemp -d "${TMPDIR:-/tmp}/perpcal-rel-e2e-XXXXXX")
  if [ -n "${REL_SEED:-}" ]; then cp "$REL_SEED"/* "$REL_DIR"/ 2>/dev/null || true; fi
  local prefix="$*" job_control=""
  [ "${REL_JOB_CONTROL:-0}" = 1 ] && job_control="set -m"
  cat >"$REL_DIR/run.sh" <<EOF
cd "$REL_DIR" || exit 1
stty -g > stty.before
echo BEFORE-THE-CALENDAR
$job_control
$prefix sh -c 'echo \$\$ > pid.tmp && mv pid.tmp pid && exec "\$0"' "$PERPCAL_BIN"
status=\$?
while jobs -sp > jobs.tmp && [ -s jobs.tmp ]; do
  : > stopped
  until [ -e resume ]; do sleep 0.02; done
  rm -f resume stopped
  fg > /dev/null
  status=\$?
done
echo \$status > status.tmp && mv status.tmp status
stty -g > stty.after
echo AFTER-THE-CALENDAR
read -r _ || true
EOF
  rel_tmux new-session -d -s rel -x "$cols" -y "$rows" "bash $REL_DIR/run.sh" || {
    fail "tmux would not start"
    return 1
  }
  rel_tmux set-option -t rel status off >/dev/null
  REL_PANE_PID=$(rel_tmux display-message -p -t rel '#{pane_pid}' 2>/dev/null || true)
  rel_wait 10 test -s "$REL_DIR/pid" || { fail "the program did not start"; return 1; }
  REL_PID=$(cat "$REL_DIR/pid")
}

rel_keys() { rel_tmux send-keys -t rel "$@"; }
rel_type() { rel_tmux send-keys -t rel -l -- "$1"; }

# rel_exited SECONDS: waits for the exit status file; prints nothing.
rel_exited() { rel_wait "$1" test -s "$REL_DIR/status"; }
rel_status() { cat "$REL_DIR/status" 2>/dev/null; }

# rel_alive: the program's process still exists (a zombie counts as gone).
rel_alive() {
  local state
  state=$(awk '{print $3}' "/proc/$REL_PID/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}

# rel_check_terminal_restored: same stty modes as before, normal screen back.
rel_check_terminal_restored() {
  rel_wait 5 test -s "$REL_DIR/stty.after" || { fail "no terminal modes after the program"; return 1; }
  cmp -s "$REL_DIR/stty.before" "$REL_DIR/stty.after" ||
    fail "terminal modes changed: $(cat "$REL_DIR/stty.before") -> $(cat "$REL_DIR/stty.after")"
  rel_expect AFTER-THE-CALENDAR 5 || return 1
  [ "$(rel_tmux display-message -p -t rel '#{alternate_on}')" = 0 ] || fail "still on the alternate screen"
  rel_screen_has BEFORE-THE-CALENDAR || fail "the screen from before the program did not come back"
}

# Through the start screen and the banner to the pager: year, quotation "hi",
# Enter at the exit question, a key for the banner page.
rel_to_pager() {
  rel_expect "Enter requested year" || return 1
  rel_type "${1:-1991}"
  rel_type "hi"
  rel_keys Enter
  rel_keys Enter
  rel_expect "To continue press a key" || return 1
  rel_keys Space
  rel_expect "S  M  T  W  T  F  S" || return 1
}

rel_note_or_error() { rel_screen_has "TIME :" || rel_screen_has "Error has occurred"; }
rel_not_showing() { ! rel_screen_has "$1"; }

# From the pager to the note editor of the highlighted day, answering the
# first-use messages when there are no note files yet.
rel_to_note_editor() {
  rel_keys Enter
  local i msg
  for i in 1 2 3; do
    rel_wait 5 rel_note_or_error || break
    rel_screen_has "TIME :" && return 0
    msg=$(rel_screen | grep -o -- '-- [a-z]*\.[a-z$]* --' | head -1)
    rel_keys Enter
    [ -n "$msg" ] && rel_wait 5 rel_not_showing "$msg"
  done
  rel_expect "TIME :"
}

# rel_check_notes: the note files of REL_DIR read back and checked; prints the
# notes one per line.
rel_check_notes() {
  python3 "$(dirname "${BASH_SOURCE[0]}")/reliability_check_notes.py" "$REL_DIR"
}

# rel_seed_notes DIR: runs the program once to write two notes on today ("seed
# one", "seed two") and leaves the two note files in DIR.
rel_seed_notes() {
  rel_start || return 1
  rel_to_pager && rel_to_note_editor && {
    rel_type "0930seed one"; rel_keys Enter Enter Enter Enter
    rel_expect "S  M  T  W  T  F  S"
    rel_keys Enter
    rel_expect "F3 - Add Note" && rel_keys F3
    rel_expect "TIME :" && { rel_type "1000seed two"; rel_keys Enter Enter Enter Enter; }
    rel_expect "S  M  T  W  T  F  S"
    rel_keys Escape
  }
  rel_wait 5 rel_screen_has "Main screen" && rel_keys x
  rel_exited 10 || fail "the seeding run did not end"
  cp "$REL_DIR"/index.n\$t "$REL_DIR"/notes.d\$t "$1"/ 2>/dev/null || fail "no note files were written"
  local seeded
  seeded=$(REL_DIR=$1 rel_check_notes) || fail "the seed files are not consistent"
  [ "$(printf '%s\n' "$seeded" | grep -c 'seed')" = 2 ] || fail "the seed files do not hold both notes"
  rel_cleanup
}

rel_finish() {
  rel_cleanup
  if [ "$REL_FAILURES" -ne 0 ]; then
    echo "$REL_FAILURES failure(s)" >&2
    exit 1
  fi
  echo "ok"
}
