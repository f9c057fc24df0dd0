# Set-up and timing shared by the benchmark scripts, which source this file
# (its name does not end in .sh, so "make bench" does not run it as one).

# A scratch directory in $work, removed with everything in it when the
# script exits.
make_work_dir() {
  work=$(mktemp -d /tmp/quarno_bench.XXXXXX)
  trap 'rm -rf "$work"' EXIT
}

# Exits 2 unless every argument is an executable file.
require_programs() {
  local program
  for program in "$@"; do
    [[ -x $program ]] || { echo "no program at $program" >&2; exit 2; }
  done
}

# Debian's numpy, not whatever python3 comes first on PATH.
install_numpy() {
  if ! "$python" -c 'import numpy' 2>/dev/null; then
    apt-get install -y python3-numpy >/dev/null
  fi
}

# Seconds between two "date +%s.%N" stamps.
seconds() { awk -v s="$1" -v e="$2" 'BEGIN{printf "%.4f", e-s}'; }
# The smaller of two numbers.
smaller() { awk -v a="$1" -v b="$2" 'BEGIN{print (b<a)?b:a}'; }
# $1 / $2 to two decimals.
ratio_of() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", a/b}'; }
# Succeeds when the number $1 is above the number $2.
above() { awk -v r="$1" -v t="$2" 'BEGIN{exit !(r>t)}'; }

# Runs a command and leaves its wall time in seconds in $elapsed.
timed() {
  local start end
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  elapsed=$(seconds "$start" "$end")
}

# Best wall time of three runs of a command, in seconds, its standard output
# discarded. An import writes $work/out.bin and a copy $work/copy.*; both
# are removed before each run so that every run creates its files anew.
best_of_3() {
  local best=1e30 start end
  for _ in 1 2 3; do
    rm -f "$work/out.bin" "$work/out.bin.head" "$work"/copy.*
    start=$(date +%s%N)
    "$@" > /dev/null
    end=$(date +%s%N)
    best=$(awk -v a="$best" -v b="$(( end - start ))" 'BEGIN{print (b/1e9<a)?b/1e9:a}')
  done
  echo "$best"
}

# Prints the import and cp times and their ratio; exits 1 when the ratio is
# above the target, prints ok otherwise.
judge_against_cp() { # import seconds, cp seconds, target
  local ratio
  ratio=$(ratio_of "$1" "$2")
  printf 'import: %.4fs  cp: %.4fs  ratio: %s\n' "$1" "$2" "$ratio"
  if above "$ratio" "$3"; then
    echo "SLOW: ratio above $3"
    exit 1
  fi
  echo ok
}
