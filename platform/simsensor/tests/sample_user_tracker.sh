#!/bin/sh
# Debian's Sample-NiUserTracker on the default scene under a virtual display: it draws the depth
# map with the user labels (GetUserPixels) and the skeletons. It must still be running after a few
# seconds. Usage: sample_user_tracker.sh REGISTRY_ROOT [SCREENSHOT.png]
set -u
root=$1
shot=${2:-}
export OPEN_NI_INSTALL_PATH=$root SHOT=$shot
unset SIMSENSOR_SCENE
xvfb-run -a -s "-screen 0 800x600x24" sh -c '
  Sample-NiUserTracker &
  pid=$!
  sleep 6
  if ! kill -0 $pid 2>/dev/null; then wait $pid; echo "Sample-NiUserTracker ended early: $?"; exit 1; fi
  if [ -n "$SHOT" ] && command -v import >/dev/null; then import -window root "$SHOT"; fi
  kill $pid
  wait $pid 2>/dev/null
  exit 0'
