#!/usr/bin/env bash
# The ray-tracer as a whole job, as a user runs it: kaleiro on a parameter
# file that names a labelled-block (Gadget format 2) snapshot of a Plummer
# sphere of SPH gas particles, rendering 800 x 800 pixels, orthographic
# along z over -3 to 3 scale radii.
#
# peer: kaleiro against Debian's splash reading the same snapshot
#   (splash -f gadget --format=2) and projecting its column density onto the
#   same 800 x 800 frame, both on every CPU. Both write their picture: the
#   TGA image for kaleiro, the column-density grid as numbers (-o ascii) for
#   splash. Before the timing the pictures are compared as numbers: the mass
#   in the frame by splash against the mass in kaleiro's image (its splat
#   values before the 8-bit conversion, from bench_raytracer_host render,
#   which runs the same job in one process and must write the same TGA
#   bytes as kaleiro), within 1%. Target: kaleiro / splash at most 1 at full
#   size (10^6 particles; tenth 10^5).
# speedup: the same kaleiro job with OMP_NUM_THREADS=1 against every CPU,
#   both images the same bytes. Target: speed-up at least 6.5 at full size
#   (10^7 particles; tenth 10^6) where 8 CPUs or more are there.
# Both sides are whole processes, timed in alternation (interleaved_pairs,
# median of 5 pairs), page cache warm. Exit 1 when a target is missed at
# full size or the pictures disagree, 2 when a program is missing.
# Usage: bench/raytracer_host.sh [build directory] [peer|speedup|all]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.bash"
build=$(cd "${1:-build}" && pwd)
mode=${2:-all}
case $mode in peer|speedup|all) ;; *) echo "mode: peer, speedup or all" >&2; exit 2;; esac
make_work_dir

kaleiro=$build/RayTracer/kaleiro
helper=$build/bench/bench_raytracer_host
require_programs "$kaleiro" "$helper"
if [[ $mode != speedup ]] && ! command -v splash > /dev/null; then
  echo "no splash: install the Debian package splash (make deps)" >&2
  exit 2
fi
cpus=$(nproc)
resolution=800
half=3
status=0

# The kernels: splash's cubic spline of smoothing length h = HSML / 2 has
# a standard deviation of sqrt(0.3) h along each axis, kaleiro's Gaussian
# sigma0 r with r = size_fac0 HSML: equal when size_fac0 is as below. Each
# kaleiro splat then holds pi bfak sigma0^2 r I, cut at rfac r, with
# I r = size_fac0 m for the intensity MOVH = m / HSML: the mass is the
# image's sum over that.
read -r size_fac per_mass < <(awk 'BEGIN{
  pi = atan2(0, -1); powtmp = exp(log(pi) / 3); sigma0 = powtmp / sqrt(2 * pi)
  h2sigma = 0.5 * exp(-log(pi) / 6); bfak = 1 / (2 * sqrt(pi) * powtmp)
  rfac = 1.5 * h2sigma / (sqrt(2) * sigma0); kept = 1 - exp(-(rfac / h2sigma)^2)
  f = sqrt(0.3) / (2 * sigma0)
  printf "%.9g %.9g\n", f, pi * bfak * sigma0 * sigma0 * kept * f }')
# Orthographic from far along -z: the view spans 2 tan(fov / 2) 100.
fov=$(awk -v h="$half" 'BEGIN{printf "%.12g", 2 * atan2(h, 100) * 45 / atan2(1, 1)}')
printf 'JASC-PAL\n0100\n2\n255 255 255\n255 255 255\n' > "$work/white.pal"

# The snapshot snap<n>_000 and the parameter file job<n>_<name>.par whose
# images are <name>0000.tga.
make_snapshot() { # particles
  "$helper" write "$work/snap$1_000" "$1"
  cat "$work/snap$1_000" > /dev/null
}
parameter_file() { # particles, image name
  cat > "$work/job$1_$2.par" <<EOF
simtype=2
infile=$work/snap$1_
AnalyzeSimulationOnly=F
ptypes=1
ptype0=0
size_fix0=0
size_label0=HSML
size_fac0=$size_fac
intensity_label0=MOVH
intensity_min0=0
intensity_max0=1
palette0=$work/white.pal
projection=F
minrad_pix=0
camera_x=0
camera_y=0
camera_z=-100
lookat_x=0
lookat_y=0
lookat_z=0
sky_x=0
sky_y=1
sky_z=0
fov=$fov
xres=$resolution
outfile=$work/$2
pictype=0
EOF
}
run_kaleiro() { # particles, image name
  rm -f "$work/$2"0000.*
  measured "$kaleiro" "$work/job$1_$2.par"
}

