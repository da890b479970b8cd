#!/bin/bash
# The overviews from outside: calendar's day positions against Debian's cal for
# years across the range, its marks on a real terminal and in a pipe; print's
# planner opened in headless Chromium (a screenshot, the DOM read back, the boxes
# measured) and printed to PDF (pages and paper size read by pdfinfo); bad input.
set -euo pipefail

bin=${PERPCAL_NOTES_BIN:?PERPCAL_NOTES_BIN must name the built perpcal-notes}
here=$(cd "$(dirname "$0")" && pwd)
helper="$here/overview_helper.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export LC_ALL=C.UTF-8 TZ=UTC
unset NO_COLOR COLUMNS

# --- calendar: every day where cal puts it. The calendar follows the Gregorian
# rule, as cal does after 1752, so 2100 has no 29 February in either.
mkdir "$work/empty"
: > "$work/empty/index.n\$t"
: > "$work/empty/notes.d\$t"
for year in 1985 2000 2100 2985; do
  "$bin" --dir "$work/empty" calendar --year "$year" > "$work/mine"
  cal -y "$year" > "$work/cal"
  python3 "$helper" days "$work/mine" > "$work/mine.days"
  python3 "$helper" days "$work/cal" cal > "$work/cal.days"
  days=$(wc -l < "$work/mine.days")
  expected=365
  [ "$year" = 2000 ] && expected=366
  [ "$days" = "$expected" ] || fail "$year: $days days read"
  cmp -s "$work/mine.days" "$work/cal.days" ||
    fail "$year differs from cal: $(diff "$work/mine.days" "$work/cal.days" | head -5)"
done
grep -q '^2 29 ' "$work/mine.days" && fail "2985 has a 29 February"

