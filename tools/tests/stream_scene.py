"""Scenes of the simulated sensor for posewire-stream's tests and benchmark: people of a plausible
shape (so the page draws something a person recognises), whose joints change every frame."""

# The joints typical trackers deliver (OpenNI numbers), as the scene's `joints` line says.
DELIVERED = [1, 2, 3, 6, 7, 9, 12, 13, 15, 17, 18, 20, 21, 22, 24]

# A standing person's 24 joints relative to the waist, mm (x right, y up), OpenNI joint order.
_SHAPE = [
    (0, 720), (0, 520), (0, 260), (0, 0),                                     # head neck torso waist
    (-90, 500), (-190, 490), (-330, 270), (-400, 70), (-420, 0), (-430, -80),  # left arm
    (90, 500), (190, 490), (330, 270), (400, 70), (420, 0), (430, -80),        # right arm
    (-110, -40), (-120, -480), (-125, -900), (-130, -960),                     # left leg
    (110, -40), (120, -480), (125, -900), (130, -960),                         # right leg
]


def body(x, z, k):
    """The 24 joints (mm) of a person whose waist is at (x, z), in scene frame k: the hands rise
    and the head moves a little every frame, by steps that give distinct 32-bit floats."""
    joints = []
    for n, (dx, dy) in enumerate(_SHAPE, start=1):
        lift = 7.25 * (k % 40) if n in (9, 15, 8, 14) else 0.0
        sway = 0.5 * (k % 10) if n == 1 else 0.0
        joints.append((x + dx + sway, dy + lift, z + 3.0 * (n % 5)))
    return joints


def scene_text(frames, rate="lockstep", loop=False):
    """frames: a list, per scene frame, of (user id, waist x mm, waist z mm)."""
    lines = ["scene 1", f"rate {rate}", f"loop {'on' if loop else 'off'}", "calibration-frames 1",
             "joints " + " ".join(map(str, DELIVERED))]
    for k, users in enumerate(frames):
        lines.append("frame")
        for uid, x, z in users:
            coords = " ".join(f"{c:.9g}" for p in body(x, z, k) for c in p)
            lines.append(f"user {uid} {coords}")
    return "\n".join(lines) + "\n"


# Three people: user 1 throughout; 2 and 3 arrive at frame 10; 2 leaves at 40 and comes back at 60.
PLACES = {1: (-1100.0, 2600.0), 2: (0.0, 2200.0), 3: (1100.0, 2900.0)}


def comings_and_goings(length=80):
    frames = []
    for k in range(length):
        ids = [1] + ([2] if 10 <= k < 40 or k >= 60 else []) + ([3] if k >= 10 else [])
        frames.append([(uid, *PLACES[uid]) for uid in ids])
    return frames


def three_people(length=300):
    return [[(uid, *PLACES[uid]) for uid in (1, 2, 3)] for _ in range(length)]
