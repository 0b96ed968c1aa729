#!/usr/bin/env python3
"""with_own_home.py <command> [<argument>...]

Runs a test that is no GoogleTest program (a script, a CMake script) with
the per-user folders the test programs' main gives them (see OwnHome.h):
HOME and the XDG folders in a temporary folder of its own, so that it reads
and writes no settings of whoever runs it, and two runs at once share none.
The folder goes once the command has ended; the exit code is the command's."""
import os
import shutil
import subprocess
import sys
import tempfile


def main():
    root = tempfile.mkdtemp(prefix="qiv-test-home-")
    home = os.path.join(root, "home")
    runtime = os.path.join(root, "runtime")
    os.mkdir(home)
    # Qt takes a runtime folder only when it is the user's alone.
    os.mkdir(runtime, 0o700)
    env = dict(os.environ, QIV_TEST_OWN_FOLDER=root, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_CACHE_HOME=os.path.join(home, "cache"),
               XDG_RUNTIME_DIR=runtime)
    try:
        code = subprocess.call(sys.argv[1:], env=env)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    sys.exit(code if code >= 0 else 128 - code)


if __name__ == "__main__":
    main()