# splash reads its settings from its working directory: every namelist
# present (an incomplete file makes it warn), the pixel count, and the
# limits of x, y and z for the frame (the six other columns unlimited).
setup_splash() { # particles
  mkdir -p "$work/splash$1"
  ln -sf "$work/snap$1_000" "$work/splash$1/snap_000"
  {
    printf '&%s\n /\n' DATAOPTS PLOTOPTS PAGEOPTS
    printf '&RENDEROPTS\n NPIX=%d,\n /\n' "$resolution"
    printf '&%s\n /\n' VECTOROPTS XSECROTOPTS POWERSPECOPTS EXACTOPTS EXACTPARAMS MULTI \
      SHAPEOPTS CALCOPTS ANIMOPTS
  } > "$work/splash$1/splash.defaults"
  {
    printf '  %s %s\n' "-$half" "$half" "-$half" "$half" "-$half" "$half"
    printf '  0 0\n%.0s' 1 2 3 4 5 6
  } > "$work/splash$1/splash.limits"
}
# Column density (column 8, density, projected) onto x-y, its grid written
# as numbers.
run_splash() { # particles
  local dir=$work/splash$1
  rm -f "$dir"/*.pix
  (cd "$dir" && measured splash -f gadget --format=2 snap_000 -x 1 -y 2 -r 8 -c 0 \
      -dev /null -o ascii < /dev/null > splash.log 2>&1) ||
    { cat "$dir/splash.log" >&2; return 1; }
}

peer() { # particles, full size or not
  local n=$1 full=$2 sums kaleiro_mass splash_mass difference
  make_snapshot "$n"
  parameter_file "$n" kal
  parameter_file "$n" ref
  setup_splash "$n"
  kaleiro_side() { run_kaleiro "$n" kal; }
  splash_side() { run_splash "$n"; }
  interleaved_pairs kaleiro_side splash_side
  grep -q "projecting:  *$resolution x  *$resolution" "$work/splash$n/splash.log" ||
    { echo "splash did not render $resolution x $resolution" >&2; exit 1; }

  # The pictures of the last pair, as numbers.
  sums=$("$helper" render "$work/job${n}_ref.par" "$work/raw$n.bin")
  cmp -s "$work/kal0000.tga" "$work/ref0000.tga" ||
    { echo "FAILED: kaleiro's image differs from the one whose values are compared" >&2; exit 1; }
  kaleiro_mass=$(awk -v s="${sums#* }" -v w="$half" -v p="$resolution" -v k="$per_mass" \
    'BEGIN{printf "%.6f", s * (2 * w / p)^2 / k}')
  splash_mass=$(awk -v w="$half" -v p="$resolution" '!/^#/{for (i = 1; i <= NF; i++) s += $i}
    END{printf "%.6f", s * (2 * w / p)^2}' "$work/splash$n"/*.pix)
  difference=$(awk -v a="$kaleiro_mass" -v b="$splash_mass" \
    'BEGIN{d = (a - b) / b; printf "%.4f", (d < 0 ? -d : d) * 100}')
  echo "peer, $n particles: kaleiro ${median_a}s (peak ${peak_a} MB), splash ${median_b}s" \
       "(peak ${peak_b} MB), ratio $ratio; mass in the frame: kaleiro $kaleiro_mass," \
       "splash $splash_mass (${difference}% apart)"
  if above "$difference" 1; then
    echo "FAILED: the pictures hold masses more than 1% apart" >&2
    exit 1
  fi
  if [[ $full == full ]] && above "$ratio" 1; then
    echo "SLOW: kaleiro / splash above 1"
    status=1
  fi
  rm -rf "$work/snap${n}_000" "$work/splash$n"
}

speedup() { # particles, full size or not
  local n=$1 full=$2
  make_snapshot "$n"
  parameter_file "$n" one
  parameter_file "$n" all
  one_side() { OMP_NUM_THREADS=1 run_kaleiro "$n" one; }
  all_side() { OMP_NUM_THREADS=$cpus run_kaleiro "$n" all; }
  interleaved_pairs one_side all_side
  cmp -s "$work/one0000.tga" "$work/all0000.tga" ||
    { echo "FAILED: the images of 1 and $cpus threads differ" >&2; exit 1; }
  local speed
  speed=$(ratio_of "$median_a" "$median_b")
  echo "speed-up, $n particles: 1 thread ${median_a}s, $cpus threads ${median_b}s," \
       "speed-up $speed (peak ${peak_a} and ${peak_b} MB)"
  if [[ $full == full ]] && (( cpus >= 8 )) && above 6.5 "$speed"; then
    echo "SLOW: speed-up below 6.5"
    status=1
  fi
  rm -f "$work/snap${n}_000"
}

echo "load before: $(uptime)"
if [[ $mode != speedup ]]; then
  peer 100000 tenth
  peer 1000000 full
fi
if [[ $mode != peer ]]; then
  speedup 1000000 tenth
  speedup 10000000 full
fi
echo "load after: $(uptime)"
[[ $status == 0 ]] && echo ok
exit "$status"
