#!/usr/bin/env bash
# Builds the fuzz targets with clang in build/fuzz and runs each one for SECONDS
# (default 10) on its seeds and regression inputs; JOBS processes each (default 1).
# A crash, a leak or a broken check fails the run; the input is kept in
# build/fuzz/findings/. See docs/fuzzing.md.
set -euo pipefail
shopt -s nullglob
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-10}
jobs=${JOBS:-1}
command -v clang++ >/dev/null || { echo "fuzz.sh: clang++ is missing (bash scripts/install-deps.sh installs it)"; exit 1; }
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
out=$root/build/fuzz
mkdir -p "$out/findings"
for target in audio bundle config csv file_list picture scenario sheet signed template touches zip rich_text check_record; do
  mkdir -p "$out/corpus/$target"
  log=$out/$target.log
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$out/findings/$target-"
        "$out/corpus/$target" "$root/fuzz/corpus/$target" "$root/fuzz/regressions/$target")
  # Parallel processes write their own logs (fuzz-N.log) where they run.
  [ "$jobs" -gt 1 ] && args=(-jobs="$jobs" -workers="$jobs" "${args[@]}")
  if ! (cd "$out" && "$out/fuzz/fuzz_$target" "${args[@]}") >"$log" 2>&1; then
    tail -n 40 "$log" "$out"/fuzz-*.log || true
    echo "fuzz.sh: fuzz_$target failed; the input is in build/fuzz/findings/ (log: $log)"
    exit 1
  fi
  runs=$({ grep -ho 'Done [0-9]* runs' "$log" "$out"/fuzz-*.log || true; } | awk '{n += $2} END {print n + 0}')
  rm -f "$out"/fuzz-*.log
  echo "fuzz.sh: fuzz_$target: $runs runs in ${seconds} s, nothing found"
done
