# The text import benchmarks (import_ascii.sh, import_csv.sh) source this
# file after lib.bash; its name does not end in .sh, so "make bench" does not
# run it as one.
#
# text_import_bench FORMAT ROWS COPY_GOAL PANDAS_GOAL times, at one size,
# QuarnoImporter --fformat FORMAT on a table of ROWS rows x 4 columns of
# %.6g numbers (magnitudes over fifteen decades) against `cat input > copy`
# on the same file system and against pandas reading it and writing float32
# columns, each pair of sides interleaved, whole processes, page cache warm.
# Exits 1 when the importer's table differs from numpy's float32 conversion
# of the numbers; leaves the ratios in $copy_ratio and $pandas_ratio and
# sets $slow when one is above its goal (an empty PANDAS_GOAL is none).

# The peer runs under Debian's interpreter: the python3 first on PATH may be
# another one without pandas.
python=/usr/bin/python3

install_pandas() {
  install_numpy
  if ! "$python" -c 'import pandas' 2>/dev/null; then
    echo "installing python3-pandas" >&2
    export DEBIAN_FRONTEND=noninteractive
    if ! apt-get install -y -qq python3-pandas >/dev/null 2>&1; then
      apt-get update -qq >/dev/null
      apt-get install -y -qq python3-pandas >/dev/null
    fi
  fi
}

# Writes the table of $2 rows in format $1 to $3: the white-space table
# comes from bench_make_text_table; the CSV table holds the same numbers
# written by numpy.savetxt(fmt='%.6g', delimiter=',') under a header line
# of names.
write_text_table() { # format, rows, path
  if [[ $1 == ascii ]]; then
    "$generator" "$3" "$2"
    return
  fi
  "$generator" "$work/source.txt" "$2"
  "$python" - "$work/source.txt" "$3" <<'PY'
import sys
import numpy as np
import pandas as pd
source, path = sys.argv[1], sys.argv[2]
frame = pd.read_csv(source, sep=" ", engine="c", float_precision="round_trip")
np.savetxt(path, frame.to_numpy(np.float64), fmt="%.6g", delimiter=",",
           header=",".join(frame.columns), comments="")
PY
  rm -f "$work/source.txt"
}

# The pandas side and the reference: read the table, write each column as
# float32 one after another. "reference" reads every number as the correctly
# rounded double (float_precision round_trip) and lets numpy round it to
# float32, which is what the importer's values must be bit for bit.
write_peer_script() {
  cat > "$work/peer.py" <<'PY'
import sys
import numpy as np
import pandas as pd
path, out, separator, mode = sys.argv[1:5]
options = {"float_precision": "round_trip"} if mode == "reference" else {}
frame = pd.read_csv(path, sep=separator, engine="c", **options)
with open(out, "wb") as f:
    for name in frame.columns:
        frame[name].to_numpy(np.float64).astype(np.float32).tofile(f)
PY
}

ours_side() {
  rm -f "$work/ours.bin" "$work/ours.bin.head"
  measured "$importer" --fformat "$format" --out "$work/ours.bin" "$table"
}
copy_side() {
  rm -f "$work/copy"
  measured bash -c 'cat "$1" > "$2"' cat "$table" "$work/copy"
}
pandas_side() {
  rm -f "$work/pandas.bin"
  measured "$python" "$work/peer.py" "$table" "$work/pandas.bin" "$separator" timed
}

text_import_bench() { # format, rows, copy goal, pandas goal
  format=$1
  local rows=$2 copy_goal=$3 pandas_goal=$4
  separator=' '
  [[ $format == csv ]] && separator=','
  table=$work/table.$format
  write_text_table "$format" "$rows" "$table"
  write_peer_script
  "$python" "$work/peer.py" "$table" "$work/reference.bin" "$separator" reference

  # The outputs first: ours must be numpy's float32 conversion, bit for
  # bit, and the copy the input.
  local measured_side=check
  ours_side
  if ! cmp -s "$work/ours.bin" "$work/reference.bin"; then
    echo "FAILED: the --fformat $format table differs from numpy's float32 conversion" >&2
    exit 1
  fi
  copy_side
  cmp -s "$work/copy" "$table" || { echo "FAILED: the copy differs from the input" >&2; exit 1; }

  printf '%s table: %d rows x 4 columns, %s\n' "$format" "$rows" "$(du -h "$table" | cut -f1)"
  interleaved_pairs ours_side copy_side 5
  copy_ratio=$ratio
  printf '  QuarnoImporter %ss (%s MB)  cat > copy %ss (%s MB)  ratio %s (goal <= %s)\n' \
    "$median_a" "$peak_a" "$median_b" "$peak_b" "$copy_ratio" "$copy_goal"
  interleaved_pairs ours_side pandas_side 5
  pandas_ratio=$ratio
  local same=yes
  cmp -s "$work/pandas.bin" "$work/reference.bin" || same="no (its parser rounds otherwise)"
  local goal=
  [[ -n $pandas_goal ]] && goal=" (goal <= $pandas_goal)"
  printf '  QuarnoImporter %ss  pandas read_csv + float32 columns %ss (%s MB)  ratio %s%s; pandas columns equal: %s\n' \
    "$median_a" "$median_b" "$peak_b" "$pandas_ratio" "$goal" "$same"
  slow=
  if above "$copy_ratio" "$copy_goal" ||
    { [[ -n $pandas_goal ]] && above "$pandas_ratio" "$pandas_goal"; }; then
    slow=yes
  fi
  rm -f "$table" "$work"/*.bin "$work"/*.head "$work/copy"
}

# The script's body: both sizes (a tenth and the full size) unless a row
# count is given; exits 1 when a ratio at the full size is above its goal,
# 2 when a program is missing.
text_import_main() { # format, copy goal, pandas goal, build directory, [rows]
  local format=$1 copy_goal=$2 pandas_goal=$3 full=5000000
  importer=$4/Importer/QuarnoImporter
  generator=$4/bench/bench_make_text_table
  for program in "$importer" "$generator"; do
    if [[ ! -x $program ]]; then
      echo "missing $program: build the targets QuarnoImporter and bench_make_text_table first" >&2
      exit 2
    fi
  done
  install_pandas
  make_work_dir
  local sizes=("$(( full / 10 ))" "$full")
  [[ -n ${5:-} ]] && sizes=("$5")
  uptime
  local rows failed=
  for rows in "${sizes[@]}"; do
    text_import_bench "$format" "$rows" "$copy_goal" "$pandas_goal"
    [[ -n $slow && $rows == "${sizes[-1]}" ]] && failed=yes
  done
  if [[ -n $failed ]]; then
    echo SLOW
    exit 1
  fi
  echo ok
}
