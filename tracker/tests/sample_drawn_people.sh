#!/bin/sh
# Debian's Sample-NiUserTracker, unchanged, on the simulated sensor in depth-only mode under a virtual
# display: the sensor draws two people (one walking behind the other, noise on) and only the open
# tracker offers users, so the sample colours the people it finds, calibrates them without a pose
# and draws their skeletons. It must still be running after a few seconds and must have started
# tracking the one standing (the walker too, as a rule, about 2 s in; not checked, as the scene
# plays in real time and a loaded machine takes in fewer frames). Usage: sample_drawn_people.sh REGISTRY_ROOT SIMSENSOR_SCENE_TOOL [SHOT.png]
set -u
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$2" --scene walk-behind "$dir/walk_behind.scene" || exit 1
export OPEN_NI_INSTALL_PATH=$1 SIMSENSOR_SCENE=$dir/walk_behind.scene SHOT=${3:-} OUT=$dir/out.txt
unset OPENTRACKER_ON_ALL_DEPTH
# The shot is taken about 2.5 s into the scene, while the walker is still clear of the other person.
# The sample's output is line-buffered so that what it printed survives its end.
xvfb-run -a -s "-screen 0 800x600x24" sh -c '
  stdbuf -oL Sample-NiUserTracker >"$OUT" 2>&1 &
  pid=$!
  sleep 3
  if ! kill -0 $pid 2>/dev/null; then wait $pid; echo "Sample-NiUserTracker ended early: $?"; exit 1; fi
  if [ -n "$SHOT" ] && command -v import >/dev/null; then import -window root "$SHOT"; fi
  kill $pid
  wait $pid 2>/dev/null
  exit 0' || exit 1
cat "$OUT"
if ! grep -qF "Calibration complete, start tracking user 1" "$OUT"; then
  echo "user 1 was not tracked"
  exit 1
fi
