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
# target and the folder of its corpus under fuzz/
declare -A corpus=(
  [fuzz_adoxml]=adoxml [fuzz_base64]=base64 [fuzz_filter]=filter [fuzz_paramdoc]=paramdoc
  [fuzz_screens]=screens [fuzz_sheetxml]=sheetxml [fuzz_xls]=xls [fuzz_xlsx]=xlsx [fuzz_zkfa_reply]=zkfa
)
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
