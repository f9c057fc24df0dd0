#!/usr/bin/env bash
# The ray-tracer's host rendering pass against SPLASH on the same particles:
# a Plummer sphere of 1,000,000 SPH particles rendered at 800 x 800 (column
# density for SPLASH, additive splats for the ray-tracer), both on every CPU.
# The pass is timed inside bench_raytracer_host on one thread and on all
# (best of 3 each; the two images must be the same bits); SPLASH is timed as
# a whole run on the ASCII dump of the particles (best of 3), and once more
# with a particle plot instead of the rendering, to show its reading time.
# Target: pass on all CPUs / SPLASH run at most 1; exit 1 above that.
# Usage: bench/raytracer_host.sh [build directory] [particles, default 1000000]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.bash"
build=$(cd "${1:-build}" && pwd)
particles=${2:-1000000}
resolution=800
make_work_dir

program="$build/bench/bench_raytracer_host"
require_programs "$program"
if ! command -v splash > /dev/null; then
  echo "no splash: install the Debian package splash (make deps)" >&2
  exit 2
fi

read -r n res threads one all < <("$program" "$particles" "$resolution" "$work/particles.dat")

# SPLASH reads its settings from the working directory: every namelist
# present (an incomplete file makes it warn) and the pixel count set; the
# limits give the same square of -3 to 3 scale radii that the pass sees.
cd "$work"
printf '&%s\n /\n' DATAOPTS PLOTOPTS PAGEOPTS > splash.defaults
printf '&RENDEROPTS\n NPIX=%d,\n /\n' "$resolution" >> splash.defaults
printf '&%s\n /\n' VECTOROPTS XSECROTOPTS POWERSPECOPTS EXACTOPTS EXACTPARAMS MULTI \
  SHAPEOPTS CALCOPTS ANIMOPTS >> splash.defaults
printf '  -3.0 3.0\n  -3.0 3.0\n  -3.0 3.0\n' > splash.limits

run_splash() { # extra arguments: what to plot
  splash -ascii particles.dat -x 1 -y 2 "$@" -dev /null < /dev/null > splash.log 2>&1 ||
    { cat splash.log >&2; exit 1; }
}
render_splash() { run_splash -r 6; }
plot_splash() { run_splash; }
render_splash
grep -q "projecting:  *$resolution x  *$resolution" splash.log ||
  { echo "SPLASH did not render $resolution x $resolution:" >&2; cat splash.log >&2; exit 1; }
splash_render=$(best_of_3 render_splash)
splash_read=$(best_of_3 plot_splash)

rate=$(awk -v n="$n" -v t="$all" 'BEGIN{printf "%.3g", n/t}')
speedup=$(ratio_of "$one" "$all")
ratio=$(ratio_of "$all" "$splash_render")
echo "particles: $n at ${res}x${res}; host pass: 1 thread ${one}s, $threads threads ${all}s" \
     "(speed-up $speedup, $rate particles/s)"
echo "SPLASH column density (whole run, ASCII input): ${splash_render}s;" \
     "SPLASH reading and plotting points only: ${splash_read}s"
echo "ratio host pass / SPLASH: $ratio"
if above "$ratio" 1; then
  echo "SLOW: ratio above 1"
  exit 1
fi
echo ok
