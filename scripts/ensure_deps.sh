#!/usr/bin/env bash
# Makes sure the Debian packages that one purpose needs are installed, and no more:
#   ensure_deps.sh [build] [test] [bench] [fuzz] [deb]
# The build set is always checked (every purpose builds); the others are added by
# name. Missing packages are installed when run as root, otherwise the exact
# apt-get line is printed and the script fails, so that a user who is not root
# and has what building needs builds without being asked for test tools.
#   ensure_deps.sh --list SET...   prints "package probe" for each, and checks nothing
# ENSURE_DEPS_ROOT puts the probes under another root (the tests use a tree of
# their own to see what would be asked for).
set -euo pipefail

# One line per package, "package:probe": a file or command that shows the package
# is installed, as a pattern so that a newer compiler or library release still counts.
deps_build=(
  "g++:/usr/bin/g++"
  "cmake:/usr/bin/cmake"
  "make:/usr/bin/make"
)
# The programs read the terminfo database themselves; the tests and benchmarks
# hold them to the terminfo library.
deps_test=(
  "pkg-config:/usr/bin/pkg-config"
  "libncurses-dev:/usr/include/ncursesw/ncurses.h"
  "libgtest-dev:/usr/include/gtest/gtest.h"
  "libgmock-dev:/usr/include/gmock/gmock.h"
  "tmux:/usr/bin/tmux"
  "libfaketime:/usr/lib/*/faketime/libfaketime.so.1"
  "faketime:/usr/bin/faketime"
  "strace:/usr/bin/strace"
  "python3:/usr/bin/python3"
  "clang:/usr/bin/clang++"
  "libclang-rt-dev:/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-*.a"
  "calcurse:/usr/bin/calcurse"
  "khal:/usr/bin/khal"
  "vdirsyncer:/usr/bin/vdirsyncer"
  "radicale:/usr/bin/radicale"
  "chromium:/usr/bin/chromium"
  "poppler-utils:/usr/bin/pdfinfo"
  "ncal:/usr/bin/ncal"
  "curl:/usr/bin/curl"
  "dpkg-dev:/usr/bin/dpkg-shlibdeps"
  "file:/usr/bin/file"
  "lintian:/usr/bin/lintian"
  "man-db:/usr/bin/man"
  "bash-completion:/usr/share/bash-completion/bash_completion"
  "ncurses-term:/usr/share/terminfo/x/x10term"
)
deps_bench=(
  "pkg-config:/usr/bin/pkg-config"
  "libncurses-dev:/usr/include/ncursesw/ncurses.h"
  "libbenchmark-dev:/usr/include/benchmark/benchmark.h"
  "calcurse:/usr/bin/calcurse"
  "python3:/usr/bin/python3"
)
deps_fuzz=(
  "clang:/usr/bin/clang++"
  "libclang-rt-dev:/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-*.a"
)
deps_deb=(
  "dpkg-dev:/usr/bin/dpkg-shlibdeps"
  "file:/usr/bin/file"
)

usage() {
  echo "usage: $0 [--list] [build|test|bench|fuzz|deb]..." >&2
  exit 2
}

list_only=false
if [ "${1:-}" = --list ]; then
  list_only=true
  shift
fi
sets=(build)
for set in "$@"; do
  case $set in
    build | test | bench | fuzz | deb) sets+=("$set") ;;
    *) usage ;;
  esac
done

# Each package once, in the order the sets name them.
declare -A seen=()
entries=()
for set in "${sets[@]}"; do
  declare -n list=deps_$set
  for entry in "${list[@]}"; do
    [ -n "${seen[${entry%%:*}]:-}" ] && continue
    seen[${entry%%:*}]=1
    entries+=("$entry")
  done
  unset -n list
done

if $list_only; then
  for entry in "${entries[@]}"; do echo "${entry%%:*} ${entry#*:}"; done
  exit 0
fi

missing=()
for entry in "${entries[@]}"; do
  compgen -G "${ENSURE_DEPS_ROOT:-}${entry#*:}" > /dev/null || missing+=("${entry%%:*}")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# Other users of the machine may hold the package lock for a while.
apt=(apt-get -o DPkg::Lock::Timeout=600)
if [ "$(id -u)" -eq 0 ] && command -v apt-get > /dev/null; then
  echo "Installing the packages missing for ${sets[*]}: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  # Stale lists only matter if the install then fails, and it says so.
  "${apt[@]}" update -qq >&2 || echo "apt-get update failed; installing from the lists at hand" >&2
  "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" >&2
  exit 0
fi

echo "Missing packages for ${sets[*]}. Install them with:" >&2
echo "  sudo apt-get install --no-install-recommends ${missing[*]}" >&2
exit 1
