"""posewire-stream on the simulated sensor: the same values, bit for bit, in its JSON lines and OSC
bundles for three people coming and going; the WebSocket gives each client every frame, and only
the page and the socket are served, to the right pages, to 32 clients at most; slow, garbage-sending
and oversize-sending clients. The environment comes from the test's registration: POSEWIRE_STREAM,
OSC_RECEIVER, OPEN_NI_INSTALL_PATH."""
import json
import os
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import stream_scene  # noqa: E402
import ws_client  # noqa: E402

STREAM = os.environ["POSEWIRE_STREAM"]
OSC_RECEIVER = os.environ.get("OSC_RECEIVER", "")  # only the OSC tests need it
NAMES = ["head", "neck", "torso", "left_shoulder", "left_elbow", "left_hand", "right_shoulder",
         "right_elbow", "right_hand", "left_hip", "left_knee", "left_foot", "right_hip", "right_knee",
         "right_foot"]


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def bits(value):
    return "%08x" % struct.unpack("<I", struct.pack("<f", value))[0]


MM_TO_M = f32(0.001)


class Streamer:
    """posewire-stream on a scene written to a temporary file."""

    def __init__(self, scene, args):
        self.tmp = tempfile.mkdtemp()
        path = os.path.join(self.tmp, "people.scene")
        with open(path, "w") as f:
            f.write(scene)
        env = dict(os.environ, SIMSENSOR_SCENE=path)
        # A file, not a pipe: a full pipe would hold the streamer up while a test reads elsewhere.
        self.out = open(os.path.join(self.tmp, "out.jsonl"), "w+")
        self.process = subprocess.Popen([STREAM] + args, stdout=self.out, stderr=subprocess.PIPE, env=env)
        self.port = None
        if "--ws" in args:
            line = self.process.stderr.readline().decode()
            self.port = int(re.search(r":(\d+)/$", line.strip()).group(1))

    def finish(self, timeout=120):
        _, err = self.process.communicate(timeout=timeout)
        self.out.seek(0)
        out = self.out.read()
        self.out.close()
        shutil.rmtree(self.tmp)
        return self.process.returncode, out, err.decode()

    def stop(self):
        self.process.terminate()
        return self.finish()


def scene_frame_of(line):
    """The scene frame a JSON frame shows: user 1's head sways by 0.5 mm per frame (mod 10) and its
    left hand rises by 7.25 mm per frame (mod 40); in lockstep frame n shows scene frame n - 1."""
    return json.loads(line)["frame"] - 1


class Values(unittest.TestCase):
    """JSON lines and OSC bundles of three people coming and going, played in lockstep."""

    def run_both(self, extra, layout):
        frames = stream_scene.comings_and_goings()
        receiver = subprocess.Popen([OSC_RECEIVER, str(len(frames))], stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE)
        port = int(receiver.stdout.readline())
        # Read while it arrives: a full pipe would stall the receiver and UDP would drop bundles.
        lines = []
        reader = threading.Thread(target=lambda: lines.extend(receiver.stdout.read().decode().splitlines()))
        reader.start()
        streamer = Streamer(stream_scene.scene_text(frames),
                            ["--frames", str(len(frames)), "--osc", f"127.0.0.1:{port}",
                             "--osc-layout", layout] + extra)
        status, out, err = streamer.finish()
        receiver.wait(timeout=60)
        reader.join()
        self.assertEqual(status, 0, err)
        return frames, out.splitlines(), lines

    def test_json_and_osc_carry_the_scene_bit_for_bit(self):
        for layout, extra in [("joint", []), ("address", ["--raw"])]:
            with self.subTest(layout=layout, raw=bool(extra)):
                raw = bool(extra)
                frames, json_lines, osc_lines = self.run_both(extra, layout)
                self.assertEqual(len(json_lines), len(frames))
                bundles = "\n".join(osc_lines).split("bundle\n")[1:]
                self.assertEqual(len(bundles), len(frames))
                seen_users = set()
                for n, (line, bundle, scene) in enumerate(zip(json_lines, bundles, frames)):
                    got = json.loads(line, parse_int=float)  # -0 stays -0.0
                    self.assertEqual(got["frame"], n + 1)
                    self.assertEqual(got["units"], "mm" if raw else "m")
                    # Lockstep: update n takes in scene frame n, whose people are those listed.
                    self.assertEqual([int(u["id"]) for u in got["users"]], [u[0] for u in scene], n)
                    expected_osc = [f"/posewire/frame ii {n + 1} {len(scene)}"]
                    for event in got["events"]:
                        expected_osc.append(f"/{event['event']} i {int(event['user'])}")
                    for user, (uid, x, z) in zip(got["users"], scene):
                        if user["state"] != "tracking":
                            self.assertEqual(user["joints"], {})
                            continue
                        self.assertEqual(list(user["joints"]), NAMES)
                        body = stream_scene.body(x, z, n)
                        for name, number in zip(NAMES, stream_scene.DELIVERED):
                            sx, sy, sz = (f32(c) for c in body[number - 1])
                            want = [sx, sy, sz] if raw else [f32(-sx * MM_TO_M), f32(sy * MM_TO_M),
                                                            f32(sz * MM_TO_M)]
                            want.append(1.0)
                            values = [bits(f32(v)) for v in user["joints"][name]]
                            self.assertEqual(values, [bits(v) for v in want], (n, uid, name))
                            if layout == "joint":
                                expected_osc.append(f"/joint siffff {name} {uid} " + " ".join(values))
                            else:
                                expected_osc.append(f"/posewire/{uid}/{name} ffff " + " ".join(values))
                    self.assertEqual(bundle.strip().split("\n"), expected_osc, n)
                    # Events: found in the frame a user appears, tracked in the next (one frame of
                    # calibration), lost in the frame they are gone.
                    ids = {u[0] for u in scene}
                    events = [(e["event"], int(e["user"])) for e in got["events"]]
                    for uid in sorted(ids - seen_users):
                        self.assertIn(("new_user", uid), events, n)
                    for uid in sorted(seen_users - ids):
                        self.assertIn(("lost_user", uid), events, n)
                    for event, uid in events:
                        if event == "new_skel":
                            self.assertEqual([u["state"] for u in got["users"] if int(u["id"]) == uid],
                                             ["tracking"], n)
                    seen_users = ids
                # User 2 came back at frame 60: found and tracked a second time.
                everything = [json.loads(line)["events"] for line in json_lines]
                twice = [e for es in everything for e in es if e == {"event": "new_skel", "user": 2}]
                self.assertEqual(len(twice), 2)


