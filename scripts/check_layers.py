#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer it may not use.

  check_layers.py LAYERS_FILE SRC_DIR

LAYERS_FILE is written by CMake from the libraries it defines, one line each:
  folder:used,folders        a library and the libraries it links
  folder/main.cpp:used       a program's entry point and the libraries it links
A file may include its own folder and whatever its folder links, directly or
through the libraries below. Curses is for the terminal backend alone.
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.MULTILINE)
CURSES_HEADERS = {"curses.h", "ncurses.h", "ncursesw/curses.h", "ncursesw/ncurses.h", "term.h",
                  "ncursesw/term.h"}
CURSES_LAYER = "terminal"


def read_layers(path):
    layers, programs = {}, {}
    for line in pathlib.Path(path).read_text().splitlines():
        if not line.strip():
            continue
        name, _, uses = line.partition(":")
        table = programs if name.endswith(".cpp") else layers
        table[name] = [u for u in uses.split(",") if u]
    return layers, programs


def reachable(layers, start):
    seen, todo = set(), list(start)
    while todo:
        layer = todo.pop()
        if layer in seen:
            continue
        seen.add(layer)
        todo.extend(layers.get(layer, []))
    return seen


def main():
    layers, programs = read_layers(sys.argv[1])
    src = pathlib.Path(sys.argv[2])
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".cpp", ".hpp"):
            continue
        relative = path.relative_to(src).as_posix()
        folder = relative.split("/")[0]
        if folder not in layers:
            faults.append(f"{relative}: folder {folder}/ is no library")
            continue
        uses = programs.get(relative, layers[folder])
        allowed = reachable(layers, [folder, *uses])
        for bracket, header in INCLUDE.findall(path.read_text()):
            target = header.split("/")[0]
            if bracket == "<":
                if header in CURSES_HEADERS and folder != CURSES_LAYER:
                    faults.append(f"{relative}: includes <{header}>, which only {CURSES_LAYER}/ may")
                # A layer's header in angle brackets is still that layer's header.
                if "/" not in header or target not in layers:
                    continue
            if "/" in header and target not in layers:
                faults.append(f"{relative}: includes \"{header}\", which is in no folder of src/")
            elif "/" in header and target not in allowed:
                faults.append(f"{relative}: includes \"{header}\", but {folder}/ does not link "
                              f"{target}/ (it may use: {', '.join(sorted(allowed))})")
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"{len(faults)} include(s) cross the layers the wrong way", file=sys.stderr)
        return 1
    print(f"includes follow the layers: {', '.join(layers)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
