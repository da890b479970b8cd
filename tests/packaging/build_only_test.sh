#!/usr/bin/env bash
# A user who is not root and has only what building needs: the dependency script
# asks nothing for the build and names the exact packages each other purpose
# lacks, and `make build` then builds both programs without a prompt and without
# looking for a test tool. The script's probes look into a scratch tree that
# holds only the build set's files, so the test needs no second machine.
set -euo pipefail

src=${PERPCAL_SOURCE_DIR:?PERPCAL_SOURCE_DIR must name the source tree}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
chmod 755 "$work"

# As root the test runs everything as nobody; any other user is already not root.
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
user_run() {
  env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS HOME="$work/home" ENSURE_DEPS_ROOT="$work/probes" \
    "${as_user[@]}" "$@"
}

mkdir -p "$work/home" "$work/src"

# A copy of the sources (no build trees, no repository) that the user can read
# wherever the checkout lies (a 0700 temporary folder of root's, say).
for entry in "$src"/* "$src"/.[!.]*; do
  [ -e "$entry" ] || continue
  case $(basename "$entry") in .git) continue ;; esac
  [ -e "$entry/CMakeCache.txt" ] && continue
  cp -r "$entry" "$work/src/"
done
[ ${#as_user[@]} -eq 0 ] || chown -R nobody "$work/src"

# The scratch tree: each build probe present (a pattern's wildcards made real names).
deps=$work/src/scripts/ensure_deps.sh
while read -r package probe; do
  mkdir -p "$(dirname "$work/probes${probe//\*/x}")"
  touch "$work/probes${probe//\*/x}"
done < <(bash "$deps" --list build)
[ ${#as_user[@]} -eq 0 ] || chown nobody "$work/home"

status=0
out=$(user_run bash "$deps" 2>&1) || status=$?
[ "$status" = 0 ] && [ -z "$out" ] || fail "the build set asked ($status): $out"

# Each other set: exit 1 and the one apt-get line with its own packages only.
for set in test bench fuzz deb; do
  wanted=$(comm -13 <(bash "$deps" --list build | cut -d' ' -f1 | sort) \
    <(bash "$deps" --list "$set" | cut -d' ' -f1 | sort) | paste -sd' ')
  status=0
  out=$(user_run bash "$deps" "$set" 2>&1) || status=$?
  [ "$status" = 1 ] || fail "$set: exit $status without its packages"
  line=$(grep 'apt-get install' <<< "$out") || fail "$set: no apt-get line in: $out"
  got=$(tr ' ' '\n' <<< "${line#*--no-install-recommends }" | sort | paste -sd' ')
  [ "$got" = "$wanted" ] || fail "$set asks for '$got', not '$wanted'"
done

# The real build.
user_run make -s -C "$work/src" build BUILD="$work/src/build" JOBS="${PERPCAL_TEST_JOBS:-4}" \
  > "$work/build.log" 2>&1 || { cat "$work/build.log" >&2; fail "make build as a user"; }
[ -x "$work/src/build/perpcal" ] || fail "no perpcal built"
user_run "$work/src/build/perpcal-notes" --version > /dev/null || fail "the built perpcal-notes"
if grep -iE '^(GTest|GMock|benchmark)[A-Za-z_]*:' "$work/src/build/CMakeCache.txt"; then
  fail "the build looked for a test or benchmark library"
fi
echo "PASS: build_only"
