"""posewire-stream's page in a real browser: headless Chromium opens it, and the screenshot shows the
three people of the scene, each in their colour and in their place. Driven over Chromium's DevTools
protocol (its WebSocket, with the tests' own client). STREAM_SCREENSHOT, when set, names where to
keep the screenshot. Environment: POSEWIRE_STREAM, OPEN_NI_INSTALL_PATH."""
import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import stream_scene  # noqa: E402
import stream_test  # noqa: E402
import ws_client  # noqa: E402

CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"
WIDTH, HEIGHT = 800, 600
# The page's colours for users 1, 2 and 3 (COLOURS[id % 8] in stream_page.html).
USER_COLOURS = {1: (0x4D, 0xD9, 0x4D), 2: (0x4D, 0x8C, 0xFF), 3: (0xFF, 0xBF, 0x26)}


class DevTools:
    def __init__(self, url):
        self.client = ws_client.Client(int(url.split(":")[2].split("/")[0]), path="/" + url.split("/", 3)[3])
        self.next_id = 0

    def call(self, method, **params):
        self.next_id += 1
        self.client.send(1, json.dumps({"id": self.next_id, "method": method, "params": params}).encode())
        while True:
            reply = json.loads(self.client.text())
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(reply["error"])
                return reply["result"]


def pixels(png):
    """(width, height, rows of (r, g, b)) through ImageMagick."""
    size = subprocess.run(["identify", "-format", "%w %h", png], capture_output=True, check=True).stdout.split()
    width, height = int(size[0]), int(size[1])
    raw = subprocess.run(["convert", png, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return width, height, raw


class Browser(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        scene = stream_scene.scene_text(stream_scene.three_people(), rate="30", loop=True)
        self.streamer = stream_test.Streamer(scene, ["--ws", "0", "--no-json", "--seconds", "120"])
        profile = os.path.join(self.tmp, "profile")
        self.browser = subprocess.Popen(
            [CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             f"--user-data-dir={profile}", "--remote-debugging-port=0", f"--window-size={WIDTH},{HEIGHT}",
             f"http://127.0.0.1:{self.streamer.port}/"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        active = os.path.join(profile, "DevToolsActivePort")
        deadline = time.monotonic() + 60
        while not (os.path.exists(active) and len(open(active).read().split("\n")) >= 2):
            self.assertLess(time.monotonic(), deadline, "Chromium did not start")
            time.sleep(0.2)
        self.devtools_port = int(open(active).read().split("\n")[0])

    def tearDown(self):
        self.browser.terminate()
        self.browser.wait(timeout=30)
        self.streamer.stop()
        shutil.rmtree(self.tmp)

    def page(self):
        deadline = time.monotonic() + 30
        while True:
            _, _, body = ws_client.http_get(self.devtools_port, "/json/list")
            pages = [t for t in json.loads(body) if t["type"] == "page" and "127.0.0.1" in t["url"]]
            if pages:
                return DevTools(pages[0]["webSocketDebuggerUrl"])
            self.assertLess(time.monotonic(), deadline, "no page")
            time.sleep(0.2)

    def test_the_page_draws_every_user(self):
        tab = self.page()
        deadline = time.monotonic() + 60
        while True:
            drawn = tab.call("Runtime.evaluate", expression="window.posewireFramesDrawn")["result"].get("value", 0)
            if drawn >= 30:
                break
            self.assertLess(time.monotonic(), deadline, f"{drawn} frames drawn")
            time.sleep(0.2)
        shot = os.path.join(self.tmp, "page.png")
        with open(shot, "wb") as f:
            f.write(base64.b64decode(tab.call("Page.captureScreenshot", format="png")["data"]))
        if os.environ.get("STREAM_SCREENSHOT"):
            shutil.copy(shot, os.environ["STREAM_SCREENSHOT"])
        status = tab.call("Runtime.evaluate", expression="document.getElementById('status').textContent")
        self.assertIn("users: 1 tracking, 2 tracking, 3 tracking", status["result"]["value"])

        width, height, raw = pixels(shot)
        where = {user: [] for user in USER_COLOURS}
        for i in range(width * height):
            rgb = tuple(raw[3 * i:3 * i + 3])
            for user, colour in USER_COLOURS.items():
                if rgb == colour:
                    where[user].append(i % width)
        for user, xs in where.items():
            self.assertGreater(len(xs), 500, f"user {user}'s colour on {len(xs)} pixels")
        # Mirrored as a mirror shows them: user 3 (1.1 m to the sensor's right) on the left, user 1
        # on the right, user 2 in the middle.
        middle = {user: sum(xs) / len(xs) for user, xs in where.items()}
        self.assertLess(middle[3], middle[2])
        self.assertLess(middle[2], middle[1])
        self.assertLess(abs(middle[2] - width / 2), width * 0.05)


if __name__ == "__main__":
    unittest.main(verbosity=2)
