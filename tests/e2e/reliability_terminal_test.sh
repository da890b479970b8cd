#!/usr/bin/env bash
# The terminal under stress: 10,000 pasted characters into the year field and
# into a note line, an escape sequence no key uses, and a resize to 40x10 and
# back in the pager and in the note editor. The program must keep answering,
# show the size message, and give back the same grid.
source "$(dirname "$0")/reliability_lib.sh"

rel_screen_e() { rel_tmux capture-pane -e -p -t rel; }
rel_screen_is() { [ "$(rel_screen_e)" = "$(cat "$1")" ]; }

# 10,000 characters that no screen after the note editor acts on: digits and
# letters other than the menu's M, U, P and X (and no Q, which would end the
# start screen).
paste_text() {
  local chunk="1992abcdefghijklnorstvwyz0123456789 "
  local text=""
  while [ ${#text} -lt 10000 ]; do text+=$chunk; done
  printf '%s' "${text:0:10000}" >"$1"
}

# Pastes the 10,000 characters into the pane at once, as a terminal paste does.
paste_big() {
  paste_text "$REL_DIR/paste.txt"
  rel_tmux load-buffer -b big "$REL_DIR/paste.txt"
  rel_tmux paste-buffer -b big -t rel -d
}

# The year field: the paste runs through the start screen, the banner and the
# pager into the main menu, which waits; X must still end the program.
rel_start
rel_expect "Enter requested year"
paste_big
rel_wait 60 rel_screen_has "Main screen" || fail "year field paste: the program did not reach the main menu"
rel_keys x
rel_exited 10 || fail "year field paste: X did not end the program"
[ "$(rel_status)" = 45 ] || fail "year field paste: exit status $(rel_status), not 45"
rel_cleanup

# A note line: the first 160 characters fill the four lines of today's note and
# the rest goes to the pager and the main menu.
rel_start
if rel_to_pager && rel_to_note_editor; then
  rel_type "0800"
  paste_big
  rel_wait 60 rel_screen_has "Main screen" || fail "note line paste: the program did not reach the main menu"
  rel_keys x
  rel_exited 10 || fail "note line paste: X did not end the program"
  notes=$(rel_check_notes) || fail "note line paste: the note files are not consistent"
  printf '%s\n' "$notes" | grep -qF "1992abcdefghijklnorstvwyz0123456789 1992ab" ||
    fail "note line paste: the note does not hold the pasted text: $notes"
fi
rel_cleanup

# An escape sequence that is no key, in the year field: ignored, not taken for Esc.
rel_start
rel_expect "Enter requested year"
rel_type $'\e[99;99~'
rel_type $'\e[?1;2c'
rel_type $'\eOZ'
rel_type "19"
year_shows_19() { rel_screen | grep 'Enter requested year' | grep -q ':.19'; }
rel_wait 5 year_shows_19 ||
  fail "unknown escape sequence: the year field did not go on"
rel_alive || fail "unknown escape sequence ended the program"
rel_screen | tail -1 | grep -q "error" && fail "unknown escape sequence was taken for a key"
rel_cleanup

# Resizing to 40x10 shows the size message; back at 80x25 the grid is the same.
for where in pager editor; do
  rel_start
  rel_to_pager || { rel_cleanup; continue; }
  [ $where = editor ] && { rel_to_note_editor && rel_type "07"; }
  sleep 0.2
  rel_screen_e >"$REL_DIR/grid.before"
  rel_tmux resize-window -t rel -x 40 -y 10
  rel_wait 5 rel_screen_has "80" || fail "$where: no size message at 40x10"
  rel_screen_has "S  M  T  W  T  F  S" && fail "$where: the grid was still drawn at 40x10"
  rel_tmux resize-window -t rel -x 80 -y 25
  rel_wait 5 rel_screen_is "$REL_DIR/grid.before" || {
    fail "$where: the grid after resizing back differs"
    diff <(cat "$REL_DIR/grid.before") <(rel_screen_e) | head -10 >&2
  }
  rel_alive || fail "$where: the program ended on resize"
  rel_cleanup
done

rel_finish