class Web(unittest.TestCase):
    """The page and the WebSocket, with the scene playing at 30 frames per second."""

    def start(self, seconds, extra=()):
        scene = stream_scene.scene_text(stream_scene.three_people(), rate="30", loop=True)
        self.streamer = Streamer(scene, ["--ws", "0", "--seconds", str(seconds)] + list(extra))
        return self.streamer.port

    def tearDown(self):
        if self.streamer.process.poll() is None:
            self.streamer.stop()

    def test_every_frame_reaches_a_client_as_printed(self):
        # Long enough that a slow start (under a sanitizer, on a busy machine) still leaves well over
        # 60 frames after the client is in.
        port = self.start(8)
        client = ws_client.Client(port, origin=f"http://127.0.0.1:{port}")
        self.assertEqual(client.status, ws_client.OPEN)
        messages = []
        try:
            while True:
                messages.append(client.text())
        except EOFError:
            pass
        status, out, err = self.streamer.finish()
        self.assertEqual(status, 0, err)
        printed = out.splitlines()
        self.assertGreater(len(messages), 60)
        first = json.loads(messages[0])["frame"]
        # Every frame from the one current at connection to the last, each exactly as printed.
        self.assertEqual(messages, printed[first - 1:])
        client.close()

    def test_only_the_page_and_the_socket_are_served(self):
        port = self.start(30)
        status, headers, body = ws_client.http_get(port, "/")
        self.assertEqual(status, 200)
        self.assertTrue(headers["content-type"].startswith("text/html"))
        self.assertIn("default-src 'none'", headers["content-security-policy"])
        self.assertIn(b"new WebSocket(`ws://${location.host}/skeletons`)", body)
        for path in ["/index.html", "/skeletons", "/../../etc/passwd", "/favicon.ico", "/%2fetc/passwd"]:
            with self.subTest(path=path):
                self.assertEqual(ws_client.http_get(port, path)[0], 404)

    def test_who_may_connect(self):
        port = self.start(60)
        cases = [  # (path, Origin header, admitted)
            ("/skeletons", None, True),
            ("/skeletons", f"http://127.0.0.1:{port}", True),
            ("/skeletons", f"http://localhost:{port}", True),
            ("/skeletons", "http://evil.example", False),
            ("/skeletons", f"http://127.0.0.1:{port + 1}", False),
            ("/skeletons", "null", False),
            ("/skeletons", "http://" + "a" * 400, False),
            ("/", None, False),
            ("/skeletons/x", None, False),
        ]
        for path, origin, admitted in cases:
            with self.subTest(path=path, origin=origin):
                client = ws_client.Client(port, path=path, origin=origin)
                self.assertEqual(client.status == ws_client.OPEN, admitted, client.status)
                client.close()

        clients = [ws_client.Client(port) for _ in range(32)]
        self.assertEqual([c.status for c in clients], [ws_client.OPEN] * 32)
        extra = ws_client.Client(port)
        self.assertNotEqual(extra.status, ws_client.OPEN)  # the 33rd
        extra.close()
        clients.pop().close()
        time.sleep(0.5)
        clients.append(ws_client.Client(port))
        self.assertEqual(clients[-1].status, ws_client.OPEN)  # room again
        for c in clients:
            c.close()

    def test_clients_that_send_what_they_should_not_are_closed(self):
        port = self.start(60)
        # (what, opcode, payload, declared length, closed with: a code, "ended" or None). The
        # close frame may be lost when the server closes with the client's bytes still unread
        # (the connection is then reset): "ended" is a close too.
        cases = [
            ("small text", 1, b"hello", None, {None}),
            ("binary", 2, b"\x00\x01\x02", None, {1003, "ended"}),
            ("large text", 1, b"x" * 2000, None, {1009, "ended"}),
            ("claims a terabyte", 1, b"x" * 10, 1 << 40, {1009, "ended"}),
            ("not UTF-8", 1, b"\xff\xfe\xfd", None, {1007, "ended"}),
        ]
        for what, opcode, payload, declared, code in cases:
            with self.subTest(what=what):
                client = ws_client.Client(port)
                self.assertEqual(client.status, ws_client.OPEN)
                client.send(opcode, payload, declared)
                closed = None
                deadline = time.monotonic() + 2
                try:
                    while time.monotonic() < deadline:
                        op, data = client.receive()
                        if op == 8:
                            closed = struct.unpack(">H", data[:2])[0]
                            break
                except (EOFError, ConnectionResetError):
                    closed = "ended"
                self.assertIn(closed, code)
                client.close()
        # Bytes that are no WebSocket frame at all (unmasked, reserved bits, a bad opcode).
        client = ws_client.Client(port)
        client.sock.sendall(b"\x7f\x7f" + b"\x00" * 200)
        with self.assertRaises((EOFError, ConnectionResetError)):
            while True:
                if client.receive()[0] == 8:
                    raise EOFError
        client.close()

    def test_a_client_that_never_reads_skips_frames_and_holds_up_nobody(self):
        port = self.start(15)
        slow = ws_client.Client(port, rcvbuf=4096)
        self.assertEqual(slow.status, ws_client.OPEN)
        readers = [ws_client.Client(port) for _ in range(31)]
        self.assertEqual([c.status for c in readers], [ws_client.OPEN] * 31)
        received = {c: [] for c in readers}
        # The slow client starts reading only once the others are past frame 90 (3 s at full speed): it
        # then gets what its socket held, then the newest frame each time it can take one.
        start_slow = threading.Event()
        slow_frames = []

        def read_slow():
            start_slow.wait(30)
            try:
                while True:
                    slow_frames.append(json.loads(slow.text())["frame"])
            except (EOFError, ConnectionResetError, OSError):
                pass

        slow_reader = threading.Thread(target=read_slow)
        slow_reader.start()
        open_readers = set(readers)
        while open_readers:
            ready, _, _ = select.select([c.sock for c in open_readers if not c.buffer], [], [], 15)
            ready = set(ready) | {c.sock for c in open_readers if c.buffer}
            if not ready:
                break
            for c in list(open_readers):
                if c.sock in ready:
                    try:
                        received[c].append(json.loads(c.text())["frame"])
                    except EOFError:
                        open_readers.discard(c)
            if received[readers[0]] and received[readers[0]][-1] >= 90:
                start_slow.set()
        start_slow.set()
        slow_reader.join(timeout=60)
        status, out, err = self.streamer.finish()
        self.assertEqual(status, 0, err)
        last = len(out.splitlines())
        self.assertGreater(last, 110)  # 450 at full speed, far fewer under ThreadSanitizer
        slow.close()
        for c in readers:
            c.close()
            frames = received[c]
            # Each reader gets the frames in order up to the last. This test's readers share one
            # Python thread on a loaded machine: one that falls behind skips too, so a few may go
            # missing here (the benchmark counts them with 31 readers at full speed).
            self.assertEqual(frames, sorted(set(frames)))
            self.assertGreater(frames[-1], last - 10)  # one behind at the end does not get the last
            self.assertGreater(len(frames), 0.9 * (last - frames[0] + 1))
        # In order, the first ones, then jumps to what was newest, up to the end.
        self.assertEqual(slow_frames, sorted(set(slow_frames)))
        self.assertEqual(slow_frames[0], 1)
        self.assertTrue(any(b - a > 20 for a, b in zip(slow_frames, slow_frames[1:])), slow_frames)
        self.assertGreater(slow_frames[-1], last - 10)


class Options(unittest.TestCase):
    def test_bad_options_end_with_status_2_and_say_why(self):
        cases = [
            (["--frames", "0"], "--frames needs a number above 0"),
            (["--seconds", "soon"], "--seconds needs a number above 0"),
            (["--frames", "2.5"], "--frames needs a whole number"),
            (["--frames", "1e13"], "--frames needs a whole number"),
            (["--frames", ""], "--frames needs a value (see --help)"),
            (["--osc-layout", "xml"], "--osc-layout is joint or address, not 'xml'"),
            (["--ws", "65536"], "--ws needs a port from 0 to 65535"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = subprocess.run([STREAM] + args, capture_output=True, text=True, timeout=30)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stderr, f"posewire-stream: {message}\n")


if __name__ == "__main__":
    unittest.main(verbosity=2)
