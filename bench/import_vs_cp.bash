# Timing shared by the binary import benchmarks (import_binary.sh,
# import_hdf5.sh, import_fits.sh, import_gadget.sh), which source this file
# after lib.bash: an import of a file against cp of the same file, both as
# whole processes, interleaved, the import's table checked against the
# float32 values expected of it. The timed sides run their commands bare:
# a process start costs tens of milliseconds on a loaded machine, as much as
# a copy of the smaller inputs, so peak memory is taken in a run of its own.

# The largest import / cp ratio the goal allows at full size.
import_goal=1.2

# The size words a script takes: "both" (the default), "tenth" or "full".
sizes_of() {
  case ${1:-both} in
    both) echo tenth full ;;
    tenth | full) echo "$1" ;;
    *) echo "size must be both, tenth or full, not $1" >&2; exit 2 ;;
  esac
}

# A Debian module for /usr/bin/python3 (in $python), installed when missing.
install_python_module() { # module, package
  if ! "$python" -c "import $1" 2>/dev/null; then
    apt-get install -y -qq "$2" >/dev/null ||
      { apt-get update -qq >/dev/null && apt-get install -y -qq "$2" >/dev/null; }
  fi
}

# Times "$importer ARGS... --out $work/out.bin INPUT" against "cp INPUT
# $work/copy", page cache warm, each side removing what its last run left
# before it starts, and checks that the data file the import wrote (named
# $work/<table>) holds exactly the bytes of EXPECTED. Prints one line with
# the median times and the import's peak memory; leaves the ratio in $ratio.
import_against_cp() { # label, input, table, expected, importer arguments...
  local label=$1 input=$2 table=$3 expected=$4
  shift 4
  import_arguments=("$@")
  import_input=$input
  cat "$input" "$expected" > /dev/null # warm the page cache
  interleaved_pairs import_side copy_side 7
  if ! cmp -s "$work/$table" "$expected"; then
    echo "FAILED: $label: $table differs from the expected float32 values" >&2
    exit 1
  fi
  local peak
  peak=$(/usr/bin/time -f '%M' "$importer" "${import_arguments[@]}" --out "$work/peak.bin" \
    "$import_input" 2>&1 >/dev/null | tail -1)
  rm -f "$work"/peak*.bin "$work"/peak*.bin.head
  printf '%-34s %5s  import %.4f s  cp %.4f s  ratio %s  (import peak %d MB)\n' "$label" \
    "$(du -h "$input" | cut -f1)" "$median_a" "$median_b" "$ratio" $(( peak / 1024 ))
}

# The import's messages (the Gadget reader reports every block it reads)
# are shown only when it fails.
import_side() {
  rm -f "$work"/out*.bin "$work"/out*.bin.head
  "$importer" "${import_arguments[@]}" --out "$work/out.bin" "$import_input" \
    2> "$work/import.log" || { cat "$work/import.log" >&2; return 1; }
}

copy_side() {
  rm -f "$work/copy"
  cp "$import_input" "$work/copy"
}

# Exits 1 when the full-size ratio ($1) is above the goal.
judge_full_size() {
  if above "$1" "$import_goal"; then
    echo "SLOW: ratio $1 at full size, above $import_goal"
    exit 1
  fi
  echo "ok: ratio $1 at full size (goal $import_goal)"
}
