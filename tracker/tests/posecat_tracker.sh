#!/bin/sh
# posecat, the text host, printing the joints posewire gets from the open tracker: the simulated
# sensor draws two people depth-only (one stands about 2 m away, one walks past behind), the
# tracker finds and calibrates them, posewire follows the one standing. Each JSON line is one frame;
# once tracking has settled (w = 1) the torso must lie about 2 m away.
# Usage: posecat_tracker.sh POSECAT REGISTRY_ROOT SIMSENSOR_SCENE_TOOL
set -eu
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$3" --scene walk-behind "$dir/walk_behind.scene"
unset OPENTRACKER_ON_ALL_DEPTH
OPEN_NI_INSTALL_PATH=$2 SIMSENSOR_SCENE=$dir/walk_behind.scene timeout 120 "$1" --json --frames 30 >"$dir/out.json"
head -c 600 "$dir/out.json"; echo
/usr/bin/python3 - "$dir/out.json" <<'PY'
import json, sys
frames = [json.loads(line) for line in open(sys.argv[1])]
assert len(frames) == 30, f"{len(frames)} frames"
settled = [f for f in frames if f["joints"]["torso"][3] == 1]
assert settled, "no frame with w = 1"
for f in settled:
    assert len(f["joints"]) == 20, "20 joints"
    x, y, z, w = f["joints"]["torso"]
    assert 1.5 < z < 2.6 and abs(x) < 0.4, f"torso at {x, y, z}"
print(f"{len(settled)} of {len(frames)} frames tracked; torso at {settled[-1]['joints']['torso']}")
PY
