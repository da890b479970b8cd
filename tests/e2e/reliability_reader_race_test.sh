#!/usr/bin/env bash
# perpcal-notes reading while the calendar saves: the calendar adds notes one
# after another (first notes of new days, and more notes on a day), while two
# loops run check, list and export on the same files. The files are sound at
# every moment, so no round may report damage or fail.
. "$(dirname "$0")/lib.sh"

NOTES_BIN=${PERPCAL_NOTES_BIN:-$E2E_ROOT/build/perpcal-notes}
case $NOTES_BIN in /*) ;; *) NOTES_BIN=$E2E_ROOT/$NOTES_BIN ;; esac
[ -x "$NOTES_BIN" ] || e2e_fail "no perpcal-notes at $NOTES_BIN"
ROUNDS=${RACE_ROUNDS:-300}  # reader rounds wanted, over both loops
MAX_NOTES=200

# One reader loop: rounds of check, list and export until told to stop. A
# round counts once both files exist; each failing command is logged.
reader() {
  local n=$1 rounds=0 cmd status
  until [ -e "$E2E_DIR/stop" ]; do
    if [ ! -e "$E2E_WORK/notes.d\$t" ] || [ ! -e "$E2E_WORK/index.n\$t" ]; then
      sleep 0.02
      continue
    fi
    for cmd in check list "export --format ics"; do
      status=0
      # shellcheck disable=SC2086
      "$NOTES_BIN" --dir "$E2E_WORK" $cmd >"$E2E_DIR/out.$n" 2>"$E2E_DIR/err.$n" || status=$?
      if [ "$status" != 0 ]; then
        { echo "round $rounds: $cmd exited $status"; grep -v '^  ' "$E2E_DIR/err.$n" "$E2E_DIR/out.$n" | head -3; } \
          >>"$E2E_DIR/false.$n"
      fi
    done
    rounds=$((rounds + 1))
    echo "$rounds" >"$E2E_DIR/rounds.$n.tmp" && mv "$E2E_DIR/rounds.$n.tmp" "$E2E_DIR/rounds.$n"
  done
}

rounds_done() { echo $(( $(cat "$E2E_DIR/rounds.1" 2>/dev/null || echo 0) + $(cat "$E2E_DIR/rounds.2" 2>/dev/null || echo 0) )); }
pager_back() { ! e2e_capture | grep -qF "TIME :" && e2e_capture | grep -qF "S  M  T  W  T  F  S"; }

e2e_start '1991-03-15 10:00:00'
e2e_wait_for "Enter requested year"
e2e_type 1991
e2e_type hi
e2e_keys Enter Enter
e2e_wait_for "To continue press a key"
e2e_keys Space
e2e_wait_for "S  M  T  W  T  F  S"

reader 1 & r1=$!
reader 2 & r2=$!

saved=0
while [ "$saved" -lt "$MAX_NOTES" ] && { [ "$saved" -lt 10 ] || [ "$(rounds_done)" -lt "$ROUNDS" ]; }; do
  if [ "$saved" = 0 ]; then  # the very first use: both files are created
    e2e_keys Enter
    e2e_wait_for "open -- index.n\$t --"
    e2e_keys Enter
    e2e_wait_for "open -- notes.d\$t --"
    e2e_keys Enter
  elif [ $((saved % 4)) = 0 ]; then  # a new day: its first note
    e2e_keys Right Enter
  else  # one more note on the day
    e2e_keys Enter
    e2e_wait_for "F3 - Add Note"
    e2e_keys F3
  fi
  e2e_wait_for "TIME :"
  e2e_type "1000note $saved"
  e2e_keys Enter Enter Enter Enter
  e2e_eventually "the pager after note $saved" pager_back
  saved=$((saved + 1))
done
: >"$E2E_DIR/stop"
wait "$r1" "$r2"

rounds=$(rounds_done)
false_reports=$(cat "$E2E_DIR"/false.* 2>/dev/null | grep -c '^round' || true)
echo "notes saved: $saved, reader rounds: $rounds (3 commands each), false reports: $false_reports"
[ "$false_reports" = 0 ] || { cat "$E2E_DIR"/false.* | head -20 >&2; e2e_fail "a reader reported damage during a save"; }
[ "$rounds" -ge "$ROUNDS" ] || e2e_fail "only $rounds reader rounds"
final=$("$NOTES_BIN" --dir "$E2E_WORK" check | tail -1)
[ "$final" = "sound: 1 year, $saved notes" ] || e2e_fail "the files at the end: $final"
e2e_keys Escape
e2e_pass
