#!/usr/bin/env bash
# Measures the program against references run in the same command, on this
# machine, and prints each ratio with the commands behind it:
#   P1  lines per second to /dev/null, against seq
#   P2  bytes per second through a pipe, against the kernel's own limit
#   P3  the whole int range to /dev/null, against seq for as many lines
#   P4  peak resident memory, for 10^8 lines and for the whole range
#   P5  the last 100 values of the range, against the program's literal form
# then the micro-benchmarks. Usage: bench/run.sh [runs]   (default 10)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}

need=()
command -v hyperfine >/dev/null || need+=(hyperfine)
command -v pv >/dev/null || need+=(pv)
[ -x /usr/bin/time ] || need+=(time)
command -v python3 >/dev/null || need+=(python3)
dpkg-query -W libbenchmark-dev >/dev/null 2>&1 || need+=(libbenchmark-dev)
if ((${#need[@]})); then
  echo "Installing ${need[*]}"
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DSUPERB_TESTS=OFF -DSUPERB_BENCH=ON >/dev/null
cmake --build build-bench -j2 >/dev/null
superb=$PWD/build-bench/superb
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '1\n100000000\n' > "$work/e8"
printf -- '-2147483648\n2147483647\n' > "$work/all"
printf '2147483548\n2147483647\n' > "$work/last100"

# hyperfine's JSON: the mean and standard deviation of each command, seconds.
stats() {  # file index -> "mean sd"
  python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"][int(sys.argv[2])]; print(r["mean"], r["stddev"])' "$1" "$2"
}
# ratio of a/b with the spread from both: ratio ± ratio*sqrt((sa/a)^2+(sb/b)^2)
ratio() {
  python3 -c 'import sys,math; a,sa,b,sb=map(float,sys.argv[1:]); r=a/b; print(f"{r:.3f} ± {r*math.hypot(sa/a,sb/b):.3f}")' "$@"
}
bench() {  # json runs command...
  local json=$1 n=$2; shift 2
  hyperfine -w 1 -r "$n" --export-json "$json" "$@" >/dev/null 2>&1
}

echo "== P1: [1, 10^8] to /dev/null, against seq (target: 3 or more)"
c1="$superb < $work/e8 > /dev/null"
c2="seq 1 100000000 > /dev/null"
bench "$work/p1.json" "$runs" "$c1" "$c2"
read -r m1 s1 < <(stats "$work/p1.json" 0); read -r m2 s2 < <(stats "$work/p1.json" 1)
echo "   $c1: ${m1}s ± ${s1}"
echo "   $c2: ${m2}s ± ${s2}"
echo "P1 lines/s, superb over seq: $(ratio "$m2" "$s2" "$m1" "$s1")"

echo "== P2: [1, 10^8] through a pipe to pv, against a writer of ready blocks (target: 0.9 or more)"
bytes=$("$superb" < "$work/e8" | wc -c)
c1="taskset -c 0 $superb < $work/e8 | taskset -c 1 pv -q > /dev/null"
c2="taskset -c 0 $PWD/build-bench/bench/pipe_limit $bytes | taskset -c 1 pv -q > /dev/null"
bench "$work/p2.json" "$runs" "$c1" "$c2"
read -r m1 s1 < <(stats "$work/p2.json" 0); read -r m2 s2 < <(stats "$work/p2.json" 1)
echo "   $c1: ${m1}s ± ${s1} ($(python3 -c "print(f'{$bytes/$m1/1e9:.2f}')") GB/s)"
echo "   $c2: ${m2}s ± ${s2} ($(python3 -c "print(f'{$bytes/$m2/1e9:.2f}')") GB/s)"
echo "P2 bytes/s, superb over the pipe's limit: $(ratio "$m2" "$s2" "$m1" "$s1")"

echo "== P3: the whole int range to /dev/null, against seq for as many lines (target: 0.3 or less)"
# seq takes hours for 2^32 lines; it is timed on slices and scaled. The same
# values: 10^6 at each end of the range (seq prints negative numbers by a
# slower path), each scaled to its half. As many lines of seq's fastest
# kind: 10^8 ten-digit positive values, scaled to 2^32.
c1="$superb < $work/all > /dev/null"
low="seq -2147483648 -2146483649 > /dev/null"
high="seq 2146483648 2147483647 > /dev/null"
fast="seq 4194967297 4294967296 > /dev/null"
bench "$work/p3.json" 3 "$c1" "$low" "$high" "$fast"
read -r m1 s1 < <(stats "$work/p3.json" 0)
read -r ml sl < <(stats "$work/p3.json" 1); read -r mh sh < <(stats "$work/p3.json" 2)
read -r mf sf < <(stats "$work/p3.json" 3)
same=$(python3 -c "print(($ml+$mh)*2147483648/1e6, ($sl+$sh)*2147483648/1e6)")
read -r msame ssame <<< "$same"
read -r mfast sfast < <(python3 -c "print($mf*4294967296/1e8, $sf*4294967296/1e8)")
echo "   $c1: ${m1}s ± ${s1}"
echo "   $low, $high: ${ml}s, ${mh}s -> the same values: ${msame}s"
echo "   $fast: ${mf}s -> 2^32 lines: ${mfast}s"
echo "P3 time, superb over seq on the same values: $(ratio "$m1" "$s1" "$msame" "$ssame")"
echo "P3 time, superb over seq's fastest lines:     $(ratio "$m1" "$s1" "$mfast" "$sfast")"

echo "== P4: peak resident memory (target: 4 MiB or less, the same for both)"
for input in e8 all; do
  kb=$( { /usr/bin/time -f '%M' "$superb" < "$work/$input" > /dev/null; } 2>&1 | tail -n 1)
  echo "P4 $input: ${kb} KiB    (/usr/bin/time -f %M $superb < $input > /dev/null)"
done

echo "== P5: [2147483548, 2147483647], against the literal form (target: 1000 or more)"
c1="$superb < $work/last100 > /dev/null"
c2="$PWD/build-bench/bench/literal < $work/last100 > /dev/null"
bench "$work/p5.json" 3 "$c1" "$c2"
read -r m1 s1 < <(stats "$work/p5.json" 0); read -r m2 s2 < <(stats "$work/p5.json" 1)
cmp <("$superb" < "$work/last100") <("$PWD/build-bench/bench/literal" < "$work/last100") >/dev/null &&
  same_output=yes || same_output=NO
echo "   $c1: ${m1}s ± ${s1}"
echo "   $c2: ${m2}s ± ${s2}  (same output: $same_output)"
echo "P5 speed-up over the literal form: $(ratio "$m2" "$s2" "$m1" "$s1")"

echo "== Micro-benchmarks"
for b in range_verdicts_bench line_writer_bench number_tests_bench; do
  "build-bench/bench/$b" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null |
    grep -E '_(mean|stddev) '
done
