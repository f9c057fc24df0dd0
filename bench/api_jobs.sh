#!/usr/bin/env bash
# The programming interface against the programs it runs in process.
#  1. An import of a 5,000,000-row ASCII table followed by a statistic, as
#     QI_Import + QF_Filter in one host, against QuarnoImporter followed by
#     QuarnoFilters --op statistic. Target: interface / programs at most 1.05.
#  2. Eight imports of eight different tables as eight QA_Import thread jobs
#     in one host, against the same eight imports as eight concurrent
#     QuarnoImporter processes. Target: jobs / processes at most 1.5.
# Page cache warm, best of 3 each; outputs removed before every run.
# Usage: bench/api_jobs.sh [build directory] [rows of the single table] [rows of each of the eight]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
build=${1:-build}
rows=${2:-5000000}
jobRows=${3:-1000000}
sequenceTarget=1.05
jobsTarget=1.5
importer=$build/Importer/QuarnoImporter
filters=$build/Filters/QuarnoFilters
host=$build/bench/bench_api_jobs
generator=$build/bench/bench_make_text_table
require_programs "$importer" "$filters" "$host" "$generator"

make_work_dir
"$generator" "$work/table.txt" "$rows"
for j in 0 1 2 3 4 5 6 7; do
  "$generator" "$work/t$j.txt" "$jobRows"
  # Different tables: each its own rows (the generator is deterministic).
  sed -i "2,$((j + 2))d" "$work/t$j.txt"
done

programs_sequence() {
  "$importer" --fformat ascii --out "$work/p.bin" "$work/table.txt" &&
    "$filters" --op statistic "$work/p.bin"
}
interface_sequence() { "$host" sequence "$work/table.txt" "$work/i.bin"; }
programs_parallel() {
  local j pids=()
  for j in 0 1 2 3 4 5 6 7; do
    "$importer" --fformat ascii --out "$work/pp$j.bin" "$work/t$j.txt" > /dev/null &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid"; done
}
interface_parallel() { "$host" threads "$work" "$work"/t?.txt; }

# Best of three, outputs of the previous run removed first.
best() {
  local best=1e30 start end
  for _ in 1 2 3; do
    rm -f "$work"/*.bin "$work"/*.bin.head
    start=$(date +%s%N)
    "$@" > /dev/null
    end=$(date +%s%N)
    best=$(awk -v a="$best" -v b="$(( end - start ))" 'BEGIN{print (b/1e9<a)?b/1e9:a}')
  done
  echo "$best"
}

programs=$(best programs_sequence)
interface=$(best interface_sequence)
sequenceRatio=$(ratio_of "$interface" "$programs")
printf 'import %d rows + statistic: programs %.3fs, interface %.3fs, ratio %s (target <= %s)\n' \
  "$rows" "$programs" "$interface" "$sequenceRatio" "$sequenceTarget"

processes=$(best programs_parallel)
threads=$(best interface_parallel)
jobsRatio=$(ratio_of "$threads" "$processes")
printf 'eight imports of %d rows: processes %.3fs, thread jobs %.3fs, ratio %s (target <= %s)\n' \
  "$jobRows" "$processes" "$threads" "$jobsRatio" "$jobsTarget"

# The thread jobs write what the programs write.
interface_parallel > /dev/null
programs_parallel
for j in 0 1 2 3 4 5 6 7; do
  cmp -s "$work/job$j.bin" "$work/pp$j.bin" || { echo "job $j differs from the program's table"; exit 1; }
done

status=0
if above "$sequenceRatio" "$sequenceTarget"; then echo "SLOW: sequence"; status=1; fi
if above "$jobsRatio" "$jobsTarget"; then echo "SLOW: thread jobs"; status=1; fi
[[ $status == 0 ]] && echo ok
exit $status
