#!/usr/bin/env python3
"""Prints one table from the benchmark programs' JSON files: each figure beside
its floor (the least work the machine can do for it, measured in the same run)
or another reference, the ratio, the target, and whether it meets it. Exits 1
when a benchmark is missing or skipped."""

import json
import sys


def load(paths):
    runs = {}
    for path in paths:
        with open(path, encoding="utf-8") as f:
            for bench in json.load(f).get("benchmarks", []):
                # Repeated benchmarks report aggregates: keep the median. A
                # benchmark run once (it takes its own samples) reports itself.
                if bench.get("run_type") == "aggregate" and bench.get("aggregate_name") != "median":
                    continue
                name = bench.get("run_name", bench["name"]).split("/")[0]
                runs[name] = bench
    return runs


UNIT_TO_US = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}


class Table:
    def __init__(self, runs):
        self.runs = runs
        self.rows = []
        self.problems = []

    def bench(self, name):
        bench = self.runs.get(name)
        if bench is None:
            self.problems.append(f"{name}: not run")
        elif bench.get("error_occurred"):
            self.problems.append(f"{name}: {bench.get('error_message', 'skipped')}")
            return None
        return bench

    def time_us(self, name):
        bench = self.bench(name)
        if bench is None:
            return None
        return bench["real_time"] * UNIT_TO_US[bench.get("time_unit", "ns")]

    def counter(self, name, key):
        bench = self.bench(name)
        if bench is None:
            return None
        if key not in bench:
            self.problems.append(f"{name}: no {key}")
            return None
        return bench[key]

    def section(self, title):
        self.rows.append((title,))

    def row(self, figure, value, unit, reference="", ref_value=None, target="", verdict=None):
        self.rows.append((figure, value, unit, reference, ref_value, target, verdict))

    def print(self):
        header = ("figure", "perpcal", "floor or reference", "its value", "ratio", "target", "")
        lines = [header]
        for row in self.rows:
            if len(row) == 1:
                lines.append(row)
                continue
            figure, value, unit, reference, ref_value, target, verdict = row
            ratio = ""
            numbers = isinstance(value, (int, float)) and isinstance(ref_value, (int, float))
            if numbers and ref_value:
                ratio = f"{value / ref_value:.2f}x"
            verdict_text = "" if verdict is None else ("ok" if verdict else "MISSED")
            lines.append((figure, fmt(value, unit), reference, fmt(ref_value, unit), ratio,
                          target, verdict_text))
        widths = [max(len(line[i]) for line in lines if len(line) > 1) for i in range(len(header))]
        rule = "-+-".join("-" * w for w in widths)
        print(" | ".join(h.ljust(w) for h, w in zip(header, widths)))
        print(rule)
        for line in lines[1:]:
            if len(line) == 1:
                print(f"[{line[0]}]")
            else:
                print(" | ".join(c.ljust(w) for c, w in zip(line, widths)).rstrip())
        missed = sum(1 for row in self.rows if len(row) > 1 and row[6] is False)
        print()
        print(f"{missed} figure(s) missed their target." if missed else "Every target met.")
        for problem in self.problems:
            print(f"problem: {problem}")


def fmt(value, unit):
    if value is None:
        return "n/a" if unit else ""
    if isinstance(value, str):
        return value
    if abs(value) >= 100 or float(value).is_integer():
        text = f"{value:,.0f}"
    else:
        text = f"{value:.3g}"
    return f"{text} {unit}".strip()


def at_most(value, limit):
    return None if value is None or limit is None else value <= limit


def ratio_at_most(value, floor, limit):
    """The figure within limit times its floor."""
    return None if value is None or not floor else value <= limit * floor


