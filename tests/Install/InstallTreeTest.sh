#!/usr/bin/env bash
# Installs the build into a temporary prefix, moves the prefix to another
# name and builds host programs against it in a directory outside the source
# and build trees, twice: with the pkg-config line a user types and with a
# CMake project that calls find_package(Quarno); and once more against the
# build tree without installing. Then runs what it built.
#
#   InstallTreeTest.sh <build dir> <source dir> <library dir> light|full
#
# light: the Development component alone; QuarnoApiExample and a host that
#        runs an import as a background job, against quarnoLight.
# full:  every component; a host that draws a table in a background view,
#        against quarno, on a table that the installed importer wrote. The
#        three builds must draw the same image.
# The temporary directory is created exclusively and removed on every path.
set -uo pipefail

if [ $# -ne 4 ]; then
  echo "usage: $0 <build dir> <source dir> <library dir> light|full" >&2
  exit 2
fi
build=$(cd "$1" && pwd) || exit 1
source=$(cd "$2" && pwd) || exit 1
libdir=$3
part=$4
hosts=$source/tests/Install/hosts

work=$(mktemp -d "${TMPDIR:-/tmp}/quarno_install_XXXXXX") || {
  echo "install test: cannot create a temporary directory" >&2
  exit 1
}
trap 'rm -rf "$work"' EXIT
trap 'exit 1' HUP INT TERM

fail() {
  echo "install test ($part): $*" >&2
  exit 1
}

# Runs a command quietly; its output is shown when it fails.
run() {
  local log=$work/last.log
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    fail "failed: $*"
  fi
}

# ---- Install, then move: nothing may name the place it was installed to ----
components=()
[ "$part" = light ] && components=(--component Development)
run cmake --install "$build" --prefix "$work/staged" "${components[@]}"
mv "$work/staged" "$work/prefix" || fail "cannot move the installed tree"
prefix=$work/prefix

[ "$(ls "$prefix/include")" = "$(printf 'quarno.h\nquarnoview.h')" ] ||
  fail "include/ holds $(ls "$prefix/include" | tr '\n' ' ')"
for library in quarnoLight quarno; do
  [ -f "$prefix/$libdir/lib$library.a" ] || fail "no lib$library.a in $libdir/"
done
for tree in "$build" "$source" "$work/staged"; do
  if grep -rlF "$tree" "$prefix/include" "$prefix/$libdir/pkgconfig" "$prefix/$libdir/cmake" >&2
  then
    fail "the files above name $tree"
  fi
done
if [ "$part" = full ]; then
  expected="QuarnoFilters QuarnoImporter QuarnoUtils QuarnoViewer kaleiro"
  [ -e "$build/RayTracer/kaleiro_cuda" ] && expected="$expected kaleiro_cuda"
  [ "$(ls "$prefix/bin" | sort | tr '\n' ' ')" = "$(echo $expected | tr ' ' '\n' | sort | tr '\n' ' ')" ] ||
    fail "bin/ holds $(ls "$prefix/bin" | tr '\n' ' '), expected $expected"
fi

# ---- Build the hosts, from copies of their sources ----
# Three roads: pc, the pkg-config line against the installed tree; cmake, a
# project calling find_package(Quarno); tree, the pkg-config line against the
# build tree itself, through the uninstalled .pc files the build writes.
roads=(pc cmake tree)
for road in "${roads[@]}"; do
  mkdir "$work/$road" &&
    cp "$source/Example/QuarnoApiExample.c" "$hosts/job_host.c" "$hosts/view_host.c" \
       "$hosts/CMakeLists.txt" "$work/$road/" || fail "cannot copy the host sources"
done
cc=${CC:-cc}
if [ "$part" = light ]; then
  programs=(QuarnoApiExample job_host)
  module=quarnoLight
else
  programs=(view_host)
  module=quarno
fi
for road in pc tree; do
  cd "$work/$road" || fail "cannot enter $work/$road"
  if [ $road = pc ]; then
    export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
  else
    export PKG_CONFIG_PATH=$build/pkgconfig
  fi
  for program in "${programs[@]}"; do
    # Word splitting of the pkg-config output is what users' lines rely on.
    # shellcheck disable=SC2046
    run "$cc" -o "$program" "$program.c" $(pkg-config --cflags --libs "$module")
  done
done
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
run cmake -S "$work/cmake" -B "$work/cmake/build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DQUARNO_HOSTS="$part"
grep -qxF "Quarno_DIR:PATH=$prefix/$libdir/cmake/Quarno" "$work/cmake/build/CMakeCache.txt" ||
  fail "find_package(Quarno) found another package: $(grep Quarno_DIR "$work/cmake/build/CMakeCache.txt")"
run cmake --build "$work/cmake/build"

# ---- Run them ----
table='X Y Z Mass
1 2 3 0.5
4 5 6 1.5
7 8 9 2.5
'
for road in "${roads[@]}"; do
  bin=$work/$road
  [ $road = cmake ] && bin=$work/cmake/build
  run_dir=$work/run-$road
  mkdir "$run_dir" && cd "$run_dir" || fail "cannot create $run_dir"
  if [ "$part" = light ]; then
    cp "$source/Example/mrqbt16.ascii" . || fail "cannot copy the example's input"
    out=$("$bin/QuarnoApiExample" 2>"$work/err") ||
      { cat "$work/err" >&2; fail "QuarnoApiExample ($road) failed"; }
    [ "$out" = End ] || fail "QuarnoApiExample ($road) printed: $out"
    grep -qx density mrqbt16.bin.head || fail "QuarnoApiExample ($road) appended no density"
    printf '%s' "$table" >points.txt
    run "$bin/job_host" points.txt points.bin
    [ "$(cat points.bin.head)" = "$(printf 'float\n4\n3\nlittle\nX\nY\nZ\nMass')" ] ||
      fail "job_host ($road) wrote the header: $(cat points.bin.head)"
  else
    printf '%s' "$table" >points.txt
    run "$prefix/bin/QuarnoImporter" --fformat ascii --out points.bin points.txt
    run env -u DISPLAY "$bin/view_host" points.bin picture
    [ "$(ls picture*.png | wc -l)" -eq 1 ] || fail "view_host ($road) made: $(ls)"
    [ "$(head -c 8 picture*.png | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
      fail "view_host ($road) wrote no PNG"
  fi
done
if [ "$part" = full ]; then
  for road in cmake tree; do
    cmp -s "$work"/run-pc/picture*.png "$work/run-$road"/picture*.png ||
      fail "view_host drew different images when built on the roads pc and $road"
  done
fi
echo "install test ($part): passed"
