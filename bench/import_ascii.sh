#!/usr/bin/env bash
# Whitespace text import (QuarnoImporter --fformat ascii) of 5,000,000 rows
# x 4 columns of %.6g numbers (200 MB), and of a tenth of that, against
# `cat input > copy` and against pandas (its C parser) writing float32
# columns; whole processes interleaved, median of 5 pairs, the table checked
# against numpy's float32 conversion of the numbers.
# Goals at full size: import / cat at most 1.0, import / pandas at most 0.25.
# Usage: bench/import_ascii.sh [build directory] [rows]
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib.bash"
source "$here/import_text.bash"
text_import_main ascii 1.0 0.25 "${1:-build}" "${2:-}"
