#!/usr/bin/env bash
# The Debian package from outside: built as `make deb` builds it, its files checked
# against the list a release must hold, unpacked into a scratch root and both
# programs run from there, its manual pages rendered, and lintian's verdict.
. "$(dirname "$0")/../e2e/lib.sh"

src=${PERPCAL_SOURCE_DIR:?PERPCAL_SOURCE_DIR must name the source tree}
build=${PERPCAL_DEB_BUILD:?PERPCAL_DEB_BUILD must name a build directory for the package}
version=${PERPCAL_VERSION:?PERPCAL_VERSION must give the project version}

# The test's own make: the outer make's flags and level are not this build's.
env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS make -s -C "$src" deb DEB_BUILD="$build" \
  JOBS="${PERPCAL_TEST_JOBS:-4}" > "$E2E_DIR/make.log" 2>&1 ||
  { cat "$E2E_DIR/make.log" >&2; e2e_fail "make deb failed"; }
deb=$build/perpcal_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || e2e_fail "no package at $deb"

# Contents: mode, owner and path of every entry, sizes and times aside.
dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }' > "$E2E_DIR/contents"
diff -u "$(dirname "$0")/deb_contents.txt" "$E2E_DIR/contents" >&2 ||
  e2e_fail "the package's files differ from deb_contents.txt"

fields=$(dpkg-deb -f "$deb" Package Version Section Maintainer Depends)
for want in "Package: perpcal" "Version: $version" "Section: utils" "Depends: .*libc6"; do
  grep -q "^$want" <<< "$fields" || e2e_fail "control field '$want' missing: $fields"
done

root=$E2E_DIR/root
dpkg-deb -x "$deb" "$root"
[ "$("$root/usr/bin/perpcal-notes" --version)" = "perpcal-notes $version" ] ||
  e2e_fail "perpcal-notes --version from the package"

# The pages render without a warning, and their footer names this release: the
# project's version and the sources' date (SOURCE_DATE_EPOCH, else the last commit).
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$src" log -1 --format=%ct 2> /dev/null || true)}
release_date='[0-9]{4}-[0-9]{2}-[0-9]{2}'
[ -z "$epoch" ] || release_date=$(date -u -d "@$epoch" +%Y-%m-%d)
for page in man1/perpcal.1.gz man1/perpcal-notes.1.gz man5/perpcal-notes.5.gz; do
  file=$root/usr/share/man/$page
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" 2>&1 > "$E2E_DIR/page")
  [ -z "$warnings" ] || e2e_fail "$page: $warnings"
  footer=$(grep -v '^$' "$E2E_DIR/page" | tail -n 1)
  [[ $footer =~ ^perpcal\ $version\ +$release_date\ + ]] ||
    e2e_fail "$page footer: '$footer'"
done
[ "$(zcat "$root/usr/share/doc/perpcal/changelog.gz" | head -n 1)" = \
  "perpcal ($version) unstable; urgency=medium" ] || e2e_fail "changelog's first line"

# No error and no warning; lintian's own output names the tag.
lintian --fail-on error,warning "$deb" > "$E2E_DIR/lintian" 2>&1 ||
  { cat "$E2E_DIR/lintian" >&2; e2e_fail "lintian"; }

# The calendar from the package, on a real terminal, to its start screen and out.
PERPCAL_BIN=$root/usr/bin/perpcal
e2e_start '1991-03-15 10:00:00'
e2e_wait_for ' Enter requested year of calendar :'
e2e_keys Escape
[ "$(e2e_wait_exit)" = 0 ] || e2e_fail "Esc on the start screen did not end with 0"
e2e_pass
