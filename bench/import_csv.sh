#!/usr/bin/env bash
# CSV import (QuarnoImporter --fformat csv) of 5,000,000 rows x 4 columns
# written by numpy.savetxt(fmt='%.6g', delimiter=',') under a header line of
# names, and of a tenth of that, against `cat input > copy` and against
# pandas writing float32 columns; whole processes interleaved, median of 5
# pairs, the table checked against numpy's float32 conversion of the numbers.
# Goal at full size: import / cat at most 1.2 (the pandas ratio is shown).
# Usage: bench/import_csv.sh [build directory] [rows]
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib.bash"
source "$here/import_text.bash"
text_import_main csv 1.2 "" "${1:-build}" "${2:-}"
