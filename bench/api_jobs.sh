#!/usr/bin/env bash
# The programming interface against the programs it runs in process, each
# side a whole job, the two run alternately (median of 15 pairs: the filter
# jobs last tens of milliseconds, and on a shared machine five pairs of them
# gave ratios from 0.98 to 1.16 in two runs of the same build), page cache
# warm (the inputs read again before every run), outputs removed before
# every run:
#  1. An import of an ASCII table followed by a statistic, as QI_Import +
#     QF_Filter in one host, against QuarnoImporter followed by
#     QuarnoFilters --op statistic. Target: interface / programs at most 1.05.
#  2. Eight imports of eight different ASCII tables as eight QA_Import thread
#     jobs in one host, against the same eight imports as eight concurrent
#     QuarnoImporter processes. Target: jobs / processes at most 1.5.
#  3. Eight filter jobs on the eight tables of 2 (4 columns each) as eight
#     QA_Filter thread jobs in one host that only filters (as the program
#     only filters, so both load the same libraries), against eight concurrent
#     QuarnoFilters processes, for three operations: statistic with a
#     100-bin histogram (reads every column, writes a text file), selcolumns
#     of two columns (a copy) and mathop "x*2+y" (an evaluation per row on
#     the operation's own threads). Target: jobs / processes at most 1.05.
# Every job's output is checked equal to the program's (tables byte for
# byte, histogram files, and the statistic lines printed).
# Sizes: full (5,000,000 rows for 1, 1,000,000 rows per table for 2 and 3)
# and tenth (a tenth of each); both by default, the targets judged at full.
# Usage: bench/api_jobs.sh [build directory] [full|tenth|both]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"
build=${1:-build}
sizes=${2:-both}
sequenceTarget=1.05
importJobsTarget=1.5
filterJobsTarget=1.05
importer=$build/Importer/QuarnoImporter
filters=$build/Filters/QuarnoFilters
host=$build/bench/bench_api_jobs
filterHost=$build/bench/bench_api_filter_jobs
generator=$build/bench/bench_make_text_table
require_programs "$importer" "$filters" "$host" "$filterHost" "$generator"
case $sizes in
  full) sizes=(full) ;;
  tenth) sizes=(tenth) ;;
  both) sizes=(tenth full) ;;
  *) echo "size must be full, tenth or both" >&2; exit 2 ;;
esac
make_work_dir
jobs=(0 1 2 3 4 5 6 7)
pairs=15

# The inputs of one size in $work: table.txt, t<j>.txt and their imports
# f<j>.bin, the filter jobs' inputs.
make_inputs() { # rows of the single table, rows of each of the eight
  rm -rf "${work:?}"/*
  "$generator" "$work/table.txt" "$1"
  for j in "${jobs[@]}"; do
    "$generator" "$work/t$j.txt" "$2"
    # Different tables: each its own rows (the generator is deterministic).
    sed -i "2,$((j + 2))d" "$work/t$j.txt"
    "$importer" --fformat ascii --out "$work/f$j.bin" "$work/t$j.txt" > /dev/null
  done
}

programs_sequence() {
  rm -f "$work"/p.bin*
  "$importer" --fformat ascii --out "$work/p.bin" "$work/table.txt" &&
    "$filters" --op statistic "$work/p.bin"
}
interface_sequence() {
  rm -f "$work"/i.bin*
  "$host" sequence "$work/table.txt" "$work/i.bin"
}

programs_imports() {
  local j pids=()
  rm -rf "$work/pi" && mkdir "$work/pi"
  for j in "${jobs[@]}"; do
    "$importer" --fformat ascii --out "$work/pi/job$j.bin" "$work/t$j.txt" > /dev/null &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid"; done
}
interface_imports() {
  rm -rf "$work/ii" && mkdir "$work/ii"
  "$host" threads "$work/ii" "$work"/t?.txt
}

# The filter of the current pass ($op) with its options, as the host sets
# them for its jobs; job j writes o<j>$suffix and its printed lines to s<j>.
filter_options() {
  case $op in
    statistic) options=(--histogram 100); suffix=.txt ;;
    selcolumns) options=(--field x y); suffix=.bin ;;
    mathop) options=(--compute '<<x*2+y>>'); suffix=.bin ;;
  esac
}
programs_filters() {
  local j pids=()
  rm -rf "$work/pf" && mkdir "$work/pf"
  for j in "${jobs[@]}"; do
    "$filters" --op "$op" "${options[@]}" --out "$work/pf/o$j$suffix" --file "$work/f$j.bin" \
      > "$work/pf/s$j" 2> "$work/pf/e$j" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid"; done
}
interface_filters() {
  rm -rf "$work/if" && mkdir "$work/if"
  "$filterHost" "$op" "$work/if" "$work"/f?.bin > "$work/if/s" 2> "$work/if/e"
}

# The jobs wrote what the programs wrote; the printed lines of the eight
# jobs, which share one output stream, are compared as a set.
check_equal() { # directory of the jobs, of the programs, name prefix, suffix
  local j
  for j in "${jobs[@]}"; do
    for file in "$3$j$4" "$3$j$4.head"; do
      [[ -e $2/$file || -e $1/$file ]] || continue
      cmp -s "$1/$file" "$2/$file" || { echo "job $j: $file differs from the program's" >&2; exit 1; }
    done
  done
}
check_printed() {
  if ! diff -q <(sort "$work/if/s") <(cat "$work/pf"/s? | sort) > /dev/null; then
    echo "$op: the jobs printed other lines than the programs" >&2
    exit 1
  fi
}

status=0
judge() { # label, ratio, target; full size only
  if [[ $size == full ]] && above "$2" "$3"; then echo "SLOW: $1"; status=1; fi
}
report() { # label, target
  printf '%-34s programs %.3fs, interface %.3fs, ratio %s (target <= %s)\n' \
    "$1" "$median_b" "$median_a" "$ratio" "$2"
}

for size in "${sizes[@]}"; do
  rows=5000000 jobRows=1000000
  [[ $size == tenth ]] && rows=500000 jobRows=100000
  make_inputs "$rows" "$jobRows"
  echo "$size size: $rows rows; eight tables of $jobRows rows (load: $(cut -d' ' -f1-3 /proc/loadavg))"

  warm_files=("$work/table.txt")
  interleaved_pairs interface_sequence programs_sequence "$pairs"
  report "import + statistic" "$sequenceTarget"
  judge "sequence" "$ratio" "$sequenceTarget"

  warm_files=("$work"/t?.txt)
  interleaved_pairs interface_imports programs_imports "$pairs"
  report "eight imports" "$importJobsTarget"
  judge "import jobs" "$ratio" "$importJobsTarget"
  check_equal "$work/ii" "$work/pi" job .bin

  for op in statistic selcolumns mathop; do
    filter_options
    warm_files=("$work"/f?.bin)
    interleaved_pairs interface_filters programs_filters "$pairs"
    report "eight filters: $op" "$filterJobsTarget"
    judge "filter jobs ($op)" "$ratio" "$filterJobsTarget"
    check_equal "$work/if" "$work/pf" o "$suffix"
    check_printed
  done
done

[[ $status == 0 ]] && echo ok
exit $status
