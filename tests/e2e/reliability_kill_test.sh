#!/usr/bin/env bash
# The real program killed (SIGKILL, injected by strace) at each write to the note
# files while it stores a first note of a day, a note added with F3 and a note
# rewritten on the walk. After each kill the files must still hold every earlier
# note on its day, and no chain may reach a note that was never completely
# written. The call count goes up until the visit completes without a kill.
source "$(dirname "$0")/reliability_lib.sh"

SEED=$(mktemp -d "${TMPDIR:-/tmp}/perpcal-rel-seed-XXXXXX")
trap 'rel_cleanup; rm -rf "$SEED"' EXIT
rel_seed_notes "$SEED"
REL_SEED=$SEED

# The keys of each visit, from the pager (cursor on today, which has the two seed
# notes). On the walk the second note's lines show once its time is passed.
visit_keys() {
  case $1 in
    first) rel_keys Right && rel_to_note_editor && rel_type "1200killed" && rel_keys Enter Enter Enter Enter ;;
    added) rel_keys Enter && rel_expect "F3 - Add Note" && rel_keys F3 && rel_expect "TIME :" &&
             rel_type "1300added" && rel_keys Enter Enter Enter Enter ;;
    rewritten) rel_keys Enter && rel_expect "F3 - Add Note" && rel_keys F4 && rel_expect "TIME :" &&
                 rel_type "1111edited" && rel_keys Enter Enter Enter Enter Enter Enter &&
                 rel_wait 5 rel_screen_has "seed two" && rel_keys Enter Enter Enter Enter ;;
  esac
}
# The text each visit stores, and the seed note a rewrite may replace.
new_text() { case $1 in first) echo killed ;; added) echo added ;; rewritten) echo edited ;; esac; }

visit_over() { [ -s "$REL_DIR/status" ] || ! rel_screen_has "TIME :"; }

points=0
lost=0
# Killed on entering the n-th pwrite (the record not written) and on entering the
# n-th fsync (the record written, not yet flushed, nothing after it done).
for point in "first pwrite64" "added pwrite64" "rewritten pwrite64" \
             "first fsync" "added fsync" "rewritten fsync"; do
  read -r visit call <<<"$point"
  completed=0
  for n in 1 2 3 4 5 6 7 8; do
    rel_start "strace -f -qq -o /dev/null -e trace=$call -e inject=$call:signal=KILL:when=$n" || break
    rel_to_pager || { rel_cleanup; break; }
    visit_keys "$visit"
    rel_wait 10 visit_over || fail "$visit, $call $n: the visit neither ended nor was killed"
    if [ -s "$REL_DIR/status" ]; then
      [ "$(rel_status)" = 137 ] || fail "$visit, $call $n: exit status $(rel_status), not 137 (killed)"
      points=$((points + 1))
    else
      completed=1
      rel_keys Escape
      rel_wait 5 rel_screen_has "Main screen" && rel_keys x
      rel_exited 10 || fail "$visit: the complete visit did not end"
    fi
    notes=$(rel_check_notes) || fail "$visit, $call $n: the note files are not consistent"
    for s in "seed one" "seed two"; do
      printf '%s\n' "$notes" | grep -q "$s" ||
        { [ "$visit" = rewritten ] && [ "$s" = "seed one" ] && printf '%s\n' "$notes" | grep -q edited; } ||
        { fail "$visit, $call $n: the note '$s' was lost"; lost=$((lost + 1)); }
    done
    if [ $completed = 1 ]; then
      printf '%s\n' "$notes" | grep -q "$(new_text "$visit")" || fail "$visit: the complete visit stored nothing"
      rel_cleanup
      break
    fi
    rel_cleanup
  done
  [ $completed = 1 ] || fail "$visit: no run got through the visit"
done

echo "kill points tried: $points, notes lost: $lost"
rel_finish
