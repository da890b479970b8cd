#!/usr/bin/env bash
# Makes sure the Debian packages that the build and the tests need are installed:
# installs the missing ones when run as root, otherwise names the command and stops.
set -euo pipefail

# package : a file or command that shows it is installed (a pattern, so that a
# newer compiler release still counts)
needs=(
  "g++:/usr/bin/g++"
  "cmake:/usr/bin/cmake"
  "make:/usr/bin/make"
  "pkg-config:/usr/bin/pkg-config"
  "libncurses-dev:/usr/include/ncursesw/ncurses.h"
  "libgtest-dev:/usr/include/gtest/gtest.h"
  "libgmock-dev:/usr/include/gmock/gmock.h"
  "libbenchmark-dev:/usr/include/benchmark/benchmark.h"
  "tmux:/usr/bin/tmux"
  "libfaketime:/usr/lib/*/faketime/libfaketime.so.1"
  "strace:/usr/bin/strace"
  "clang:/usr/bin/clang++"
  "libclang-rt-dev:/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-*.a"
  "calcurse:/usr/bin/calcurse"
  "python3:/usr/bin/python3"
  "radicale:/usr/bin/radicale"
  "vdirsyncer:/usr/bin/vdirsyncer"
  "khal:/usr/bin/khal"
  "curl:/usr/bin/curl"
)

missing=()
for entry in "${needs[@]}"; do
  pkg=${entry%%:*}
  probe=${entry#*:}
  compgen -G "$probe" > /dev/null || missing+=("$pkg")
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
  echo "Installing missing packages: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >&2
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
  exit 0
fi

echo "Missing packages. Install them with:" >&2
echo "  sudo apt-get install ${missing[*]}" >&2
exit 1
