#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for MINUTES (default 5).
#   scripts/fuzz.sh [MINUTES] [TARGET ...]      e.g. scripts/fuzz.sh 10 fuzz_filter fuzz_adoxml
# The checked-in corpus of each target seeds it; what libFuzzer adds goes to
# build-fuzz/corpus/<target>/, so the tree stays as it is. A crash, a leak or a sanitizer report
# stops that target, leaves its input in build-fuzz/artifacts/<target>/ and makes the script fail
# once every target has run. Too slow for the CI budget: run it by hand before a release.
set -euo pipefail
cd "$(dirname "$0")/.."
ZK_WITH_FUZZ=1 scripts/deps.sh

minutes=${1:-5}
shift || true
# Every target that a folder of fuzz/ declares (zk_fuzz(NAME ...) is fuzz_NAME), and the folder
# whose corpus seeds it.
declare -A corpus=()
for list in fuzz/*/CMakeLists.txt; do
  for name in $(grep -o 'zk_fuzz([a-z0-9_]*' "$list" | cut -d'(' -f2); do
    corpus[fuzz_$name]=$(basename "$(dirname "$list")")
  done
done
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=($(printf '%s\n' "${!corpus[@]}" | sort))
for t in "${targets[@]}"; do
  [ -n "${corpus[$t]:-}" ] || { echo "fuzz.sh: no fuzz target $t (known: ${!corpus[*]})" >&2; exit 2; }
done

dir=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZK_FUZZ=ON >/dev/null
# Only the targets and what they link: the rest of the tree is not needed.
cmake --build "$dir" -j"$(nproc)" --target "${targets[@]}"

export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
failed=()
for t in "${targets[@]}"; do
  mkdir -p "$dir/corpus/$t" "$dir/artifacts/$t"
  echo "== $t: $minutes min"
  if ! "$dir/bin/$t" -max_total_time=$((minutes * 60)) -print_final_stats=1 \
       -artifact_prefix="$dir/artifacts/$t/" "$dir/corpus/$t" "fuzz/${corpus[$t]}/corpus"; then
    failed+=("$t")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: failures in ${failed[*]}; inputs in $dir/artifacts/" >&2
  exit 1
fi
echo "fuzz.sh: ${targets[*]}: nothing found in $minutes min each"