def year_grid(t):
    t.section("year grid (calendar_bench, year_grid_bench)")
    chrono = t.time_us("BM_chrono_year_grid")
    ref = "<chrono> layout"
    if "BM_StepTo2985" in t.runs:  # the stepping alone, where the calendar bench has it
        t.row("stepping to 2985 (after 2984)", t.time_us("BM_StepTo2985"), "us", ref, chrono)
    t.row("2985 cold (after 2984)", t.time_us("BM_BuildGrid2985Cold"), "us", ref, chrono)
    t.row("2985 cached", t.time_us("BM_BuildGrid2985Cached"), "us", ref, chrono)
    t.row("1992 cold (after 1993)", t.time_us("BM_BuildGrid1992Cold"), "us", ref, chrono)
    t.row("1985/1986 alternating (backward)", t.time_us("BM_year_grid_cold_backward"), "us", ref,
          chrono)


def session(t):
    t.section("headless session (session_bench): 10,000 keys across every screen")
    keys = t.counter("BM_headless_session", "keys_per_second")
    t.row("keys per second", keys, "keys/s")
    running = t.counter("BM_headless_session", "allocs_running")
    t.row("allocations after start-up", running, "", "", None, "0", at_most(running, 0))
    t.row("allocations before the first key",
          t.counter("BM_headless_session", "allocs_startup"), "")
    hook = t.counter("BM_headless_session", "hook_counted")
    t.row("allocation hook self-check (one new)", hook, "", "", None, "1",
          None if hook is None else hook == 1)


def note_store(t):
    t.section("note store (note_store_bench): 1,001 year records, 100,000 notes")
    day = t.time_us("BM_store_open_day")
    floor = t.time_us("BM_store_open_day_reference")
    t.row("open a day (the year looked up in 1,001 records)", day, "us",
          "one read of the index", floor, "<= 1.5x floor", ratio_at_most(day, floor, 1.5))
    chain = t.time_us("BM_store_chain_reference")
    t.row("F3 on a chain of 1,000 notes", t.time_us("BM_store_f3_chain"), "us",
          "a pread per note", chain)
    t.row("F4 walk of 1,000 notes", t.time_us("BM_store_f4_walk"), "us",
          "a pread per note", chain)


def overview(t):
    t.section("overviews (overview_bench): one year of 100,000 notes")
    listing = t.time_us("BM_overview_listing")
    t.row("calendar, the year", t.time_us("BM_overview_calendar"), "us", "the listing alone", listing)
    t.row("print, the planner", t.time_us("BM_overview_print"), "us", "the listing alone", listing)
    t.row("the listing alone", listing, "us", "a pread per note record",
          t.time_us("BM_overview_pread_reference"))
    t.row("", listing, "us", "one read of the note file", t.time_us("BM_overview_read_reference"))


def sync(t):
    t.section("sync (sync_bench): 10,000 notes and the vdir of 10,000 files a sync made")
    t.row("nothing changed", t.time_us("BM_sync_unchanged"), "us",
          "list + stat the folder, read notes and state", t.time_us("BM_sync_unchanged_floor"))
    t.row("100 changed on each side", t.time_us("BM_sync_100_each_side"), "us",
          "that + 100 files and 100 notes written, flushed",
          t.time_us("BM_sync_100_each_side_floor"))


FRAMES = [
    ("first_screen", "first screen"),
    ("cursor_move", "pager cursor move (Right)"),
    ("page_down", "PgDn"),
    ("note_open", "opening the note screen"),
    ("note_keystroke", "one keystroke in a note line"),
    ("note_close", "closing the note screen (full repaint)"),
    ("menu", "Esc: pager to main menu"),
]


def notes_tool_writes(t):
    t.section("perpcal-notes writes (notes_tool_bench): each note flushed before its pointer")
    one = t.time_us("BM_import_reference_one_flush")
    each = t.time_us("BM_import_reference_flush_each")
    imported = t.time_us("BM_import_100k_events")
    t.row("import 100,000 events", imported, "us", "plain writes, one flush", one)
    t.row("import 100,000 events", imported, "us", "plain writes, a flush each", each)
    rss = t.counter("BM_import_100k_events", "peak_rss_mib")
    size = t.counter("BM_import_100k_events", "input_mib")
    t.row("  its peak RSS", rss, "MiB", "the input's size", size, "<= 30x input",
          ratio_at_most(rss, size, 30))
    t.row("import the same 100,000 again", t.time_us("BM_import_100k_again"), "us",
          "plain writes, one flush", one)
    t.row("add into a year of 100,000 notes", t.time_us("BM_add_into_full_year"), "us",
          "two plain writes, each flushed", t.time_us("BM_add_reference"))


