#!/usr/bin/env bash
# A longer fuzzing campaign on an existing fuzz build (tests/fuzz/build.sh):
# every target, or the ones named, for the given minutes each, PARALLEL at
# a time (default 4). Each target keeps its corpus in <build dir>/corpus/
# and goes on after a finding (libFuzzer's fork mode); findings land in
# <build dir>/artifacts/ and a summary per target in <build dir>/long/.
#
#   tests/fuzz/run-long.sh <minutes> [target...]
#   BUILD_DIR=<dir> (default build-fuzz), PARALLEL=<n>
set -uo pipefail

minutes=${1:?usage: run-long.sh <minutes> [target...]}
shift
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-$root/build-fuzz}
parallel=${PARALLEL:-4}

if (( $# > 0 )); then
  targets=("$@")
else
  mapfile -t targets < "$build/fuzzers.txt"
fi
mkdir -p "$build/long" "$build/artifacts"
if [[ -d /dev/shm && -w /dev/shm ]]; then
  scratch=$(mktemp -d /dev/shm/quarno-fuzz-long.XXXXXX)
else
  scratch=$(mktemp -d "$build/long/tmp.XXXXXX")
fi
trap 'rm -rf "$scratch"' EXIT
export TMPDIR="$scratch"
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
open_list="$here/findings/open.txt"
export QUARNO_FUZZ_SKIP=""
[[ -f "$open_list" ]] && QUARNO_FUZZ_SKIP=$(sed -e 's/#.*//' "$open_list" | tr -s ' \t\n' ' ')

run_target() {
  local name=$1 log="$build/long/$1.log"
  mkdir -p "$build/corpus/$name"
  local start=$SECONDS
  "$build/fuzz_$name" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time=$((minutes * 60)) -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -close_fd_mask=3 -artifact_prefix="$build/artifacts/${name}-" \
    "$build/corpus/$name" "$build/seeds/$name" </dev/null >"$log" 2>&1
  # The last status line of fork mode: "#<runs>: cov: .. ft: .. corp: .. exec/s <n> ..."
  local found last
  found=$(find "$build/artifacts" -name "${name}-*" -newer "$log.start" 2>/dev/null | wc -l)
  last=$(grep -E '^#[0-9]+' "$log" | tail -n 1)
  echo "$name: $((SECONDS - start)) s, $(awk '{print substr($1, 2, length($1) - 2)}' <<<"$last")"\
       "runs, $(awk '{print $9}' <<<"$last") runs/s, corpus $(ls "$build/corpus/$name" | wc -l)"\
       "units, $found new artifacts"
}

running=0
for name in "${targets[@]}"; do
  touch "$build/long/$name.log.start"
  run_target "$name" > "$build/long/$name.summary" &
  running=$((running + 1))
  if (( running >= parallel )); then
    wait -n
    running=$((running - 1))
  fi
done
wait
for name in "${targets[@]}"; do cat "$build/long/$name.summary"; done
