#!/usr/bin/env python3
"""Where the time of one 1-byte echo goes, client by client, from the kernel's packet events.

Record while the benchmark alternates echoes of both clients against the wireguard-go peer:

    taskset -c 11-14 awg_throughput 64 awge,goe,awge,goe,awge,goe &
    perf record -C 11-14 -e net:net_dev_queue -e net:netif_receive_skb -o echo.data -- sleep 6
    bench/awg_throughput/echo_stages.py echo.data

Each echo is cut at the moments its packets cross a device: the application's byte leaves
(loopback to the SOCKS5 listener, or the client's tun), the client's datagram leaves, the
peer hands the byte to its tun, the server's echo enters that tun, the peer's datagram
leaves, the client hands the echo to the application (loopback or tun), and the application
sends its next byte. The stages between the client's own moments are the client's share; the
rest is the same peer, server and veth for both clients.
"""
import re
import statistics
import subprocess
import sys

EVENT = re.compile(r'\s*(.+?)\s+\d+\s+\[\d+\]\s+([\d.]+):\s+net:(\w+): dev=(\S+) .* len=(\d+)')
ORDER = ['app', 'out', 'peer_in', 'server', 'peer_out', 'deliver']
LABELS = {
    'app->out': 'client, app byte to datagram',
    'out->peer_in': 'veth + peer decrypt',
    'peer_in->server': 'server echo',
    'server->peer_out': 'peer encrypt + send',
    'peer_out->deliver': 'client, datagram to app',
    'deliver->app': 'application turn-around',
}


def moment(comm, event, dev, length):
    """The echo's moment this packet event marks, and for the application's byte whose path."""
    if event == 'net_dev_queue' and dev.startswith('vwc') and length > 100:
        return 'out', None
    if event == 'netif_receive_skb' and dev.startswith('vbp'):
        return 'peer_in', None
    if event == 'net_dev_queue' and dev.startswith('vbp'):
        return 'server', None
    if event == 'net_dev_queue' and dev.startswith('vwp') and length > 100:
        return 'peer_out', None
    # One byte of TCP over loopback with timestamps: 14 + 20 + 32 + 1.
    if event == 'net_dev_queue' and dev == 'lo' and comm == 'vamu-awg' and length == 67:
        return 'deliver', None
    if event == 'netif_receive_skb' and dev.startswith('vbc'):
        return 'deliver', None
    if event == 'net_dev_queue' and dev == 'lo' and comm == 'awg_throughput' and length == 67:
        return 'app', 'vamu-awg'
    if event == 'net_dev_queue' and dev.startswith('vbc'):
        return 'app', 'wireguard-go'
    return None, None


def main(path):
    script = subprocess.run(['perf', 'script', '-i', path], capture_output=True, text=True,
                            check=True).stdout
    stages = {'vamu-awg': {}, 'wireguard-go': {}}
    client, expected, last = None, None, None
    for line in script.splitlines():
        m = EVENT.match(line)
        if not m:
            continue
        at = float(m[2]) * 1e6
        kind, path_of_app = moment(m[1], m[3], m[4], int(m[5]))
        if kind == 'app':
            if client == path_of_app and expected == 0:
                stages[client].setdefault('deliver->app', []).append(at - last)
            client, expected, last = path_of_app, 1, at
            continue
        if client is None or expected == 0 or kind != ORDER[expected]:
            continue
        stages[client].setdefault(ORDER[expected - 1] + '->' + kind, []).append(at - last)
        last = at
        expected = (expected + 1) % len(ORDER)
    print(f"{'median us (echoes)':32}" + ''.join(f'{c:>20}' for c in stages))
    for key, label in LABELS.items():
        cells = ''
        for c in stages:
            values = stages[c].get(key, [])
            cells += f'{statistics.median(values) if values else -1:>13.1f} ({len(values):>4})'
        print(f'{label:32}{cells}')
    for c in stages:
        own = sum(statistics.median(stages[c][k]) for k in ('app->out', 'peer_out->deliver')
                  if stages[c].get(k))
        print(f'{c}: client share {own:.1f} us')


if __name__ == '__main__':
    main(sys.argv[1])
