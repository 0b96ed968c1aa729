#!/usr/bin/env bash
# Builds the runtime's test program with ThreadSanitizer in out/tsan (only
# what it links: platform, framework, runtime and the test support) and runs
# the tests labelled "concurrency" in parallel.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake -S . -B out/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQIV_SANITIZE_THREAD=ON -DQIV_BUILD_TESTS=ON
cmake --build out/tsan --target runtime_tests
ctest --test-dir out/tsan -L concurrency -j "$(nproc)" --output-on-failure
