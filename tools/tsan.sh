#!/usr/bin/env bash
# Builds the runtime's test program and the preview connection's with
# ThreadSanitizer in out/tsan (only what they link: platform, framework,
# runtime, the preview connection and the test support) and runs both whole;
# any report fails it. Compiled like the sanitizer build
# of tools/sanitize-build.sh (clang, line tables, lld, unity batches).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/phase.sh

bash tools/install-deps.sh
phase "tsan config" env CC="${CC:-clang}" CXX="${CXX:-clang++}" cmake -S . -B out/tsan -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only \
  -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_UNITY_BUILD=ON \
  -DQIV_SANITIZE_THREAD=ON -DQIV_BUILD_TESTS=ON >/dev/null
phase "tsan build" cmake --build out/tsan --target runtime_tests preview_tests
phase "tsan tests" ctest --test-dir out/tsan -R '^(runtime|preview)_tests$' --output-on-failure
