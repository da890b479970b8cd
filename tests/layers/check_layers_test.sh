#!/usr/bin/env bash
# The include check on a small tree of its own: it passes includes that follow
# the layers, directly or through a layer below, and refuses each wrong way.
set -euo pipefail
check=$1
tree=$(mktemp -d "${TMPDIR:-/tmp}/perpcal-layers-XXXXXX")
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/src/low" "$tree/src/mid" "$tree/src/top" "$tree/src/tty"
printf 'low:\nmid:low\ntop:mid\ntty:\ntop/main.cpp:top,tty\ntty/main.cpp:tty\n' > "$tree/layers.txt"

plant() {  # FILE TEXT
  printf '%s\n' "$2" > "$tree/src/$1"
}
expect() {  # WANT(pass|fail) WHAT
  if python3 "$check" "$tree/layers.txt" "$tree/src" > "$tree/out" 2>&1; then got=pass; else got=fail; fi
  if [ "$got" != "$1" ]; then
    echo "FAIL: $2: the check said $got" >&2
    cat "$tree/out" >&2
    exit 1
  fi
}

plant low/a.hpp '#include <cstdint>'
plant mid/b.cpp '#include "low/a.hpp"'
plant top/c.cpp '#include "mid/b.hpp"
#include "low/a.hpp"'
plant top/main.cpp '#include "tty/d.hpp"'
expect pass "includes down the layers, and a program over two of them"

plant low/bad.cpp '#include "mid/b.hpp"'
expect fail "a lower layer including a higher one"
rm "$tree/src/low/bad.cpp"

plant low/bad.cpp '#include <mid/b.hpp>'
expect fail "a higher layer's header in angle brackets"
rm "$tree/src/low/bad.cpp"

plant top/bad.cpp '#  include "tty/d.hpp"'
expect fail "a library including one it does not link, only its program does"
rm "$tree/src/top/bad.cpp"

plant mid/bad.hpp '#include "support/scratch_dir.hpp"'
expect fail "a header from outside src/"
rm "$tree/src/mid/bad.hpp"

plant mid/bad.cpp '#include <ncursesw/curses.h>'
expect fail "curses outside the terminal layer"
rm "$tree/src/mid/bad.cpp"

expect pass "the tree put back"
echo "the include check passes the layers and refuses each wrong include"
