"""The README's excerpt of the example game is the game's own code.

    python3 GameExcerpt.py <repository>

Each line of the C++ block that follows the README's mention of
examples/Game/game.cpp, but for the comments that begin with "// ..." and
stand for what it leaves out, is a line of the game (both without their
indentation). Exits 1 naming each line that is not.
"""
import pathlib
import re
import sys


def main():
    root = pathlib.Path(sys.argv[1])
    readme = (root / "README.md").read_text(encoding="utf-8")
    game = (root / "examples/Game/game.cpp").read_text(encoding="utf-8")
    found = re.search(r"\(`examples/Game/game\.cpp`[^\n]*\n(?:[^\n]*\n)*?```cpp\n(.*?)```", readme, re.S)
    if found is None:
        print("README.md: no C++ excerpt of examples/Game/game.cpp", file=sys.stderr)
        return 1
    code = {line.strip() for line in game.splitlines()}
    excerpt = [line.strip() for line in found.group(1).splitlines()]
    missing = [line for line in excerpt if line and not line.startswith("// ...") and line not in code]
    for line in missing:
        print("README.md: the excerpt's line is not in examples/Game/game.cpp: %s" % line, file=sys.stderr)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
