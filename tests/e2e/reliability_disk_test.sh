#!/usr/bin/env bash
# A full disk under the real program: the note files may not grow past a limit
# (RLIMIT_FSIZE, with SIGXFSZ ignored so that a write fails instead of killing),
# set so that a new note is cut short. The program must show a message and go
# on; every earlier note must be intact, and with space again a new note is
# taken and the old ones are still there.
source "$(dirname "$0")/reliability_lib.sh"

SEED=$(mktemp -d "${TMPDIR:-/tmp}/perpcal-rel-seed-XXXXXX")
trap 'rel_cleanup; rm -rf "$SEED"' EXIT
rel_seed_notes "$SEED"
REL_SEED=$SEED
notes_size=$(stat -c %s "$SEED/notes.d\$t")
index_size=$(stat -c %s "$SEED/index.n\$t")

write_failed_shown() { rel_screen | tail -1 | grep -q 'Error has occurred while attempting write'; }
points=0
lost=0
# Limits: the new note cut in half; the note file full; and, for a note in a
# year that has no index record yet, the index full while the note fits.
for case in "$((notes_size + 90)) 1991" "$notes_size 1991" "$index_size 1992"; do
  read -r limit year <<<"$case"
  rel_start "trap '' XFSZ; prlimit --fsize=$limit" || continue
  points=$((points + 1))
  if rel_to_pager "$year"; then
    # Tomorrow: a new day (its first note needs the index too).
    rel_keys Right
    rel_to_note_editor && { rel_type "1200disk full"; rel_keys Enter Enter Enter Enter; }
    if rel_wait 5 write_failed_shown; then
      rel_keys Enter
    else
      fail "limit $limit: no message about the failed write"
    fi
    rel_expect "S  M  T  W  T  F  S" || fail "limit $limit: the program did not go on"
    rel_keys Escape
    rel_wait 5 rel_screen_has "Main screen" && rel_keys x
    rel_exited 10 || fail "limit $limit: the program did not end"
  fi
  notes=$(rel_check_notes) || fail "limit $limit: the note files are not consistent"
  for n in "seed one" "seed two"; do
    printf '%s\n' "$notes" | grep -q "$n" || { fail "limit $limit: the note '$n' was lost"; lost=$((lost + 1)); }
  done

  # Space again, in the same files: another day's note is taken.
  again=$SEED/again-$limit
  mkdir -p "$again"
  cp "$REL_DIR"/index.n\$t "$REL_DIR"/notes.d\$t "$again/"
  rel_cleanup
  REL_SEED=$again rel_start
  if rel_to_pager; then
    rel_keys Left
    rel_to_note_editor && { rel_type "1300space again"; rel_keys Enter Enter Enter Enter; }
    rel_expect "S  M  T  W  T  F  S"
    rel_keys Escape
    rel_wait 5 rel_screen_has "Main screen" && rel_keys x
    rel_exited 10 || fail "limit $limit, space again: the program did not end"
  fi
  notes=$(rel_check_notes) || fail "limit $limit, space again: the note files are not consistent"
  for n in "seed one" "seed two" "space again"; do
    printf '%s\n' "$notes" | grep -q "$n" || fail "limit $limit, space again: the note '$n' is missing"
  done
  rel_cleanup
done

echo "disk-full points tried: $points, notes lost: $lost"
rel_finish
