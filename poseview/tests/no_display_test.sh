#!/usr/bin/env bash
# Without a usable display poseview says so on standard error and exits non-zero (no crash): with
# DISPLAY unset, and with DISPLAY naming a server that does not exist.
# usage: no_display_test.sh POSEVIEW
set -uo pipefail
poseview=$1
failed=0
check() {
  local what=$1; shift
  local err status
  err=$("$@" 2>&1 >/dev/null); status=$?
  if [ "$status" -eq 0 ] || [ "$status" -ge 128 ]; then
    echo "FAIL ($what): exit status $status"; failed=1
  elif ! grep -q "graphical display" <<<"$err"; then
    echo "FAIL ($what): standard error does not say it needs a graphical display: $err"; failed=1
  else
    echo "ok ($what): status $status: $(grep "graphical display" <<<"$err")"
  fi
}
check "DISPLAY unset" env -u DISPLAY -u WAYLAND_DISPLAY "$poseview"
check "no X server" env DISPLAY=:4711 "$poseview"
if [ $failed -eq 0 ]; then echo "2 passed, 0 failed"; else echo "0 passed, 2 failed"; fi
exit $failed
