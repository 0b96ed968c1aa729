#!/usr/bin/env python3
"""Fails when a file includes a header of a higher level.

Reads the `#include "..."` lines of every C++ file below the source root and
places the including file and the included header on the levels of LEVELS
(the longest folder prefix decides). A header may come from the file's own
level or a lower one. Folders of the runtime that LEVELS does not name are
an error, so a new one gets its place here first.

  check-layering.py [ROOT]          check; exit 1 with one line a fault
  check-layering.py --matrix [ROOT] count, for each pair of the runtime's
                                    folders, the files of one that include
                                    a header of the other
"""

import os
import re
import sys

# Lowest first. Folders on one line are one level: they may include each
# other. The runtime sits on `framework` alone, the programs' libraries in
# the order of the build's design, the test, tool and benchmark trees last.
LEVELS = [
    ["platform"],
    ["framework"],
    ["runtime"],
    ["model"],
    ["registry"],
    ["build"],
    ["plugins"],
    ["project"],
    ["build/orchestration"],
    ["editing"],
    ["script"],
    ["preview"],
    ["app"],
    ["views"],
    ["profiler"],
    ["profiler-console"],
    ["tests"],
    ["tools", "examples"],
    ["bench", "fuzz"],
]

# The runtime's own folders, lowest first, on the same terms.
RUNTIME_LEVELS = [
    ["runtime/base"],
    ["runtime/utf", "runtime/wave", "runtime/stream", "runtime/pkx"],
    ["runtime/monitor"],
    ["runtime/log"],
    ["runtime/fs"],
    ["runtime/codec"],
    ["runtime/dsp"],
    # The effects and the plug-in formats share the effect interface.
    ["runtime/effects", "runtime/plugin"],
    ["runtime/voice"],
    ["runtime/output"],
    ["runtime/data"],
    # The mixer with its rack, spatial and bounce voices, over the KCF.
    ["runtime/mixer"],
    ["runtime/playback"],
    ["runtime/voice/platform"],
    ["runtime/monitor/command"],
]

SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc", ".cxx", ".inl")
SKIPPED_FOLDERS = {".git", "out", "build-out", "node_modules"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def table(levels):
    places = {}
    for rank, folders in enumerate(levels):
        for folder in folders:
            places[folder] = (rank, folder)
    return places


TOP = table(LEVELS)
RUNTIME = table(RUNTIME_LEVELS)


def place(path, places):
    """(rank, folder) of the longest folder prefix of path, or None."""
    parts = path.split("/")[:-1]
    for n in range(len(parts), 0, -1):
        found = places.get("/".join(parts[:n]))
        if found is not None:
            return found
    return None


def runtime_place(path):
    """The runtime level of a path below runtime/; None for a file at its top."""
    if path.count("/") < 2:
        return None
    return place(path, RUNTIME)


def sources(root):
    for folder, subfolders, files in os.walk(root):
        # Build trees (out/, out-*) sit at the top only; runtime/output is source.
        # A build folder anywhere else holds a CMake cache.
        at_top = os.path.samefile(folder, root)
        subfolders[:] = sorted(
            d
            for d in subfolders
            if d not in SKIPPED_FOLDERS
            and not (at_top and d.startswith("out"))
            and not os.path.exists(os.path.join(folder, d, "CMakeCache.txt"))
        )
        for name in sorted(files):
            if name.endswith(SOURCE_ENDINGS):
                yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def includes(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as text:
        for number, line in enumerate(text, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1)


def faults(root):
    found = []
    for path in sources(root):
        source = place(path, TOP)
        if source is None:
            continue
        in_runtime = source[1] == "runtime"
        if in_runtime and path.count("/") >= 2 and runtime_place(path) is None:
            found.append(f"{path}:1: runtime folder {path.split('/')[1]} has no level in {os.path.basename(__file__)}")
            continue
        for number, header in includes(root, path):
            target = place(header, TOP)
            if target is None:
                continue  # beside the file, generated, or a third-party header
            if in_runtime and target[1] == "runtime":
                low, high = runtime_place(path), runtime_place(header)
                if high is None:
                    if header.count("/") >= 2:
                        found.append(f"{path}:{number}: {header} is in a runtime folder with no level")
                    continue
                if low is not None and high[0] > low[0]:
                    found.append(f"{path}:{number}: {low[1]} includes {header} of the higher {high[1]}")
            elif target[0] > source[0]:
                found.append(f"{path}:{number}: {source[1]} includes {header} of the higher {target[1]}")
    return found


def runtime_unit(path):
    """The folder a path counts under in the matrix: playback by family."""
    parts = path.split("/")
    if len(parts) < 3 or parts[0] != "runtime":
        return None
    if parts[1] == "playback" or parts[1:3] in (["monitor", "command"], ["voice", "platform"]):
        return "/".join(parts[1:3]) if len(parts) > 3 else parts[1]
    return parts[1]


def matrix(root):
    counts = {}
    for path in sources(root):
        source = runtime_unit(path)
        if source is None:
            continue
        reached = set()
        for _, header in includes(root, path):
            target = runtime_unit(header)
            if target is not None and target != source:
                reached.add(target)
        for target in reached:
            counts[(source, target)] = counts.get((source, target), 0) + 1
    for (source, target), count in sorted(counts.items()):
        low, high = runtime_place("runtime/" + source + "/x"), runtime_place("runtime/" + target + "/x")
        upward = " upward" if low and high and high[0] > low[0] else ""
        print(f"{source:20} -> {target:20} {count:3}{upward}")


def main(argv):
    args = [a for a in argv if not a.startswith("--")]
    root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    if "--matrix" in argv:
        matrix(root)
        return 0
    found = faults(root)
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} includes reach a higher level (the levels are in {__file__})")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
