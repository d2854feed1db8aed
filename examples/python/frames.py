#!/usr/bin/env python3
"""The smallest posewire host in Python: start tracking, print a few frames, stop.

    python3 frames.py [PATH/TO/libposewire.so] [N]

Needs nothing but ctypes. Without a path the library is loaded by name from where the dynamic
loader looks (the system's library folders, LD_LIBRARY_PATH). Gives up after 10 s: without a sensor
and a user tracker (or the simulated sensor) registered with OpenNI no frame ever arrives.
"""
import ctypes
import sys
import time


class SkeletonJoint(ctypes.Structure):
    """One joint: x, y, z in metres (x mirrored, y up, z away from the sensor) and w."""
    _fields_ = [("x", ctypes.c_float), ("y", ctypes.c_float), ("z", ctypes.c_float),
                ("w", ctypes.c_float)]


SKELETON_JOINT_COUNT = 20
SLOTS = ["waist", "torso", "neck", "head",
         "right_shoulder", "right_elbow", "right_wrist", "right_hand",
         "left_shoulder", "left_elbow", "left_wrist", "left_hand",
         "right_hip", "right_knee", "right_ankle", "right_foot",
         "left_hip", "left_knee", "left_ankle", "left_foot"]


def load(path):
    lib = ctypes.CDLL(path)
    for name in ("pwKinectInit", "pwKinectUnInit"):
        getattr(lib, name).argtypes = []
        getattr(lib, name).restype = ctypes.c_int32
    lib.pwKinectCopySkeletonData.argtypes = [ctypes.POINTER(SkeletonJoint)]
    lib.pwKinectCopySkeletonData.restype = ctypes.c_int32
    return lib


def main():
    lib = load(sys.argv[1] if len(sys.argv) > 1 else "libposewire.so")
    wanted = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    joints = (SkeletonJoint * SKELETON_JOINT_COUNT)()
    frames = 0
    lib.pwKinectInit()  # starts tracking on a background thread; always 1
    try:
        deadline = time.monotonic() + 10
        while frames < wanted and time.monotonic() < deadline:
            if lib.pwKinectCopySkeletonData(joints) == 0:  # 0: a new frame was copied
                frames += 1
                print(f"frame {frames}, w {joints[0].w:.0f}")  # w: 0 until the filter has 3 frames
                for name in ("head", "waist", "right_hand", "left_hand"):
                    j = joints[SLOTS.index(name)]
                    print(f"  {name:<10} x {j.x:7.3f}  y {j.y:7.3f}  z {j.z:7.3f} m")
            time.sleep(0.005)
    finally:
        lib.pwKinectUnInit()  # stops tracking within 3000 ms: always before the program ends
    if frames < wanted:
        print(f"frames.py: {frames} of {wanted} frames in 10 s: nobody was tracked. OpenNI needs a sensor\n"
              "with a user tracker, or posewire's simulated sensor: run 'posewire-simsensor register' once\n"
              "(or point OPEN_NI_INSTALL_PATH at a registry that lists it, e.g. build/release/openni in a\n"
              "build tree).", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
