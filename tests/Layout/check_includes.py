#!/usr/bin/python3
"""Holds the layout's rules about includes over the whole source tree.

- A wing includes its own headers and those of the wings it stands on, never
  one above it: the ray-tracer, for one, knows nothing of the viewer that
  drives it, and the shared utilities know no program.
- No two classes include each other (a class is a header with its source:
  Pipe.h and Pipe.cpp are one), so every wing reads from the bottom up.

A quoted include is resolved as the build resolves it: beside the including
file first, then below each wing's folder (header names are unique across
the tree). A quoted include found nowhere in the tree is another library's.

    check_includes.py <source root>
"""

import os
import re
import sys

WINGS = ["Utils", "Importer", "Filters", "RayTracer", "Viewer", "UtilityProgram", "Api",
         "Example"]
STANDS_ON = {
    "Utils": {"Utils"},
    "Importer": {"Utils", "Importer"},
    "Filters": {"Utils", "Filters"},
    "RayTracer": {"Utils", "RayTracer"},
    "Viewer": {"Utils", "RayTracer", "Viewer"},
    "UtilityProgram": {"Utils", "Importer", "Filters", "UtilityProgram"},
    "Api": {"Utils", "Importer", "Filters", "RayTracer", "Viewer", "UtilityProgram", "Api"},
    "Example": {"Api"},
}
SOURCES = (".h", ".hh", ".cpp", ".c", ".cu")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def source_files():
    for wing in WINGS:
        for folder, _, names in os.walk(wing):
            for name in sorted(names):
                if name.endswith(SOURCES):
                    yield os.path.normpath(os.path.join(folder, name))


def resolve(including, name, files):
    beside = os.path.normpath(os.path.join(os.path.dirname(including), name))
    if beside in files:
        return beside
    for wing in WINGS:
        candidate = os.path.normpath(os.path.join(wing, name))
        if candidate in files:
            return candidate
    return None


def main():
    os.chdir(sys.argv[1])
    files = set(source_files())
    problems = []
    uses = set()
    for path in sorted(files):
        with open(path, encoding="utf-8", errors="replace") as source:
            text = source.read()
        wing = path.split(os.sep)[0]
        for name in INCLUDE.findall(text):
            target = resolve(path, name, files)
            if target is None:
                continue
            target_wing = target.split(os.sep)[0]
            if target_wing not in STANDS_ON[wing]:
                problems.append("%s includes %s: %s does not stand on %s"
                                % (path, target, wing, target_wing))
            user, used = os.path.splitext(path)[0], os.path.splitext(target)[0]
            if user != used:
                uses.add((user, used))
    for user, used in sorted(uses):
        if user < used and (used, user) in uses:
            problems.append("%s and %s include each other" % (user, used))
    for problem in problems:
        print(problem)
    if problems:
        print("%d include(s) break the layout" % len(problems), file=sys.stderr)
        return 1
    print("includes follow the layout: %d files" % len(files))
    return 0


if __name__ == "__main__":
    sys.exit(main())
