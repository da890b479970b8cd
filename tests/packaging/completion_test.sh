#!/usr/bin/env bash
# The bash completion of perpcal-notes as bash-completion loads it from where
# `cmake --install` puts it, driven as readline drives it (COMP_WORDS, COMP_CWORD).
set -euo pipefail

bin=${PERPCAL_NOTES_BIN:?PERPCAL_NOTES_BIN must name the built perpcal-notes}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$(dirname "$bin")" --prefix "$work/prefix" > /dev/null
[ -f "$work/prefix/share/bash-completion/completions/perpcal-notes" ] ||
  fail "the completion is not installed where bash-completion looks"

# A directory to complete names in: two files and two directories, one with a blank.
mkdir -p "$work/here/notes dir" "$work/here/vdir"
touch "$work/here/events.ics" "$work/here/extra.ics"

# What --help shows must complete: every command, each command's options, and the
# values an option lists ("--format ics|json|text"). One "command --option [values]"
# per line, read from the usage part of each line of the Commands section.
usage=$("$bin" --help | sed -n '/^Commands:/,/^$/p')
commands=$(sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p' <<< "$usage")
[ -n "$commands" ] || fail "no commands read from --help"
options=$(awk '
  /^  [a-z]/ { split($0, words, " "); command = words[1] }
  # A wrapped description stands far right; a wrapped usage line just indented.
  command != "" && !/^                    / {
    line = $0; sub(/^ +/, "", line); sub(/   .*/, "", line)
    while (match(line, /--[a-z][a-z-]*( [a-z0-9]+(\|[a-z0-9]+)+)?/)) {
      print command, substr(line, RSTART, RLENGTH); line = substr(line, RSTART + RLENGTH)
    }
  }' <<< "$usage")
grep -q -- '--format ics|' <<< "$options" || fail "export's formats not read from --help: $options"

cd "$work/here"
export XDG_DATA_DIRS=$work/prefix/share
bash --norc --noprofile -s "$commands" "$options" <<'EOS' || exit 1
. /usr/share/bash-completion/bash_completion
set -u
fail() { echo "FAIL: $*" >&2; exit 1; }

# bash-completion finds the file by the command's name.
__load_completion perpcal-notes || fail "bash-completion did not load perpcal-notes"
[[ $(complete -p perpcal-notes) == *"-F _perpcal_notes "* ]] || fail "$(complete -p perpcal-notes)"

# The replies for the words after the program name; the word being completed is
# the last (an empty one when the line ends in a blank). Replies come sorted.
complete_words() {
  COMP_WORDS=(perpcal-notes "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _perpcal_notes perpcal-notes "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd'|'
}

commands_line=$(printf '%s\n' add calendar check delete export import list print search sync | paste -sd'|')
#     expected replies (| between)          the words
while IFS=';' read -r expected words; do
  read -ra argv <<< "$words"
  [[ $words == *' ' || -z $words ]] && argv+=('')
  got=$(complete_words "${argv[@]}")
  expected=${expected//COMMANDS/$commands_line}
  [ "$got" = "$expected" ] ||
    fail "'perpcal-notes $words': got '$got', expected '$expected'"
done <<'CASES'
COMMANDS;
COMMANDS;--dir . 
COMMANDS;--dir=. 
export;ex
--day|--dir|--format|--help|--month|--version|--year;export --
--format;export --f
--day|--dir|--help|--month|--version|--year;list -
--dir|--help|--version;check --
--dir|--help|--version;--
ics|json|text;export --format 
json;export --format = j
ics|json|text;export --format =
--format=json;export --format=j
--format=ics|--format=json|--format=text;export --format=
notes dir|vdir;--dir 
notes dir|vdir;sync 
events.ics|extra.ics|notes dir|vdir;import 
extra.ics;import ex
;export --year 
;add 2026-01-01 -- --t
--dir|--help|--time|--version;add 2026-01-01 --time 10:00 --
--force;sync vdir --f
always|auto|never;calendar --color 
--list;calendar --year 2026 --from 2026-01 --l
a4|letter;print --paper 
notes dir;print --output notes
;search --day 3 
CASES

for command in $1; do
  [[ "|$(complete_words "")|" == *"|$command|"* ]] || fail "'$command' from --help is not completed"
done
while read -r command option values; do
  [[ "|$(complete_words "$command" --)|" == *"|$option|"* ]] ||
    fail "'$command $option' from --help is not completed"
  [ -z "$values" ] || [ "$(complete_words "$command" "$option" "")" = \
    "$(tr '|' '\n' <<< "$values" | LC_ALL=C sort | paste -sd'|')" ] ||
    fail "'$command $option' does not complete $values"
done <<< "$2"
EOS
echo "PASS: completion"
