"""posewire-stream's latency from a sensor frame to a WebSocket client and to an OSC receiver on the
same machine: 3 people at 30 frames per second on the simulated sensor, 32 WebSocket clients of
which one never reads. A frame's time is taken when the update delivers it (the JSON "time", the
OSC bundle's time tag, both CLOCK_REALTIME); latency is the receiver's clock when the message is
complete minus that. Also the streamer's resident memory at the start and the end.

  usage: stream_latency.py POSEWIRE_STREAM OPENNI_ROOT [SECONDS [CLIENTS]]   (60 s, 32 clients)

With CLIENTS 2 (one reading, one never reading) the readers' own backlog on a busy machine stays
out of the figure.

The receivers are Python: their own parsing is part of what is measured (an upper bound)."""
import json
import os
import select
import socket
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "tests"))
import stream_scene  # noqa: E402
import ws_client  # noqa: E402

NTP_UNIX_OFFSET_S = 2208988800


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def main():
    stream, root = sys.argv[1], sys.argv[2]
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 60.0
    clients = int(sys.argv[4]) if len(sys.argv) > 4 else 32
    tmp = tempfile.mkdtemp()
    scene = os.path.join(tmp, "three.scene")
    with open(scene, "w") as f:
        f.write(stream_scene.scene_text(stream_scene.three_people(), rate="30", loop=True))
    osc = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    osc.bind(("127.0.0.1", 0))
    env = dict(os.environ, SIMSENSOR_SCENE=scene, OPEN_NI_INSTALL_PATH=root)
    process = subprocess.Popen([stream, "--ws", "0", "--no-json", "--seconds", str(seconds + 10), "--osc",
                                f"127.0.0.1:{osc.getsockname()[1]}"], stderr=subprocess.PIPE, env=env)
    port = int(process.stderr.readline().decode().strip().rsplit(":", 1)[1].rstrip("/"))
    stalled = ws_client.Client(port, rcvbuf=4096)  # never reads
    readers = [ws_client.Client(port) for _ in range(clients - 1)]
    ws_latency, osc_latency, frames = [], [], {c: [] for c in readers}
    time.sleep(2)  # calibration and the first frames
    rss_start = rss_kib(process.pid)
    # The first 2 s drain what queued up while the clients waited: not measured.
    measure_from = time.monotonic() + 2
    end = measure_from + seconds
    while time.monotonic() < end:
        socks = [c.sock for c in readers if not c.buffer] + [osc]
        ready, _, _ = select.select(socks, [], [], 1)
        for c in readers:
            if c.sock in ready or c.buffer:
                message = json.loads(c.text())
                now = time.time()
                frames[c].append(message["frame"])
                if c is readers[0] and time.monotonic() > measure_from:
                    ws_latency.append((now - message["time"]) * 1000)
        if osc in ready:
            packet = osc.recv(65536)
            now = time.time()
            sec, frac = struct.unpack(">II", packet[8:16])
            if time.monotonic() > measure_from:
                osc_latency.append((now - (sec - NTP_UNIX_OFFSET_S + frac / 2**32)) * 1000)
    rss_end = rss_kib(process.pid)
    process.terminate()
    process.wait()
    missed = sum(max(f) - min(f) + 1 - len(f) for f in frames.values() if f)
    print(f"posewire-stream, 3 users at 30 fps, {seconds:.0f} s, {clients} WebSocket clients (1 never reading)")
    for name, values in [("WebSocket", ws_latency), ("OSC", osc_latency)]:
        print(f"  {name:9s} frames {len(values):6d}  median {percentile(values, 50):.3f} ms  "
              f"p99 {percentile(values, 99):.3f} ms  max {max(values):.3f} ms")
    print(f"  frames the {clients - 1} reading clients missed: {missed}")
    print(f"  streamer's resident memory: {rss_start} KiB after 2 s, {rss_end} KiB at the end")


if __name__ == "__main__":
    main()
