#!/bin/bash
# The installed note tool from outside: install with its manual pages, read
# note files made byte by byte here, and the exit statuses a script relies on.
set -euo pipefail

bin=${PERPCAL_NOTES_BIN:?PERPCAL_NOTES_BIN must name the built perpcal-notes}
build_dir=$(dirname "$bin")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Installs both programs and the three pages under a scratch prefix.
cmake --install "$build_dir" --prefix "$work/prefix" > /dev/null
tool="$work/prefix/bin/perpcal-notes"
[ -x "$tool" ] || fail "perpcal-notes not installed"
for page in man1/perpcal.1 man1/perpcal-notes.1 man5/perpcal-notes.5; do
  [ -f "$work/prefix/share/man/$page" ] || fail "$page not installed"
  if command -v man > /dev/null; then
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$work/prefix/share/man/$page" 2>&1 > /dev/null)
    [ -z "$warnings" ] || fail "$page: $warnings"
  fi
done

[ "$("$tool" --version)" = "perpcal-notes 1.0.0" ] || fail "--version"

status=0; "$tool" frobnicate 2> "$work/err" || status=$?
[ "$status" = 2 ] || fail "bad usage exits with $status"
grep -q "unknown command 'frobnicate'" "$work/err" || fail "bad usage message"

mkdir "$work/notes"
status=0; "$tool" --dir "$work/notes" list 2> "$work/err" || status=$?
[ "$status" = 1 ] || fail "missing files exit with $status"
grep -q "index.n\$t: No such file or directory" "$work/err" || fail "missing file message"
[ ! -e "$work/notes/index.n\$t" ] || fail "the tool created a file"

# One note, the 15th of March 1992 (slot 17), at 10:30: "Dentist".
{
  printf '\xc8\x07'
  head -c 2016 /dev/zero | tr '\0' '\377'
} > "$work/index"
{ head -c 406 "$work/index"; printf '\0\0\0\0'; tail -c +411 "$work/index"; } > "$work/notes/index.n\$t"
{
  printf '1030MAR 15,1992\0\0\0\0Dentist'
  head -c 153 /dev/zero
} > "$work/notes/notes.d\$t"
[ "$(stat -c %s "$work/notes/index.n\$t")" = 2018 ] || fail "index fixture size"
[ "$(stat -c %s "$work/notes/notes.d\$t")" = 179 ] || fail "note fixture size"

(cd "$work/notes" && "$tool" list) > "$work/list"
printf '1992-03-15 10:30\n    Dentist\n' | cmp -s - "$work/list" || fail "list: $(cat "$work/list")"

(cd "$work/notes" && "$tool" check) > "$work/check"
[ "$(tail -n 1 "$work/check")" = "sound: 1 year, 1 note" ] || fail "check: $(cat "$work/check")"

SOURCE_DATE_EPOCH=0 "$tool" --dir "$work/notes" export --format ics > "$work/ics"
grep -q $'^DTSTAMP:19700101T000000Z\r$' "$work/ics" || fail "SOURCE_DATE_EPOCH not used"
grep -q $'^DTSTART:19920315T103000\r$' "$work/ics" || fail "ics start"

# Damage: a chain pointing past the end of the file.
printf '\x00\x10\x00\x00' | dd of="$work/notes/notes.d\$t" bs=1 seek=15 conv=notrunc status=none
status=0; "$tool" --dir "$work/notes" check > "$work/check" || status=$?
[ "$status" = 1 ] || fail "damaged check exits with $status"
tail -n 1 "$work/check" | grep -q '^damaged: pointers out of bounds 1$' || fail "damage: $(cat "$work/check")"
echo "notes tool e2e: every check passed"
