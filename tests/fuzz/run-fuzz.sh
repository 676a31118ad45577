#!/usr/bin/env bash
# Builds the fuzz harnesses with AFL++ (the classic afl-g++ instrumentation,
# which keeps the Shift-JIS literals, with ASan and UBSan), prepares the
# seed corpora and one jail per instance, and runs afl-fuzz instances in the
# background for the given number of minutes.
#
#   tests/fuzz/run-fuzz.sh MINUTES [READER_INSTANCES [CMDLINE_INSTANCES]]
#
# Work files go to build-fuzz/work (override with VORN_FUZZ_WORK); each
# instance's findings land in work/out-<harness>/<instance>/crashes and
# hangs. VORN_FUZZ_FIRST_CPU=n binds the instances to the cores from n on
# (afl-fuzz takes the first free ones otherwise). Needs root (chroot) and
# afl++ (apt-get install -y afl++).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
minutes=${1:?minutes}
reader_instances=${2:-2}
cmdline_instances=${3:-1}
build=$root/build-fuzz
work=${VORN_FUZZ_WORK:-$build/work}

export AFL_USE_ASAN=1 AFL_USE_UBSAN=1 AFL_QUIET=1
CXX=afl-g++ cmake -S "$root" -B "$build" -DVORN_FUZZ=ON -DBUILD_TESTING=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j4 --target vorn-fuzz-reader vorn-fuzz-cmdline >/dev/null

mkdir -p "$work"
seeds=$work/seeds
rm -rf "$seeds"
mkdir -p "$seeds/reader" "$seeds/cmdline"

# Reader seeds: the example problems and the test problems as they are, and
# the UTF-8 ones once more in Shift-JIS.
for f in "$root"/examples/*.txt "$root"/tests/data/e2e/*.txt "$root"/tests/data/opening.txt; do
  base=$(basename "$(dirname "$f")")_$(basename "$f")
  cp "$f" "$seeds/reader/$base"
  iconv -f UTF-8 -t CP932 "$f" >"$seeds/reader/sjis_$base" 2>/dev/null || rm -f "$seeds/reader/sjis_$base"
done
for f in "$root"/tests/fuzz/regressions/*; do
  [ -f "$f" ] && cp "$f" "$seeds/reader/regression_$(basename "$f")"
done

# Command-line seeds: one argument a line.
printf 'p.txt\n/L0\n' >"$seeds/cmdline/plain"
printf '/Ip.txt\n/O\n/L5/T\n' >"$seeds/cmdline/out_default"
printf 'p.txt\n/EROCK=(11,12)/XV3I2Z\n/HYMP=(51,11,2,0)\n' >"$seeds/cmdline/rocks_hints"
printf 'h.txt\n/HYGG=55\n/LT=2H\n/T-\n' >"$seeds/cmdline/helpmate"
printf 'b.txt\n/EBATCH\n/Oout.txt\n' >"$seeds/cmdline/batch"
printf -- '-L0\np.txt\n-Oout.txt\n/XX1F\n' >"$seeds/cmdline/dash"
printf '/L\n' >"$seeds/cmdline/missing"
printf 'p.txt\n/Q\n' >"$seeds/cmdline/unknown"

# A jail: the problem files the command line may name and a copy of the
# memory figures.
make_jail() {
  local jail=$1
  rm -rf "$jail"
  mkdir -p "$jail/proc"
  cat /proc/meminfo >"$jail/proc/meminfo"
  cp "$root/examples/tumechu1.txt" "$jail/p.txt"
  cp "$root/tests/data/e2e/helpmate.txt" "$jail/h.txt"
  cp "$root/tests/data/batch/three_problems.txt" "$jail/b.txt"
}

# A later campaign in the same work directory resumes the queues.
export AFL_SKIP_CPUFREQ=1 AFL_NO_UI=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_AUTORESUME=1
export ASAN_OPTIONS=abort_on_error=1:symbolize=0:detect_leaks=0:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:symbolize=0

next_cpu=${VORN_FUZZ_FIRST_CPU:-}

start() {
  local harness=$1 count=$2
  local out=$work/out-$harness
  for i in $(seq 1 "$count"); do
    local role=-S name=s$i
    if [ "$i" = 1 ]; then role=-M name=m1; fi
    local jail=$work/jail-$harness-$name
    make_jail "$jail"
    local bind=()
    if [ -n "$next_cpu" ]; then
      bind=(-b "$next_cpu")
      next_cpu=$((next_cpu + 1))
    fi
    nohup timeout "${minutes}m" afl-fuzz $role "$name" "${bind[@]}" -m none -t 5000 \
      -i "$seeds/$harness" -o "$out" -x "$root/tests/fuzz/vorn.dict" \
      -- "$build/vorn-fuzz-$harness" "$jail" @@ >"$work/log-$harness-$name.txt" 2>&1 &
    echo $! >>"$work/pids"
  done
}

rm -f "$work/pids"
start reader "$reader_instances"
[ "$cmdline_instances" -gt 0 ] && start cmdline "$cmdline_instances"
echo "fuzzing for $minutes minutes; logs in $work/log-*.txt, process ids in $work/pids"
