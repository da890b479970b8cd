#!/usr/bin/env bash
# Builds the Debian package in BUILD_DIR (make deb): a release build with
# Debian's hardening flags, packed by CPack. Prints the package's path.
#   build_deb.sh BUILD_DIR [JOBS]
set -euo pipefail
build=${1:?usage: build_deb.sh BUILD_DIR [JOBS]}
jobs=${2:-$(nproc)}
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/ensure_deps.sh" deb

# The flags Debian builds its own packages with, every hardening feature on.
flag() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
# The package is built for users' machines: a new compiler's new warning must not
# stop it, so warnings are not errors here (make test keeps them errors).
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPERPCAL_TESTS=OFF \
  -DPERPCAL_WERROR=OFF -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$(flag CPPFLAGS) $(flag CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flag LDFLAGS)" > /dev/null
cmake --build "$build" -j"$jobs"
(cd "$build" && cpack -G DEB > cpack.log 2>&1) || { cat "$build/cpack.log" >&2; exit 1; }
ls "$build"/perpcal_*.deb
