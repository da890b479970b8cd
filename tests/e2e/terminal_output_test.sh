#!/usr/bin/env bash
# What the program writes to its terminal, byte by byte, on a pseudo-terminal of
# 80x25: it enters the alternate screen, redraws only the cells a key changed
# (never the whole screen), reads an escape sequence whose bytes arrive apart as
# one key, and leaves the alternate screen when Esc ends it.
. "$(dirname "$0")/lib.sh"
e2e_require python3

E2E_CLOCK_PIDS=$E2E_DIR/clock_pids PYTHONPATH=$(dirname "$0") python3 - "$PERPCAL_BIN" \
  $(e2e_faketime_env '1991-03-15 10:00:00') <<'EOF' || e2e_fail "the program's output to its terminal is wrong"
import os, sys, time
import pty_program

pid, fd = pty_program.start(sys.argv[1], sys.argv[2:])

failures = []
def check(ok, what, data=b""):
    if not ok:
        failures.append(f"{what}: {data[:300]!r}")

def read_until_quiet(quiet=0.5):
    return pty_program.read_until_quiet(fd, quiet)

CLEARS = (b"\x1b[2J", b"\x1b[H\x1b[J", b"\x1b[J")
SHADE = "\u2591".encode()
MESSAGE = b"I/O error  - non-numeric character data entered"

first = read_until_quiet()
check(first.startswith(b"\x1b[?1049h"), "the alternate screen is entered first", first)
check(first.count(SHADE) >= 80 * 25 - 3 * 35, "the start screen is drawn", first)

# One digit in the year field: that cell and nothing else.
os.write(fd, b"1")
digit = read_until_quiet()
check(b"1" in digit and len(digit) < 64, "one typed digit redraws one cell", digit)
check(not any(c in digit for c in CLEARS), "no clear for one typed digit", digit)

# The non-numeric message, then its removal: the bottom line and the field only.
os.write(fd, b"q")
message = read_until_quiet()
check(MESSAGE in message and len(message) < 160,
      "the message alone is drawn", message)
os.write(fd, b"x")
restored = read_until_quiet()
check(restored.count(SHADE) == len(MESSAGE) and not any(c in restored for c in CLEARS),
      "only the message's cells are put back", restored)

# Up, its bytes 80 ms apart: one key (the keypad's 8 in a number field), not an
# Esc that would end the program.
os.write(fd, b"\x1b[")
time.sleep(0.08)
os.write(fd, b"A")
up = read_until_quiet()
check(b"8" in up and len(up) < 64, "a split sequence is one key", up)

# Esc alone ends the run at once; the shell's screen comes back.
os.write(fd, b"\x1b")
last = read_until_quiet(quiet=1.0)
check(b"\x1b[?1049l" in last, "the alternate screen is left", last)
_, status = os.waitpid(pid, 0)
check(os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0, f"Esc ends with 0 (got {status})")

for failure in failures:
    print("  " + failure, file=sys.stderr)
sys.exit(1 if failures else 0)
EOF

e2e_pass