def terminal(t):
    t.section("terminal bytes (terminal_bench): the backend on a pty, xterm-256color")
    name = "BM_terminal_frames"
    for key, label in FRAMES:
        value = t.counter(name, key + "_bytes")
        full = t.counter(name, key + "_full")
        least = t.counter(name, key + "_min")
        setup = t.counter(name, key + "_setup")
        if setup:
            # Entering the alternate screen and resetting the look come before the
            # first frame; the frame itself is what compares with the floor.
            t.row(label + ", all bytes", value, "B")
            t.row("  of which terminal set-up", setup, "B")
            value -= setup
            label += ", the frame"
        t.row(label, value, "B", "re-encoded minimum", least, "<= 1.15x floor",
              ratio_at_most(value, least, 1.15))
        t.row("", value, "B", "full redraw", full, "<= full redraw", at_most(value, full))
        t.row("", value, "B", "backend's own repaint", t.counter(name, key + "_repaint"))
    t.section("Esc latency (terminal_bench)")
    key = t.counter(name, "key_ms_median")
    for stat, label in (("median", "median"), ("max", "worst")):
        esc = t.counter(name, "esc_ms_" + stat)
        t.row("lone Esc to first byte, " + label, esc, "ms", "a letter's answer (median)", key,
              "<= 10 ms", at_most(esc, 10))


def startup(t):
    t.section("start-up and memory (startup_bench): exec to first complete screen")
    name = "BM_startup"
    ms = t.counter(name, "perpcal_start_ms")
    floor_ms = t.counter(name, "floor_start_ms")
    t.row("start-up time (median)", ms, "ms", "minimal C program, same bytes", floor_ms,
          "<= 1.3x floor", ratio_at_most(ms, floor_ms, 1.3))
    rss = t.counter(name, "perpcal_peak_rss_mib")
    floor_rss = t.counter(name, "floor_peak_rss_mib")
    t.row("peak RSS (median)", rss, "MiB", "minimal C program, same bytes", floor_rss,
          "<= 2x floor", ratio_at_most(rss, floor_rss, 2))
    if "calcurse_start_ms" in (t.runs.get(name) or {}):
        t.row("", ms, "ms", "calcurse -D empty", t.counter(name, "calcurse_start_ms"))
        t.row("", rss, "MiB", "calcurse -D empty", t.counter(name, "calcurse_peak_rss_mib"))


def notes_tool(t):
    t.section("perpcal-notes (tool_bench): 100,000 notes over 20 years, output to a file")
    name = "BM_tool"
    for key, label in (("list", "list"), ("search", "search anna"),
                       ("export", "export --format ics")):
        ms = t.counter(name, key + "_ms")
        floor = t.counter(name, key + "_floor_ms")
        t.row(label, ms, "ms", "one read of each file, same bytes out", floor, "<= 1.5x floor",
              ratio_at_most(ms, floor, 1.5))
        t.row("  its peak RSS", t.counter(name, key + "_rss_mib"), "MiB", "", None,
              "<= 32 MiB cache + 20 MiB parts + 8 MiB",
              at_most(t.counter(name, key + "_rss_mib"), 60))


def main(paths):
    t = Table(load(paths))
    year_grid(t)
    session(t)
    note_store(t)
    overview(t)
    notes_tool_writes(t)
    sync(t)
    terminal(t)
    startup(t)
    notes_tool(t)
    t.print()
    return 1 if t.problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
