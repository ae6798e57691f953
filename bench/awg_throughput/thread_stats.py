#!/usr/bin/env python3
"""Per-thread scheduler statistics of the benchmark's programs over a window.

    bench/awg_throughput/thread_stats.py SECONDS

For every thread of vamu-awg, vamu-awg-responder, wireguard-go and awg_throughput: the share
of the window it ran, the share it waited in a run queue for a CPU, and how often it was
switched in (wake-ups), from /proc/PID/task/TID/schedstat. A thread near 100% running is
saturated; one with a large wait share is held back by a busy CPU, not by its own work.
"""
import os
import sys
import time

PROGRAMS = ('vamu-awg', 'vamu-awg-responder', 'wireguard-go', 'awg_throughput')


def snapshot():
    threads = {}
    for pid in filter(str.isdigit, os.listdir('/proc')):
        try:
            command = open(f'/proc/{pid}/cmdline', 'rb').read().split(b'\0')
            program = os.path.basename(command[0].decode(errors='replace'))
            if program not in PROGRAMS:
                continue
            # wireguard-go and the responder are told apart by their interface.
            if len(command) > 1 and command[1].startswith(b'v'):
                program += ':' + command[1].decode(errors='replace')
            program += f'[{pid}]'
            for tid in os.listdir(f'/proc/{pid}/task'):
                with open(f'/proc/{pid}/task/{tid}/schedstat') as f:
                    threads[(program, tid)] = [int(v) for v in f.read().split()]
        except OSError:
            continue
    return threads


def main(seconds):
    before = snapshot()
    time.sleep(seconds)
    after = snapshot()
    totals = {}
    for key in sorted(after):
        if key not in before:
            continue
        ran, waited, slices = (after[key][i] - before[key][i] for i in range(3))
        row = (ran / 1e9 / seconds * 100, waited / 1e9 / seconds * 100, slices / seconds)
        total = totals.setdefault(key[0], [0, 0, 0])
        for i in range(3):
            total[i] += row[i]
        if row[2] >= 20:
            print(f'{key[0]:36} {key[1]:>8} ran {row[0]:5.1f}% waited {row[1]:5.1f}% '
                  f'wake-ups/s {row[2]:8.0f}')
    for program, total in totals.items():
        print(f'{program:36} {"all":>8} ran {total[0]:5.1f}% waited {total[1]:5.1f}% '
              f'wake-ups/s {total[2]:8.0f}')


if __name__ == '__main__':
    main(float(sys.argv[1]))
