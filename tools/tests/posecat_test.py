"""posecat as a host: its three formats, every way it ends, and its reports of what is missing.

Most cases run a copy of posecat whose own library folder holds a stand-in libposewire.so that logs
the calls it gets and delivers a new frame on every third copy call (frame n: joint s = (n + s/4,
-s/8, 2 + s/16, 1)); the rest run posecat in the build tree against the real library, with the
simulated sensor or with no sensor at all. The environment comes from the test's
registration: POSECAT, FAKE_COMPLETE_DIR, FAKE_INCOMPLETE_DIR, POSEWIRE_LIBRARY_DIR,
OPEN_NI_INSTALL_PATH and SIMSENSOR_SCENE.
"""
import fcntl
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

POSECAT = os.environ["POSECAT"]
SLOTS = ["waist", "torso", "neck", "head",
         "right_shoulder", "right_elbow", "right_wrist", "right_hand",
         "left_shoulder", "left_elbow", "left_wrist", "left_hand",
         "right_hip", "right_knee", "right_ankle", "right_foot",
         "left_hip", "left_knee", "left_ankle", "left_foot"]


def fake_joint(frame, slot):
    return [frame + slot / 4, -slot / 8, 2 + slot / 16, 1.0]


class StandIn(unittest.TestCase):
    """Runs copies of posecat with the logging stand-in library as their own."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.log = os.path.join(self.tmp, "calls.log")

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def env(self):
        return dict(os.environ, FAKE_POSEWIRE_LOG=self.log, **getattr(self, "extra_env", {}))

    def posecat_with(self, library_dir):
        """A copy of posecat with the stand-in from library_dir in its own library folder (the
        build tree's layout: PROGRAM/../posewire)."""
        prefix = os.path.join(self.tmp, os.path.basename(library_dir))
        if not os.path.exists(prefix):
            os.makedirs(os.path.join(prefix, "bin"))
            shutil.copy(POSECAT, os.path.join(prefix, "bin", "posecat"))
            shutil.copytree(library_dir, os.path.join(prefix, "posewire"))
        return os.path.join(prefix, "bin", "posecat")

    def calls(self):
        with open(self.log) as f:
            return f.read().split("\n")[:-1]

    def run_posecat(self, *args, library_dir=None, program=None):
        program = program or self.posecat_with(library_dir or os.environ["FAKE_COMPLETE_DIR"])
        return subprocess.run([program, *args], env=self.env(), capture_output=True, text=True, timeout=60)



class FakeLibrary(StandIn):
    """posecat with the logging stand-in library."""

    def test_json_lines_hold_time_and_named_joints_in_slot_order(self):
        result = self.run_posecat("--json", "--frames", "3")
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.splitlines()
        self.assertEqual(len(lines), 3)
        last_ms = 0.0
        for n, line in enumerate(lines, start=1):
            frame = json.loads(line)
            self.assertEqual(list(frame), ["ms", "joints"])
            self.assertGreaterEqual(frame["ms"], last_ms)
            last_ms = frame["ms"]
            self.assertEqual(list(frame["joints"]), SLOTS)
            for s, name in enumerate(SLOTS):
                self.assertEqual(frame["joints"][name], fake_joint(n, s), name)
        self.assertEqual(self.calls(), ["load", "init", "uninit", "unload"])

    def test_csv_has_a_header_and_one_row_per_frame(self):
        result = self.run_posecat("--csv", "--frames", "2")
        self.assertEqual(result.returncode, 0, result.stderr)
        header, *rows = result.stdout.splitlines()
        self.assertEqual(header.split(","),
                         ["ms"] + [f"{name}_{c}" for name in SLOTS for c in "xyzw"])
        self.assertEqual(len(rows), 2)
        for n, row in enumerate(rows, start=1):
            values = [float(v) for v in row.split(",")]
            self.assertEqual(values[1:], [v for s in range(20) for v in fake_joint(n, s)])

    def test_table_shows_each_frame_with_slot_and_joint_names(self):
        result = self.run_posecat("--frames", "2")
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.splitlines()
        self.assertEqual(len(lines), 2 * 21)
        self.assertRegex(lines[21], r"^frame 2 at \d+\.\d ms$")
        self.assertEqual(lines[22].split(), ["0", "waist", "2.0000", "0.0000", "2.0000", "1.0"])
        self.assertEqual(lines[41].split(), ["19", "left_foot", "6.7500", "-2.3750", "3.1875", "1.0"])
        self.assertIn("2 frames", result.stderr)

    def test_every_way_of_ending_stops_tracking_before_unloading(self):
        for how in ["seconds", "SIGINT", "SIGTERM", "closed output"]:
            with self.subTest(how=how):
                if os.path.exists(self.log):
                    os.remove(self.log)
                args = ["--json"] + (["--seconds", "0.3"] if how == "seconds" else [])
                with subprocess.Popen([self.posecat_with(os.environ["FAKE_COMPLETE_DIR"]), *args],
                                      env=self.env(), stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, text=True) as posecat:
                    json.loads(posecat.stdout.readline())  # tracking runs and frames flow
                    if how.startswith("SIG"):
                        posecat.send_signal(getattr(signal, how))
                    elif how == "closed output":
                        posecat.stdout.close()
                    status = posecat.wait(timeout=30)
                    stderr = posecat.stderr.read()
                self.assertEqual(status, 0, stderr)
                self.assertEqual(stderr, "")
                self.assertEqual(self.calls(), ["load", "init", "uninit", "unload"])

    def test_a_signal_ends_a_long_poll_or_a_write_to_a_full_pipe_at_once(self):
        # Only the signal can end these runs: a minute between polls, or an output nobody reads.
        for wait, args in [("long poll", ["--json", "--poll-ms", "60000"]),
                           ("full pipe", ["--json", "--poll-ms", "1"])]:
            for name in ["SIGINT", "SIGTERM"]:
                with self.subTest(wait=wait, signal=name):
                    if os.path.exists(self.log):
                        os.remove(self.log)
                    with subprocess.Popen([self.posecat_with(os.environ["FAKE_COMPLETE_DIR"]), *args],
                                          env=self.env(), stdout=subprocess.PIPE,
                                          stderr=subprocess.PIPE) as posecat:
                        self.wait_until(lambda: os.path.exists(self.log) and "init" in self.calls())
                        if wait == "full pipe":
                            self.wait_until(lambda: self.pipe_full(posecat.stdout))
                        time.sleep(0.2)  # well into the wait
                        signalled = time.monotonic()
                        posecat.send_signal(getattr(signal, name))
                        try:
                            status = posecat.wait(timeout=10)
                        except subprocess.TimeoutExpired:
                            posecat.kill()
                            self.fail("a minute's poll period or a full pipe held posecat up")
                        took = time.monotonic() - signalled
                    self.assertEqual(status, 0)
                    self.assertLess(took, 10, "a minute's poll period or a full pipe held posecat up")
                    self.assertEqual(self.calls(), ["load", "init", "uninit", "unload"])

    def wait_until(self, condition, seconds=30):
        deadline = time.monotonic() + seconds
        while not condition():
            self.assertLess(time.monotonic(), deadline, "posecat did not get there")
            time.sleep(0.05)

    @staticmethod
    def pipe_full(pipe):
        """Whether the pipe has stopped filling: the same byte count, over a frame's worth, 0.3 s apart."""
        def unread():
            return struct.unpack("i", fcntl.ioctl(pipe, termios.FIONREAD, b"\0\0\0\0"))[0]
        before = unread()
        time.sleep(0.3)
        return before > 1000 and unread() == before

    def test_missing_library_is_reported(self):
        # A copy of posecat in a folder of its own: nothing beside it, nothing on the library path.
        program = os.path.join(self.tmp, "bin", "posecat")
        os.mkdir(os.path.dirname(program))
        shutil.copy(POSECAT, program)
        result = subprocess.run([program, "--frames", "1"], env=dict(self.env(), LD_LIBRARY_PATH=self.tmp),
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 1)
        self.assertIn("cannot load libposewire.so", result.stderr)
        self.assertEqual(result.stdout, "")

    def test_library_in_the_current_directory_is_never_loaded(self):
        # An empty run-path entry would mean the current directory.
        dynamic = subprocess.run(["readelf", "-d", POSECAT], capture_output=True, text=True, check=True).stdout
        runpath = [line.split("[", 1)[1].rstrip("]") for line in dynamic.splitlines() if "(RUNPATH)" in line]
        self.assertEqual(len(runpath), 1, dynamic)
        self.assertNotIn("", runpath[0].split(":"), runpath[0])
        program = os.path.join(self.tmp, "bin", "posecat")
        os.mkdir(os.path.dirname(program))
        shutil.copy(POSECAT, program)
        shutil.copy(os.path.join(os.environ["FAKE_COMPLETE_DIR"], "libposewire.so"), self.tmp)
        result = subprocess.run([program, "--frames", "1"], cwd=self.tmp, capture_output=True, text=True,
                                env={k: v for k, v in os.environ.items() if k != "LD_LIBRARY_PATH"}, timeout=30)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("cannot load libposewire.so", result.stderr)

    def test_missing_function_is_reported_and_tracking_never_starts(self):
        result = self.run_posecat("--frames", "1", library_dir=os.environ["FAKE_INCOMPLETE_DIR"])
        self.assertEqual(result.returncode, 1)
        self.assertIn("has no function pwKinectCopySkeletonData", result.stderr)
        self.assertEqual(result.stdout, "")
        self.assertEqual(self.calls(), ["load", "unload"])

    def test_bad_options_are_refused_before_loading(self):
        for args in [["--frames"], ["--frames", "2.5"], ["--frames", "-1"], ["--seconds", "x"],
                     ["--seconds", "inf"], ["--wait", "-1"], ["--wait"],
                     ["--osc", "127.0.0.1"], ["--osc", "127.0.0.1:0"], ["--osc", "127.0.0.1:65536"],
                     ["--osc", ":9000"], ["--osc", "no-such-host.invalid:9000"], ["--osc-layout", "xml"],
                     ["--poll-ms", "99999999999999999999"], ["--xml"]]:
            with self.subTest(args=args):
                result = self.run_posecat(*args)
                self.assertEqual(result.returncode, 2)
                self.assertTrue(result.stderr.startswith("posecat: "), result.stderr)
                self.assertFalse(os.path.exists(self.log))

    def test_help_describes_the_options(self):
        result = self.run_posecat("--help")
        self.assertEqual(result.returncode, 0)
        for option in ["--json", "--csv", "--frames", "--seconds", "--wait", "--poll-ms"]:
            self.assertIn(option, result.stdout)
        self.assertFalse(os.path.exists(self.log))


def bits(value):
    return f"{struct.unpack('<I', struct.pack('<f', value))[0]:08x}"


class OscOutput(StandIn):
    """posecat --osc, received by a liblo server (OSC_RECEIVER) and by liblo's oscdump."""

    def receive(self, frames, *args):
        """Runs posecat with the stand-in for `frames` frames, sending to a fresh receiver; returns
        posecat's JSON frames and the receiver's lines."""
        with subprocess.Popen([os.environ["OSC_RECEIVER"], str(frames)], stdout=subprocess.PIPE,
                              text=True) as receiver:
            port = receiver.stdout.readline().strip()
            result = self.run_posecat("--json", "--frames", str(frames),
                                      *[a.replace("PORT", port) for a in args])
            lines = receiver.stdout.read().splitlines()
            self.assertEqual(receiver.wait(timeout=30), 0, "the receiver did not get every bundle")
        self.assertEqual(result.returncode, 0, result.stderr)
        return [json.loads(line) for line in result.stdout.splitlines()], lines

    def frame_message(self, line, json_frame):
        path, types, ms, w = line.split()
        self.assertEqual((path, types, w), ("/posewire/frame", "ff", bits(1.0)))
        sent_ms = struct.unpack("<f", bytes.fromhex(ms)[::-1])[0]
        self.assertAlmostEqual(sent_ms, json_frame["ms"], delta=0.001 + json_frame["ms"] * 1e-7)

    def test_joint_layout_sends_each_frame_as_one_bundle_of_named_joints(self):
        frames, lines = self.receive(3, "--osc", "127.0.0.1:PORT")
        self.assertEqual(len(lines), 3 * 22)
        for n in range(1, 4):
            bundle = lines[(n - 1) * 22:n * 22]
            self.assertEqual(bundle[0], "bundle")
            self.frame_message(bundle[1], frames[n - 1])
            self.assertEqual(bundle[2:], [
                f"/joint sifff {name} 1 " + " ".join(bits(v) for v in fake_joint(n, s)[:3])
                for s, name in enumerate(SLOTS)])

    def test_host_name_goes_to_its_ipv4_address(self):
        # A name with an IPv6 and an IPv4 address, IPv6 first, as localhost has on Debian (made up
        # by a preloaded resolver, so this machine's /etc/hosts does not matter); the receiver, like
        # liblo's and most OSC tools' defaults, listens on IPv4 only.
        asan = os.environ.get("ASAN_OPTIONS", "")
        self.extra_env = {"LD_PRELOAD": os.environ["DUAL_STACK_RESOLVER"],
                          "ASAN_OPTIONS": (asan + ":" if asan else "") + "verify_asan_link_order=0"}
        frames, lines = self.receive(2, "--osc", "dual-stack.test:PORT")
        self.assertEqual(len(lines), 2 * 22)
        self.frame_message(lines[1], frames[0])

    def test_address_layout_sends_one_address_per_joint(self):
        frames, lines = self.receive(2, "--osc", "127.0.0.1:PORT", "--osc-layout", "address")
        self.assertEqual(len(lines), 2 * 22)
        for n in range(1, 3):
            bundle = lines[(n - 1) * 22:n * 22]
            self.assertEqual(bundle[0], "bundle")
            self.frame_message(bundle[1], frames[n - 1])
            self.assertEqual(bundle[2:], [f"/posewire/{name} ffff " + " ".join(bits(v) for v in fake_joint(n, s))
                                          for s, name in enumerate(SLOTS)])

    def test_ipv6_address(self):
        import socket
        with socket.socket(socket.AF_INET6, socket.SOCK_DGRAM) as server:
            server.bind(("::1", 0))
            server.settimeout(30)
            result = self.run_posecat("--frames", "1", "--osc", f"[::1]:{server.getsockname()[1]}")
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertTrue(server.recv(65536).startswith(b"#bundle\0"))

    def test_oscdump_shows_the_frame(self):
        import socket
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        with subprocess.Popen(["oscdump", "-L", str(port)], stdout=subprocess.PIPE, text=True) as dump:
            time.sleep(0.5)  # listening
            result = self.run_posecat("--json", "--frames", "1", "--osc", f"127.0.0.1:{port}")
            self.assertEqual(result.returncode, 0, result.stderr)
            lines = [dump.stdout.readline() for _ in range(21)]
            dump.terminate()
        print("".join(lines), file=sys.stderr)
        # oscdump prints floats with six decimals: the stand-in's values are exact in them.
        self.assertRegex(lines[0], r"/posewire/frame ff \d+\.\d+ 1\.000000$")
        for s, name in enumerate(SLOTS):
            x, y, z = fake_joint(1, s)[:3]
            self.assertTrue(lines[1 + s].rstrip().endswith(f'/joint sifff "{name}" 1 {x:f} {y:f} {z:f}'),
                            lines[1 + s])

    def test_frames_go_on_when_nobody_receives(self):
        # Nobody listens on the discard port: the refusal shows on a later send, is warned about
        # once, and standard output gets every frame.
        result = self.run_posecat("--json", "--frames", "5", "--osc", "127.0.0.1:9")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(len(result.stdout.splitlines()), 5)
        self.assertEqual(result.stderr.count("posecat: cannot send OSC to 127.0.0.1:9"), 1, result.stderr)
        self.assertIn("going on", result.stderr)


def f32(value):
    return struct.unpack("f", struct.pack("f", value))[0]


class RealLibrary(unittest.TestCase):
    """posecat with libposewire.so and the simulated sensor playing a standing person."""

    def test_prints_the_frames_the_library_delivers(self):
        env = dict(os.environ, LD_LIBRARY_PATH=os.environ["POSEWIRE_LIBRARY_DIR"])
        result = subprocess.run([POSECAT, "--json", "--frames", "3"], env=env, capture_output=True,
                                text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        frames = [json.loads(line)["joints"] for line in result.stdout.splitlines()]
        self.assertEqual(len(frames), 3)
        # The filter needs three frames: the first two are zeros, w included.
        for frame in frames[:2]:
            self.assertEqual(set(map(tuple, frame.values())), {(0, 0, 0, 0)})
        # The scene's head stands still at (100, 650, 2200) mm: mirrored, in metres, and through the
        # filter's median of three equal values (their float sum less twice the value).
        def published(mm):
            raw = f32(mm * f32(0.001))
            total = f32(f32(f32(0.0 + raw) + raw) + raw)
            return f32(total - (raw + raw))
        head = [f32(v) for v in frames[2]["head"]]
        self.assertEqual(head, [published(-100), published(650), published(2200), 1.0])

    def test_a_library_planted_in_the_current_directory_is_not_loaded(self):
        # An empty entry in LD_LIBRARY_PATH means the current directory to the dynamic loader; posecat's
        # own library folder comes first.
        with tempfile.TemporaryDirectory() as tmp:
            shutil.copy(os.path.join(os.environ["FAKE_COMPLETE_DIR"], "libposewire.so"), tmp)
            log = os.path.join(tmp, "calls.log")
            for path in [":", "", os.environ["FAKE_COMPLETE_DIR"] + ":"]:
                with self.subTest(LD_LIBRARY_PATH=path):
                    env = dict(os.environ, LD_LIBRARY_PATH=path, FAKE_POSEWIRE_LOG=log)
                    result = subprocess.run([POSECAT, "--json", "--frames", "1"], cwd=tmp, env=env,
                                            capture_output=True, text=True, timeout=60)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertFalse(os.path.exists(log), "the planted library was loaded")
                    # The real library's first frame: zeros, w included (the stand-in's w is 1).
                    frame = json.loads(result.stdout)["joints"]
                    self.assertEqual(set(map(tuple, frame.values())), {(0, 0, 0, 0)})

    def test_without_a_tracker_it_gives_up_after_the_wait(self):
        # Nobody in front of the sensor: no frame ever.
        with tempfile.NamedTemporaryFile("w", suffix=".scene") as empty:
            empty.write("scene 1\nframe\n")
            empty.flush()
            env = dict(os.environ, SIMSENSOR_SCENE=empty.name)
            for args, seconds in [(["--frames", "1", "--wait", "1"], 1), (["--wait", "0.5"], 0.5),
                                  (["--json", "--seconds", "60", "--wait", "1.5"], 1.5)]:
                with self.subTest(args=args):
                    result = subprocess.run([POSECAT, *args], env=env, capture_output=True, text=True,
                                            timeout=60)
                    self.assertEqual(result.returncode, 3, result.stderr)
                    self.assertEqual(result.stdout, "")
                    self.assertIn(f"posecat: no frame within {seconds:g} s;", result.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
