#!/usr/bin/env bash
# Builds the fuzz targets and runs each for a fixed number of inputs from its
# seeds, after replaying every kept finding (tests/fuzz/findings/<target>/*).
# The fuzzer's seed and run count are fixed, so the same commit gets the same
# verdict on every run: a random campaign belongs to `make fuzz`
# (run-long.sh), whose findings are mended and kept here.
# Exits non-zero on any crash, leak, sanitizer report, hang or broken
# invariant; the offending input is left in <build dir>/artifacts/.
#
#   tests/fuzz/smoke.sh [runs per target, default 1000]
#   BUILD_DIR=<dir> (default build-fuzz at the top of the repository),
#   JOBS=<n> (build jobs, default nproc), PARALLEL=<n> targets fuzzed at
#   once (default 2). Callable from any directory, e.g. from the Makefile:
#   JOBS=2 PARALLEL=2 BUILD_DIR=$(CURDIR)/build-fuzz tests/fuzz/smoke.sh 1000
set -uo pipefail

runs=${1:-1000}
# Any fixed value: what matters is that it never changes between runs.
seed=20261217
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-$root/build-fuzz}
# Absolute from here on: the artifact and corpus paths are handed to the
# targets.
if ! mkdir -p "$build" || ! build=$(cd "$build" && pwd); then
  echo "fuzz smoke: cannot use the build directory $build" >&2
  exit 1
fi
parallel=${PARALLEL:-2}

bash "$here/build.sh" "$build" || { echo "fuzz smoke: build failed" >&2; exit 1; }

work="$build/smoke"
rm -rf "$work"
mkdir -p "$work" "$build/artifacts"
# The targets' scratch directories go below one directory of this run,
# removed at the end, so that an aborted target leaves nothing behind; on a
# memory file system when there is one (every run writes and removes files).
if [[ -d /dev/shm && -w /dev/shm ]]; then
  scratch=$(mktemp -d /dev/shm/quarno-fuzz-smoke.XXXXXX)
else
  scratch=$(mktemp -d "$work/tmp.XXXXXX")
fi
trap 'rm -rf "$scratch"' EXIT
export TMPDIR="$scratch"
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

mapfile -t targets < "$build/fuzzers.txt"

# The open findings (findings/open.txt): replayed without failing the run,
# and passed over while fuzzing (QUARNO_FUZZ_SKIP, see FuzzSupport.h).
open_keys=" "
if [[ -f "$here/findings/open.txt" ]]; then
  open_keys=" $(sed -e 's/#.*//' "$here/findings/open.txt" | tr -s ' \t\n' ' ') "
fi
is_open() { [[ "$open_keys" == *" $1 "* ]]; }

# Runs one target: its findings replayed, then fuzzing from its seeds (new
# inputs go to a corpus directory of this run).
run_target() {
  local name=$1 binary="$build/fuzz_$1" log="$work/$1.log"
  local finding key
  for finding in "$here/findings/$name"/*; do
    [[ -f "$finding" ]] || continue
    key="$name/$(basename "$finding")"
    if "$binary" -runs=1 "$finding" </dev/null >"$log.replay" 2>&1; then
      is_open "$key" && echo "open $key now passes: take it off findings/open.txt"
    elif is_open "$key"; then
      echo "open $key still fails (fix pending)"
    else
      echo "FAIL $key: a kept finding fails again (log: $log.replay)"
      return 1
    fi
  done
  mkdir -p "$work/corpus/$name"
  if ! QUARNO_FUZZ_SKIP="$open_keys" "$binary" -seed="$seed" -runs="$runs" -timeout=10 \
      -rss_limit_mb=2048 -max_len=4096 -close_fd_mask=3 -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/${name}-" \
      "$work/corpus/$name" "$build/seeds/$name" </dev/null >"$log" 2>&1; then
    echo "FAIL $name (log: $log)"
    return 1
  fi
  local runs
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
  echo "ok   $name (${runs:-?} runs)"
}

status=0
start=$SECONDS
running=0
for name in "${targets[@]}"; do
  run_target "$name" > "$work/$name.result" &
  running=$((running + 1))
  if (( running >= parallel )); then
    wait -n || status=1
    running=$((running - 1))
  fi
done
while (( running > 0 )); do
  wait -n || status=1
  running=$((running - 1))
done
for name in "${targets[@]}"; do
  cat "$work/$name.result"
done
echo "fuzz smoke: ${#targets[@]} targets, $runs runs each, $((SECONDS - start)) s of fuzzing"
if (( status != 0 )); then
  for name in "${targets[@]}"; do
    if grep -q '^FAIL' "$work/$name.result"; then
      echo "---- $name"
      tail -n 40 "$work/$name.log.replay" "$work/$name.log" 2>/dev/null
    fi
  done
fi
exit $status
