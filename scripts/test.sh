#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test with ctest.
#   scripts/test.sh              the plain build in build/
#   scripts/test.sh --sanitize   a build of its own in build-sanitize/ with AddressSanitizer and
#                                UndefinedBehaviorSanitizer, halting on the first report, leak
#                                checking on
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
export QT_QPA_PLATFORM=offscreen
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-sanitize
  # Debug info without optimisation would make the sanitised tests several times slower; -O1
  # keeps the reports readable.
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" -DZK_SANITIZE=ON >/dev/null
  cmake --build "$dir" -j"$(nproc)"
  export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=0"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
  cd "$dir"
  ctest --output-on-failure -j"$(nproc)" --timeout 1200
else
  scripts/build.sh
  cd build
  ctest --output-on-failure -j"$(nproc)" --timeout 600
fi
