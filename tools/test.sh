#!/usr/bin/env bash
# Installs what is missing, builds every library and test program with
# AddressSanitizer and UndefinedBehaviorSanitizer in out/test, and runs the tests.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake -S . -B out/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQIV_SANITIZE=ON -DQIV_BUILD_TESTS=ON
cmake --build out/test
ctest --test-dir out/test --output-on-failure
