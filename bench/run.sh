#!/usr/bin/env bash
# Measures the program against references run in the same command, on this
# machine, and prints each ratio with the commands behind it:
#   P1  lines per second to /dev/null, against seq
#   P2  [1, 10^8] into the sinks that copy bytes, with the program and its
#       reader sharing 2 CPUs, and 5 where there are as many (taskset -c on
#       both sides): into pv and into wc -l against a writer
#       of ready blocks of the program's size for a pipe (pipe_limit), and
#       into a file on a tmpfs (/dev/shm) against dd bs=512K
#   P3  the whole int range to /dev/null, against seq for as many lines
#   P4  peak resident memory, for 10^8 lines and for the whole range
#   P5  the last 100 values of the range, against the program's literal form
#   P6  CPU time while the reader stalls (a pipe into `sleep`)
#   F   the program on one CPU against the floor: fixed lines of its average
#       length stored as the program stores its lines, and no logic
# then the micro-benchmarks (M).
# Usage: bench/run.sh [runs [figure...]]   (default 10 runs, every figure)
# SUPERB_CPUS=list (taskset's form, 0-4 by default where the machine has 6
# CPUs or more, else 0,1) gives the CPUs to time on: the first alone, the
# first two, and the first five where there are as many.
# SUPERB_PROGRAM=path measures another build of the program against the
# same references; SUPERB_BEFORE=path times an earlier build beside it in
# the same rounds of P1, P2, P3 and F, and prints its time over the
# program's.
# Commands compared are run in alternation, round after round (timing.py):
# this machine is shared, and its speed drifts.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
figures=("${@:2}")
# Whether the figure was asked for: every one is, when none is named.
wanted() {  # figure
  ((${#figures[@]} == 0)) || [[ " ${figures[*]} " == *" $1 "* ]]
}
cpus=()
(($(nproc) >= 6)) && default_cpus=0-4 || default_cpus=0,1
IFS=, read -ra parts <<< "${SUPERB_CPUS:-$default_cpus}"
for part in "${parts[@]}"; do
  if [[ $part == *-* ]]; then cpus+=($(seq "${part%-*}" "${part#*-}")); else cpus+=("$part"); fi
done
((${#cpus[@]} >= 2)) || { echo "SUPERB_CPUS must list 2 CPUs or more" >&2; exit 2; }
one="taskset -c ${cpus[0]}"
shapes=("${cpus[0]},${cpus[1]}")
((${#cpus[@]} >= 5)) && shapes+=("$(IFS=,; echo "${cpus[*]:0:5}")")

need=()
command -v pv >/dev/null || need+=(pv)
[ -x /usr/bin/time ] || need+=(time)
command -v python3 >/dev/null || need+=(python3)
command -v taskset >/dev/null || need+=(util-linux)
dpkg-query -W libbenchmark-dev >/dev/null 2>&1 || need+=(libbenchmark-dev)
if ((${#need[@]})); then
  echo "Installing ${need[*]}"
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DSUPERB_TESTS=OFF -DSUPERB_BENCH=ON >/dev/null
cmake --build build-bench -j2 >/dev/null
superb=${SUPERB_PROGRAM:-$PWD/build-bench/superb}
work=$(mktemp -d)
shm=$(mktemp -p /dev/shm superb-bench.XXXXXX)
trap 'rm -rf "$work" "$shm"' EXIT
printf '1\n100000000\n' > "$work/e8"
printf -- '-2147483648\n2147483647\n' > "$work/all"
printf '2147483548\n2147483647\n' > "$work/last100"
before=${SUPERB_BEFORE:-}
# Appends the earlier build's form of a command, if there is one.
with_before() {  # command
  [ -n "$before" ] && commands+=("${1//$superb/$before}")
  return 0
}
# Prints the earlier build's time and its time over the program's: its
# command is the last, at index k of n commands.
show_before() {  # k n
  [ -n "$before" ] || return 0
  show before "${commands[$1]}" "$1"
  echo "   before, its time over superb's: ${timed[$2 + $1 - 1]/ / ± }"
}

# Runs the commands in alternation (bench/timing.py) and reads back, per
# command, "mean sd" in seconds, then per further command the mean and sd of
# its time over the first one's, round by round.
time_them() {  # runs command...
  mapfile -t timed < <(python3 bench/timing.py "$@")
}
show() {  # label command index
  read -r m s <<< "${timed[$3]}"
  echo "   $1: ${m}s ± ${s}s   ($2)"
}

bytes=$("$superb" < "$work/e8" | wc -c)

if wanted P1; then
echo "== P1: [1, 10^8] to /dev/null, lines per second against seq (target: none, no user reads /dev/null)"
c1="$one $superb < $work/e8 > /dev/null"
c2="$one seq 1 100000000 > /dev/null"
commands=("$c1" "$c2"); with_before "$c1"
time_them "$runs" "${commands[@]}"
n=${#commands[@]}
show superb "$c1" 0; show seq "$c2" 1
echo "P1 superb over seq: ${timed[n]/ / ± }"
show_before 2 "$n"
fi

if wanted P2; then
for shape in "${shapes[@]}"; do
  on="taskset -c $shape"
  echo "== P2 on CPUs $shape: [1, 10^8] into sinks that copy, speed over a reference's (target: 0.97 or more into pv and wc -l, 1.0 or more into the file)"
  for sink in "pv -q" "wc -l"; do
    c1="$on $superb < $work/e8 | $on $sink > /dev/null"
    c2="$on $PWD/build-bench/bench/pipe_limit $bytes | $on $sink > /dev/null"
    commands=("$c1" "$c2")
    with_before "$c1"
    time_them "$runs" "${commands[@]}"
    n=${#commands[@]}
    show superb "$c1" 0; show "ready blocks" "$c2" 1
    # The reference's time over the program's is the program's speed over the reference's.
    echo "P2 $shape into ${sink%% *}, superb's speed over ready blocks': ${timed[n]/ / ± }"
    show_before 2 "$n"
  done
  c1="rm -f $shm; $on $superb < $work/e8 > $shm"
  c2="rm -f $shm; $on dd if=/dev/zero of=$shm bs=512K iflag=count_bytes count=$bytes status=none"
  commands=("$c1" "$c2"); with_before "$c1"
  time_them "$runs" "${commands[@]}"
  n=${#commands[@]}
  show superb "$c1" 0; show dd "$c2" 1
  echo "P2 $shape into a tmpfs file, superb's speed over dd's: ${timed[n]/ / ± }"
  show_before 2 "$n"
done
rm -f "$shm"
echo "   ($bytes bytes each)"
fi

if wanted P3; then
echo "== P3: the whole int range to /dev/null, against seq for as many lines (target: 0.2 or less)"
# seq would take minutes to hours for 2^32 lines; it is timed on slices and
# scaled. The same values: 10^6 at each end of the range (seq prints
# negative numbers by a slower path), each scaled to its half. As many lines
# of seq's fastest kind: 10^8 ten-digit positive values, scaled to 2^32.
c1="$one $superb < $work/all > /dev/null"
low="$one seq -2147483648 -2146483649 > /dev/null"
high="$one seq 2146483648 2147483647 > /dev/null"
fast="$one seq 4194967297 4294967296 > /dev/null"
commands=("$c1" "$low" "$high" "$fast"); with_before "$c1"
time_them 3 "${commands[@]}"
n=${#commands[@]}
show superb "$c1" 0; show "seq, 10^6 lowest" "$low" 1; show "seq, 10^6 highest" "$high" 2
show "seq, 10^8 fast" "$fast" 3
show_before 4 "$n"
python3 - "${timed[@]:0:4}" <<'PY'
import math, sys
(m, s), (ml, sl), (mh, sh), (mf, sf) = (map(float, a.split()) for a in sys.argv[1:5])
same, same_sd = (ml + mh) * 2**31 / 1e6, (sl + sh) * 2**31 / 1e6
fast, fast_sd = mf * 2**32 / 1e8, sf * 2**32 / 1e8
for name, t, sd in (("the same values", same, same_sd), ("its fastest lines", fast, fast_sd)):
    r = m / t
    print(f"   seq for {name}, scaled: {t:.1f}s")
    print(f"P3 superb over seq for {name}: {r:.3f} ± {r * math.hypot(s / m, sd / t):.3f}")
PY
fi

if wanted P4; then
echo "== P4: peak resident memory (target: 4 MiB or less, the same for both)"
for input in e8 all; do
  kb=$( { /usr/bin/time -f '%M' "$superb" < "$work/$input" > /dev/null; } 2>&1 | tail -n 1)
  echo "P4 $input: ${kb} KiB    (/usr/bin/time -f %M $superb < $input > /dev/null)"
done
fi

if wanted P5; then
echo "== P5: [2147483548, 2147483647], against the literal form (target: 1000 or more)"
c1="$one $superb < $work/last100 > /dev/null"
c2="$one $PWD/build-bench/bench/literal < $work/last100 > /dev/null"
cmp <("$superb" < "$work/last100") <("$PWD/build-bench/bench/literal" < "$work/last100") >/dev/null &&
  same_output=yes || same_output=NO
time_them 5 "$c1" "$c2"
show superb "$c1" 0; show literal "$c2" 1
echo "   (the same output: $same_output)"
echo "P5 the literal form over superb: ${timed[2]/ / ± }"
fi

if wanted P6; then
echo "== P6: CPU time while the reader sleeps 5 s (target: a few ms a second)"
# The program ends by SIGPIPE when sleep does: not a failure here.
cpu=$( { /usr/bin/time -f '%U %S' "$superb" < "$work/all" | sleep 5; } 2>&1 | tail -n 1 || true)
read -r user sys <<< "$cpu"
echo "P6 ${user}s user, ${sys}s system in 5 s    (/usr/bin/time $superb < all | sleep 5)"
fi

if wanted F; then
echo "== F: [1, 10^8] to /dev/null on one CPU, against the floor (target: within 3% of before on the baseline path)"
lines=100000000
length=$(( (bytes + lines / 2) / lines ))
floor="$one $PWD/build-bench/bench/floor $lines $length > /dev/null"
c1="$one $superb < $work/e8 > /dev/null"
commands=("$c1" "$floor"); with_before "$c1"
time_them "$runs" "${commands[@]}"
n=${#commands[@]}
show "superb on one CPU" "$c1" 0; show floor "$floor" 1
echo "   ($lines lines of $length bytes; superb's average line is $bytes / $lines bytes)"
# The floor's time over the program's, turned over.
read -r r sd <<< "${timed[n]}"
python3 -c "print(f'F superb on one CPU, its time over the floor\'s: {1 / $r:.4f} ± {$sd / $r**2:.4f}')"
show_before 2 "$n"
fi

wanted M || exit 0
echo "== Micro-benchmarks"
for b in range_verdicts_bench line_writer_bench defining_functions_bench; do
  "build-bench/bench/$b" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null |
    grep -E '_(mean|stddev) '
done
