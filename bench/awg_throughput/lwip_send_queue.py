#!/usr/bin/env python3
"""Samples the send side of a running vamu-awg's TCP connections, without stopping it.

    bench/awg_throughput/lwip_send_queue.py PID SECONDS

Every 5 ms it reads lwIP's list of active connections from /proc/PID/mem and keeps the
connection with the longest send queue: its queue in segments (lwIP refuses writes at
TCP_SND_QUEUELEN), the bytes sent but not acknowledged, the peer's window and the congestion
window. The structure's layout is taken from the installed lwIP headers by compiling a small
program, so it matches the library the helper links.
"""
import os
import struct
import subprocess
import sys
import tempfile
import time

FIELDS = ['next', 'lastack', 'snd_nxt', 'snd_wnd', 'cwnd', 'snd_buf', 'snd_queuelen']
PROBE = '''#include <lwip/tcp.h>
#include <lwip/priv/tcp_priv.h>
#include <stddef.h>
#include <stdio.h>
int main(void) {
    printf("%d %d\\n", TCP_SND_QUEUELEN, TCP_MSS);
''' + ''.join(f'    printf("%zu %zu\\n", offsetof(struct tcp_pcb, {f}), sizeof(((struct tcp_pcb*)0)->{f}));\n'
              for f in FIELDS) + '    return 0;\n}\n'


def layout():
    with tempfile.TemporaryDirectory() as folder:
        source, program = os.path.join(folder, 'probe.c'), os.path.join(folder, 'probe')
        with open(source, 'w') as f:
            f.write(PROBE)
        flags = subprocess.run(['pkg-config', '--cflags', 'lwip'], capture_output=True,
                               text=True, check=True).stdout.split()
        subprocess.run(['cc', *flags, source, '-o', program], check=True)
        lines = subprocess.run([program], capture_output=True, text=True,
                               check=True).stdout.split('\n')
    limit = int(lines[0].split()[0])
    return limit, {f: tuple(map(int, lines[1 + i].split())) for i, f in enumerate(FIELDS)}


def symbol_offset(library, name):
    for line in subprocess.run(['nm', '-D', library], capture_output=True, text=True,
                               check=True).stdout.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[2] == name:
            return int(parts[0], 16)
    raise SystemExit(f'{name} not found in {library}')


def main(pid, seconds):
    limit, fields = layout()
    base, library = None, None
    for line in open(f'/proc/{pid}/maps'):
        parts = line.split()
        if len(parts) >= 6 and 'liblwip' in parts[5] and base is None:
            base, library = int(parts[0].split('-')[0], 16), parts[5]
    head = base + symbol_offset(library, 'tcp_active_pcbs')
    memory = open(f'/proc/{pid}/mem', 'rb', 0)

    def read(address, size):
        memory.seek(address)
        return memory.read(size)

    def field(raw, name):
        offset, size = fields[name]
        return int.from_bytes(raw[offset:offset + size], 'little')

    samples = []
    end = time.time() + seconds
    while time.time() < end:
        pcb, best = struct.unpack('<Q', read(head, 8))[0], None
        while pcb:
            raw = read(pcb, 512)
            row = (field(raw, 'snd_queuelen'),
                   (field(raw, 'snd_nxt') - field(raw, 'lastack')) & 0xffffffff,
                   field(raw, 'snd_wnd'), field(raw, 'cwnd'))
            best = row if best is None or row[0] > best[0] else best
            pcb = field(raw, 'next')
        if best:
            samples.append(best)
        time.sleep(0.005)
    if not samples:
        raise SystemExit('no active connection seen')

    def median(i):
        return sorted(s[i] for s in samples)[len(samples) // 2]

    at_limit = sum(s[0] >= limit for s in samples) * 100 / len(samples)
    print(f'{len(samples)} samples; TCP_SND_QUEUELEN {limit}: queue at the limit in '
          f'{at_limit:.0f}%, median {median(0)} segments')
    print(f'unacknowledged bytes: median {median(1)}, most {max(s[1] for s in samples)}; '
          f'peer window median {median(2)}; congestion window median {median(3)}')


if __name__ == '__main__':
    main(int(sys.argv[1]), float(sys.argv[2]))
