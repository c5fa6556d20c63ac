#!/usr/bin/env python3
"""Times shell commands in alternation, round after round, so that a change
in the machine's load (these machines are shared) falls on all of them
alike. Each command runs through bash; the time bash takes to start and run
nothing (timed in the same rounds) is taken off, as hyperfine does, since
it would swamp a command of a few milliseconds. Prints one line per
command: mean and standard deviation of its wall time in seconds, then the
mean over rounds of the ratio of each command's time to the first one's,
with its standard deviation.

    timing.py RUNS COMMAND [COMMAND ...]
"""
import statistics
import subprocess
import sys
import time


def run_once(command):
    start = time.perf_counter()
    subprocess.run(command, shell=True, check=True, executable="/bin/bash")
    return time.perf_counter() - start


def main():
    runs, commands = int(sys.argv[1]), sys.argv[2:]
    for command in commands:  # warm-up: caches, page cache, CPU frequency
        run_once(command)
    times = [[] for _ in commands]
    for r in range(runs):
        order = list(range(len(commands)))
        if r % 2:
            order.reverse()  # A B, B A, ...: drift within a round cancels too
        shell = statistics.median(run_once(":") for _ in range(5))
        for i in order:
            times[i].append(max(run_once(commands[i]) - shell, 1e-6))
    for t in times:
        print(f"{statistics.mean(t):.6f} {statistics.stdev(t) if len(t) > 1 else 0:.6f}")
    for t in times[1:]:
        ratios = [b / a for a, b in zip(times[0], t)]
        print(f"{statistics.mean(ratios):.4f} {statistics.stdev(ratios) if len(ratios) > 1 else 0:.4f}")


if __name__ == "__main__":
    main()
