#!/usr/bin/env bash
# Configures out/sanitize, the one build that serves the tests and the fuzz
# targets: clang with AddressSanitizer, UndefinedBehaviorSanitizer and the
# fuzzer's coverage instrumentation on every library, so the GoogleTest
# programs and the libFuzzer programs link the same objects and CI compiles
# the project once. Line tables are enough for the sanitizers' stacks and
# keep objects and links small. Each target compiles in unity batches (see
# cmake/QivUnityAlone.cmake). A compiler warning is an error here, so that a
# new one fails CI.
# Sourced by tools/test.sh and tools/fuzz.sh, which must agree on every
# option: a differing one would rebuild the tree.
qiv_sanitize_build=out/sanitize

qiv_configure_sanitize_build() {
  CC="${CC:-clang}" CXX="${CXX:-clang++}" cmake -S . -B "$qiv_sanitize_build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only \
    -DCMAKE_UNITY_BUILD=ON -DQIV_SANITIZE=ON -DQIV_BUILD_FUZZ=ON -DQIV_BUILD_TESTS=ON \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@"
}
