"""posewire-stream with its most WebSocket clients, one of which never reads: starts the streamer on
the simulated sensor (3 people at 30 frames per second, looped, as stream_latency.py), runs the
native load client bench_stream_load against it and prints its figures, with the machine's load
before and after (the machine is shared).

  usage: stream_load.py POSEWIRE_STREAM BENCH_STREAM_LOAD OPENNI_ROOT [bench_stream_load options]
  e.g.   stream_load.py build/release/tools/posewire-stream build/release/bench/bench_stream_load \\
             $PWD/build/release/openni --seconds 600"""
import os
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "tests"))
import stream_scene  # noqa: E402


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    stream, client, root = sys.argv[1:4]
    options = sys.argv[4:]
    seconds = float(options[options.index("--seconds") + 1]) if "--seconds" in options else 60.0
    with tempfile.TemporaryDirectory() as tmp:
        scene = os.path.join(tmp, "three.scene")
        with open(scene, "w") as f:
            f.write(stream_scene.scene_text(stream_scene.three_people(), rate="30", loop=True))
        env = dict(os.environ, SIMSENSOR_SCENE=scene, OPEN_NI_INSTALL_PATH=root)
        # Longer than the client's run, which ends it.
        process = subprocess.Popen([stream, "--ws", "0", "--no-json", "--seconds", str(seconds + 60)],
                                   stderr=subprocess.PIPE, env=env)
        try:
            port = process.stderr.readline().decode().strip().rsplit(":", 1)[1].rstrip("/")
            # The rest of what it says, passed on as it comes: an unread pipe would fill and stop it.
            threading.Thread(target=lambda: sys.stderr.buffer.write(process.stderr.read()), daemon=True).start()
            print(f"load average before: {load_average()}", flush=True)
            result = subprocess.run([client, "--port", port, "--pid", str(process.pid)] + options)
            print(f"load average after: {load_average()}")
        finally:
            process.terminate()
            process.wait()
        sys.exit(result.returncode)


if __name__ == "__main__":
    main()
