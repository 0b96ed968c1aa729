"""The headers a game includes, as docs/runtime.md lists them.

    python3 RuntimeHeaders.py <repository> [<installed include folder>]

The section "What a game includes" of docs/runtime.md names headers by
their paths from the repository's top. Each must be a file of the
repository (and, given an installed include folder, stand there at the same
path); each runtime or platform header that examples/Game/game.cpp or a file
of tools/preview_game includes must be named there; and each such path that
the README's section "Using the runtime from a game" names must be a header
the section lists. Exits 1 naming each one that is not.
"""
import pathlib
import re
import sys

HEADER = re.compile(r"`((?:runtime|platform)/[^`\s]*\.h)`")
INCLUDE = re.compile(r'^\s*#\s*include\s+"((?:runtime|platform)/[^"]+\.h)"', re.M)


def section(text, heading):
    found = re.search(r"^" + re.escape(heading) + r"\n(.*?)(?=^## |\Z)", text, re.S | re.M)
    return found.group(1) if found else None


def main():
    root = pathlib.Path(sys.argv[1])
    installed = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else None
    problems = []
    listing = section((root / "docs/runtime.md").read_text(encoding="utf-8"), "## What a game includes")
    if listing is None:
        print("docs/runtime.md: no section \"What a game includes\"", file=sys.stderr)
        return 1
    listed = set(HEADER.findall(listing))
    for header in sorted(listed):
        if not (root / header).is_file():
            problems.append("docs/runtime.md names %s, which the repository does not have" % header)
        if installed is not None and not (installed / header).is_file():
            problems.append("the install lacks %s below %s" % (header, installed))
    sources = [root / "examples/Game/game.cpp"]
    sources += sorted(p for p in (root / "tools/preview_game").iterdir() if p.suffix in (".cpp", ".h"))
    for source in sources:
        for header in INCLUDE.findall(source.read_text(encoding="utf-8")):
            if header not in listed:
                problems.append("%s includes %s, which docs/runtime.md does not list"
                                % (source.relative_to(root), header))
    readme = section((root / "README.md").read_text(encoding="utf-8"), "## Using the runtime from a game")
    if readme is None:
        problems.append("README.md: no section \"Using the runtime from a game\"")
    else:
        named = set(HEADER.findall(readme)) | set(INCLUDE.findall(readme))
        for header in sorted(named - listed):
            problems.append("README.md names %s, which docs/runtime.md does not list" % header)
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
