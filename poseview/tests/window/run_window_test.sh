#!/usr/bin/env bash
# The viewer in a real window on its own virtual X display, with the real tracking library and the
# simulated sensor:
#   1. with a scene of one person standing still, the canvas turns black with a green dot at each
#      joint where the scene puts it; the OK button ends the program with status 0, and tracking was
#      stopped (OpenNI generation ended) before the library was unloaded. It runs in a folder that
#      holds another libposewire.so, with an empty entry (the current directory) on LD_LIBRARY_PATH:
#      the library in the program's own library folder is the one loaded;
#   2. without the library beside the program, the dialog opens all the same, the canvas keeps the
#      control's own content; a right-click brings up the system menu, whose About item (chosen by
#      its mnemonic) opens the About box; its OK button closes it, and the main dialog's OK button
#      ends the program with status 0.
#
# usage: run_window_test.sh POSEVIEW PROBE OPENNI_ROOT SCENE WORKDIR PLANTED
#        (re-runs itself under xvfb-run; PLANTED is a libposewire.so that notes its loading in the
#        file named by FAKE_POSEWIRE_LOG)
set -euo pipefail
if [ -z "${POSEVIEW_UNDER_XVFB:-}" ]; then
  export POSEVIEW_UNDER_XVFB=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
poseview=$1 probe=$2 openni_root=$3 scene=$4 work=$5 planted=$6
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }

# Starts the program given as $1 in the background, sets $pid and $win.
start() {
  "$@" >"$work/out.txt" 2>"$work/err.txt" &
  pid=$!
  win=$(timeout 60 xdotool search --sync --onlyvisible --name '^poseview' | head -1) ||
    { cat "$work/err.txt" >&2; fail "no poseview window within 60 s"; }
}

# Screenshot of the window as PPM.
shot() { import -window "$win" "$work/$1.png" && convert "$work/$1.png" "$work/$1.ppm"; }

# Clicks the OK button: its centre sits at (288, 182.5) of the 320 x 200 dialog units of the client
# area, which is all there is of the window without a window manager.
click_ok() {
  eval "$(xdotool getwindowgeometry --shell "$win")"
  xdotool mousemove --window "$win" $((WIDTH * 288 / 320)) $((HEIGHT * 365 / 400)) click 1
}

# Waits up to 30 s for the program to end; sets $status.
finish() {
  for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then kill "$pid"; fail "$1: the program did not end after OK"; fi
  status=0
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || { cat "$work/err.txt" >&2; fail "$1: exit status $status"; }
}

# The program's run path leads to the library beside it and never to the current directory (an
# empty entry would).
runpath=$(readelf -d "$poseview" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
case ":$runpath:" in
  *'$ORIGIN/../posewire'*) ;;
  *) fail "run path '$runpath' does not lead to the library beside the program" ;;
esac
case ":$runpath:" in *::*) fail "run path '$runpath' has an empty entry: the current directory" ;; esac

# 1. The real library and the simulated sensor, a planted library in the current directory.
mkdir -p "$work/planted"
cp "$planted" "$work/planted/libposewire.so"
export OPEN_NI_INSTALL_PATH=$openni_root SIMSENSOR_SCENE=$scene POSEVIEW_PROBE_LOG=$work/calls.log
export FAKE_POSEWIRE_LOG=$work/planted.log
# The probe is preloaded ahead of the AddressSanitizer runtime, which does no harm here.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
start env -C "$work/planted" LD_PRELOAD="$probe" LD_LIBRARY_PATH=: "$poseview"
sleep 1
# A person is tracked once calibrated and three frames have been smoothed; under the sanitizers
# start-up is slow, so look again for a while.
ok=""
for attempt in $(seq 20); do
  shot tracking
  if python3 "$here/check_canvas.py" "$work/tracking.ppm" "$scene" 2>"$work/check.txt"; then ok=1; break; fi
  sleep 1
done
[ -n "$ok" ] || { cat "$work/check.txt" >&2; fail "the canvas does not show the scene's person"; }
click_ok
finish "with the library"
grep -qx unload "$work/calls.log" || fail "libposewire.so was never unloaded"
grep -qx stop "$work/calls.log" || fail "tracking was never stopped"
[ "$(grep -nx stop "$work/calls.log" | tail -1 | cut -d: -f1)" -lt \
  "$(grep -nx unload "$work/calls.log" | head -1 | cut -d: -f1)" ] ||
  fail "the library was unloaded before tracking stopped: $(tr '\n' ' ' <"$work/calls.log")"
[ ! -e "$work/planted.log" ] || fail "the libposewire.so in the current directory was loaded"
echo "with the library: its own library loaded (not the planted one), person drawn, OK ends with status 0, tracking stopped before unloading"

# 2. No library: a copy of the program whose run path ($ORIGIN/../posewire) leads nowhere.
mkdir -p "$work/alone/bin"
cp "$poseview" "$work/alone/bin/poseview"
start "$work/alone/bin/poseview"
sleep 1
shot alone
python3 "$here/check_canvas.py" "$work/alone.ppm" --empty || fail "without the library the canvas was drawn on"
# The About box: a window of the program other than the main dialog, with the About box's title
# (xdotool cannot match Chinese titles; xwininfo shows them, but only converted to the locale's
# character set: under the POSIX locale, as in a container without LANG, they come out as escapes,
# so it runs in C.UTF-8, which every Debian has).
about_window() {
  local w
  for w in $(xdotool search --onlyvisible --classname '^poseview$'); do
    [ "$w" != "$win" ] || continue
    if LC_ALL=C.UTF-8 xwininfo -id "$w" | grep -q '"关于 poseview"'; then echo "$w"; return 0; fi
  done
  return 1
}
eval "$(xdotool getwindowgeometry --shell "$win")"
about=""
# On a busy machine the menu may not be up yet when the key arrives: try a few times.
for attempt in 1 2 3 4 5; do
  xdotool mousemove --window "$win" $((WIDTH / 2)) $((HEIGHT / 2)) click 3
  sleep $attempt
  xdotool key a
  for _ in $(seq 50); do about=$(about_window) && break; sleep 0.1; done
  [ -n "$about" ] && break
  xdotool key Escape
done
[ -n "$about" ] || fail "the system menu's About item did not open the About box"
sleep 1
# The About box's OK button: centre (138, 48) of its 170 x 62 dialog units.
eval "$(xdotool getwindowgeometry --shell "$about")"
xdotool mousemove --window "$about" $((WIDTH * 138 / 170)) $((HEIGHT * 48 / 62)) click 1
for _ in $(seq 100); do about_window >/dev/null || break; sleep 0.1; done
! about_window >/dev/null || fail "the About box did not close"
click_ok
finish "without the library"
echo "without the library: dialog opens, canvas untouched, About through the system menu, OK ends with status 0"
echo "1 passed, 0 failed"