# The notes of the browser checks below, in a year where 29 February and a
# two-digit Sunday in the first column both have notes.
python3 - > "$work/notes.json" <<'PY'
import json
notes = [
    [2024, 1, 1, "09", "00", ["New year walk", "by the river"]],
    [2024, 2, 29, "  ", "  ", ["Leap day party"]],
    [2024, 3, 0, "  ", "  ", ["Rent due this month"]],
    [2024, 3, 10, "  ", "  ", ["Sunday in the first column"]],
    [2024, 3, 15, "10", "30", ["Dentist <Dr. Lee> & co"]],
    [2024, 3, 15, "  ", "  ", ["Second note"]],
    [2024, 12, 31, "23", "30", ["Fireworks"]],
]
notes += [[2024, 5, 20, "%02d" % (8 + n // 4), "%02d" % (n % 4 * 15), ["Meeting %d" % (n + 1)]] for n in range(100)]
print(json.dumps(notes))
PY
mkdir "$work/notes"
python3 "$helper" write "$work/notes" < "$work/notes.json"
# 2024-03-20 12:00 UTC: today for the marks below.
export SOURCE_DATE_EPOCH=1710936000

# With notes the marks take only the blanks between days: positions stay cal's.
"$bin" --dir "$work/notes" calendar --year 2024 > "$work/marked"
cal -y 2024 > "$work/cal"
python3 "$helper" days "$work/marked" > "$work/mine.days"
python3 "$helper" days "$work/cal" cal > "$work/cal.days"
cmp -s "$work/mine.days" "$work/cal.days" || fail "marks move days: $(diff "$work/mine.days" "$work/cal.days" | head -3)"
grep -q '\[10\]' "$work/marked" || fail "no mark on 10 March: $(cat "$work/marked")"
grep -q $'\e' "$work/marked" && fail "escapes into a pipe"

# On a terminal: bold reverse video for notes, reverse video for today, the
# terminal's width; NO_COLOR and --color never fall back to brackets.
on_terminal() { script -qec "stty cols $1 rows 50; $2" /dev/null | tr -d '\r'; }
on_terminal 80 "'$bin' --dir '$work/notes' calendar --year 2024 --month 3" > "$work/tty"
grep -q $'\e\\[1;7m10\e\\[22;27m' "$work/tty" || fail "no bold reverse 10 March: $(cat -v "$work/tty")"
grep -q $'\e\\[7m20\e\\[27m' "$work/tty" || fail "today not in reverse video: $(cat -v "$work/tty")"
on_terminal 200 "'$bin' --dir '$work/notes' calendar --year 2024" > "$work/wide"
grep -q 'January.*February.*March.*April.*May.*June' "$work/wide" || fail "not six across at 200 columns"
on_terminal 40 "'$bin' --dir '$work/notes' calendar --year 2024" > "$work/narrow"
grep -q 'January.*February' "$work/narrow" && fail "two across at 40 columns"
on_terminal 80 "NO_COLOR=1 '$bin' --dir '$work/notes' calendar --year 2024 --month 3" > "$work/nocolor"
grep -q $'\e' "$work/nocolor" && fail "escapes with NO_COLOR"
grep -q '\[10\]' "$work/nocolor" || fail "no bracket with NO_COLOR"
COLUMNS=200 "$bin" --dir "$work/notes" calendar --year 2024 | grep -q 'January.*June' ||
  fail "COLUMNS not taken"

# --- print: the planner in a real browser.
"$bin" --dir "$work/notes" print --year 2024 --output "$work/planner.html"
"$bin" --dir "$work/notes" print --year 2024 --paper letter --output "$work/letter.html"
grep -qiE '<script|https?:|src=|url\(' "$work/planner.html" && fail "the planner runs or fetches something"

browser() {
  local profile
  profile=$(mktemp -d "$work/profile.XXXXXX")
  local sandbox=()
  [ "$(id -u)" = 0 ] && sandbox=(--no-sandbox)
  timeout 120 chromium --headless --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$profile" "${sandbox[@]}" "$@" 2> "$work/browser.log"
}

browser --window-size=1200,1700 --screenshot="$work/planner.png" "file://$work/planner.html" > /dev/null ||
  fail "screenshot: $(tail -3 "$work/browser.log")"
[ "$(python3 "$helper" png "$work/planner.png")" = "1200 1700" ] || fail "screenshot size"
# OVERVIEW_SCREENSHOT keeps a copy for a person to look at.
if [ -n "${OVERVIEW_SCREENSHOT:-}" ]; then cp "$work/planner.png" "$OVERVIEW_SCREENSHOT"; fi

browser --dump-dom "file://$work/planner.html" > "$work/dom.html" || fail "dump-dom"
result=$(python3 "$helper" dom "$work/dom.html" "$work/notes.json") || fail "DOM: $result"
grep -q 'This month: Rent due this month' "$work/dom.html" || fail "the note without a day"
grep -q 'class="day has-notes today" data-date="2024-03-20"\|class="day today" data-date="2024-03-20"' \
  "$work/dom.html" || fail "today's box"

# Every part of every box, the 100-note day's "+97 more" too, inside its box.
sed "/<\/body>/e cat '$here/overview_layout_check.html'" "$work/planner.html" > "$work/measured.html"
browser --dump-dom "file://$work/measured.html" > "$work/measured.dom" || fail "measure"
grep -o '<pre id="layout-check">[^<]*' "$work/measured.dom" | grep -q '>inside [0-9]' ||
  fail "boxes overflow: $(grep -o '<pre id="layout-check">[^<]*' "$work/measured.dom" | head -c 400)"

# Printed: two landscape sheets of the paper asked for.
for paper in planner:A4:'841.9. x 59[45].[0-9]* pts' letter:letter:'792 x 612 pts'; do
  IFS=: read -r name label size <<< "$paper"
  browser --no-pdf-header-footer --print-to-pdf="$work/$name.pdf" "file://$work/$name.html" > /dev/null ||
    fail "print to PDF: $(tail -3 "$work/browser.log")"
  info=$(pdfinfo "$work/$name.pdf")
  grep -q '^Pages: *2$' <<< "$info" || fail "$name: $(grep Pages <<< "$info")"
  grep -qE "^Page size: *$size \\($label\\)" <<< "$info" || fail "$name: $(grep 'Page size' <<< "$info")"
  text=$(pdftotext -layout "$work/$name.pdf" -)
  grep -q '+97 more' <<< "$text" || fail "$name: no +97 more in the PDF"
  grep -q 'Leap day' <<< "$text" || fail "$name: no leap day note in the PDF"
done

# --- bad input: the tool's message and exit status.
check_status() {
  local want=$1 message=$2
  shift 2
  local status=0
  "$bin" "$@" > "$work/out" 2> "$work/err" || status=$?
  [ "$status" = "$want" ] || fail "'$*' exits with $status, not $want"
  grep -qF "$message" "$work/err" || fail "'$*': $(cat "$work/err")"
  [ ! -s "$work/out" ] || fail "'$*' wrote output"
}
check_status 2 "'--year' takes a number from 1985 to 2985, not '2986'" --dir "$work/notes" calendar --year 2986
check_status 2 "'--year' takes a number from 1985 to 2985, not '1984'" --dir "$work/notes" print --year 1984
check_status 2 "unknown option '--weeks'" --dir "$work/notes" calendar --weeks 2
check_status 1 "cannot open directory $work/none" --dir "$work/none" print --year 2024
check_status 1 "cannot open directory $work/none" --dir "$work/none" calendar
echo "notes overview: ok"
