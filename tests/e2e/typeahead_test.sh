#!/usr/bin/env bash
# Keys that come faster than frames. On a pseudo-terminal: pager keys written in
# one burst leave the same picture as the same keys sent one by one, with fewer
# bytes (no frame for the keys in between), and an escape sequence whose bytes
# come apart is one key. In tmux: the same, as a user's terminal shows it.
. "$(dirname "$0")/lib.sh"
e2e_require python3

# Up to the pager, then Right, Down, PgDn, Left, Up, PgUp, Esc to the menu and U
# back to the pager as it started, and Right: the picture at the end differs from
# the start by one cursor move, while the keys on the way redraw whole pages.
E2E_CLOCK_PIDS=$E2E_DIR/clock_pids PYTHONPATH=$(dirname "$0") python3 - "$PERPCAL_BIN" \
  "$VT_REPLAY_BIN" "$E2E_DIR" $(e2e_faketime_env '1991-03-15 10:00:00') <<'EOF' || e2e_fail "typed-ahead keys on a pty"
import os, subprocess, sys, time
import pty_program

program, replay, scratch = sys.argv[1:4]
START = [b"1", b"9", b"9", b"1", b"h", b"i", b"\r", b"\r", b" "]
BURST = [b"\x1b[C"] * 5 + [b"\x1b[B"] * 3 + [b"\x1b[6~", b"\x1b[D", b"\x1b[A", b"\x1b[5~",
         b"\x1b", b"u", b"\x1b[C"]

def start():
    return pty_program.start(program, sys.argv[4:], scratch)

def read_until_quiet(fd, quiet=0.4):
    return pty_program.read_until_quiet(fd, quiet)

def picture(data):
    return subprocess.run([replay], input=data, capture_output=True, check=True).stdout

def run(burst, split_up=False):
    pid, fd = start()
    out = read_until_quiet(fd)
    for key in START:
        os.write(fd, key)
        out += read_until_quiet(fd)
    before = len(out)
    if split_up:  # Up with its last byte 80 ms after the rest
        os.write(fd, b"\x1b[")
        time.sleep(0.08)
        os.write(fd, b"A")
        out += read_until_quiet(fd)
    elif burst:
        os.write(fd, b"".join(BURST))
        out += read_until_quiet(fd)
    else:
        for key in BURST:
            os.write(fd, key)
            out += read_until_quiet(fd)
    shown = picture(out)
    os.write(fd, b"\x1bx")  # the menu, then X: the end
    read_until_quiet(fd, quiet=1.0)
    os.waitpid(pid, 0)
    return shown, len(out) - before

failures = []
one_by_one, one_by_one_bytes = run(False)
burst, burst_bytes = run(True)
if burst != one_by_one:
    failures.append("the burst's picture differs from the keys one by one")
if not (one_by_one_bytes > 5000 and burst_bytes < 100):
    failures.append(f"the burst wrote {burst_bytes} bytes, one by one {one_by_one_bytes}")
split, _ = run(False, split_up=True)
if b"JANUARY" not in split or b"Exit Program" in split:
    failures.append("a split Up was not one key in the pager")
for failure in failures:
    print("  " + failure, file=sys.stderr)
sys.exit(1 if failures else 0)
EOF

# The same in tmux: once key by key, once in one burst, and a split Up against a whole one.
to_pager() {
  e2e_tmux kill-server 2>/dev/null || true
  rm -f "$E2E_DIR/status" "$E2E_DIR/pid"
  e2e_start '1991-03-15 10:00:00'
  e2e_on_to_pager_1991
}
# The screen once it has stayed the same for half a second.
settled() {
  local last now
  last=$(e2e_capture_sgr)
  while sleep 0.5; now=$(e2e_capture_sgr); [ "$now" != "$last" ]; do last=$now; done
  printf '%s\n' "$now"
}
KEYS=(Right Right Right Right Right Down Down Down NPage Left Up PPage Escape u Right)

to_pager
for key in "${KEYS[@]}"; do
  e2e_keys "$key"
  sleep 0.15
done
one_by_one=$(settled)
to_pager
e2e_keys "${KEYS[@]}"
burst=$(settled)
[ "$burst" = "$one_by_one" ] || e2e_fail "in tmux the burst's screen differs from the keys one by one"

to_pager
e2e_keys Up
whole=$(settled)
to_pager
e2e_bytes 1b 5b
sleep 0.08
e2e_bytes 41
split=$(settled)
[ "$split" = "$whole" ] || e2e_fail "in tmux a split Up differs from a whole one"

e2e_pass
