#!/usr/bin/env bash
# The Debian package cpack makes: its file list, control data and library, and posecat with the
# simulated sensor run from its unpacked files. Nothing is installed on the system.
# usage: package_test.sh CPACK_CONFIG LIBDIR SCENE CHECK_EXPORTS VIEWER(ON|OFF) WORK_DIR [SANITIZER_FLAGS]
set -euo pipefail
config=$1 libdir=$2 scene=$3 check_exports=$4 viewer=$5 work=$6 san=${7:-}
rm -rf "$work"
mkdir -p "$work"
if ! cpack -G DEB --config "$config" -B "$work/cpack" > "$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  exit 1
fi
debs=("$work"/cpack/posewire_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ]
deb=${debs[0]}
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|; s|/$||' > "$work/files"
failed=0
fail() { echo "FAILED: $*"; failed=1; }

echo "== file list"
lib="/usr/$libdir"
required=(
  "$lib/libposewire.so.1.0.0" "$lib/libposewire.so.1" "$lib/libposewire.so"
  /usr/include/posewire.h "$lib/pkgconfig/posewire.pc"
  "$lib/cmake/posewire/posewireConfig.cmake" "$lib/cmake/posewire/posewireConfigVersion.cmake"
  "$lib/cmake/posewire/posewireTargets.cmake"
  /usr/bin/posecat /usr/bin/posewire-record /usr/bin/posewire-stream /usr/bin/posewire-simsensor
  /usr/bin/simsensor-scene /usr/share/doc/posewire/docs/stream.md
  "$lib/posewire/libsimsensor.so" /usr/bin/posewire-tracker "$lib/posewire/libopentracker.so"
  /usr/share/doc/posewire/README.md /usr/share/doc/posewire/examples/c/frames.c
  /usr/share/doc/posewire/examples/python/frames.py
  /usr/share/doc/posewire/examples/scenes/standing.scene)
if [ "$viewer" = ON ]; then
  required+=(/usr/bin/poseview /usr/share/applications/poseview.desktop)
  for size in 16 24 32 48 256; do
    required+=("/usr/share/icons/hicolor/${size}x${size}/apps/poseview.png")
  done
fi
for path in "${required[@]}"; do
  grep -qxF "$path" "$work/files" || fail "missing $path"
done
# Only the system's own tree, and nothing from the build: no tests, no static libraries.
grep -vE '^/usr(/|$)' "$work/files" | sed 's/^/outside \/usr: /' | grep . && fail "files outside /usr"
grep -E '(/tests?/|_test|fake|\.a$|/build)' "$work/files" | sed 's/^/unexpected: /' | grep . && fail "build leftovers"

echo "== control"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for dependency in libopenni0 openni-utils; do
  [[ ", $depends," == *", $dependency "* || ", $depends," == *", $dependency,"* ]] ||
    fail "Depends lacks $dependency"
done
if [ "$viewer" = ON ]; then
  [[ $depends == *libwxgtk* ]] || fail "Depends lacks wxWidgets"
  # poseview's captions need a font with Chinese characters.
  [[ ", $depends," == *", fonts-wqy-microhei,"* ]] || fail "Depends lacks fonts-wqy-microhei"
fi
# cpack lists the package's shared libraries in its shlibs file: each needs a versioned SONAME.
grep -i "is missing soname" "$work/cpack.log" | sed 's/^/cpack: /' | grep . &&
  fail "a module without a versioned SONAME"
dpkg-deb -e "$deb" "$work/control"
[ -x "$work/control/prerm" ] || fail "no prerm"
grep -q 'posewire-simsensor" unregister' "$work/control/prerm" || fail "prerm does not unregister"
grep -q 'posewire-tracker" unregister' "$work/control/prerm" || fail "prerm does not unregister the tracker"

echo "== unpacked library and programs"
dpkg-deb -x "$deb" "$work/root"
root="$work/root"
readelf -d "$root$lib/libposewire.so.1.0.0" | grep -q 'SONAME.*\[libposewire\.so\.1\]' || fail "SONAME"
readelf -d "$root$lib/posewire/libsimsensor.so" | grep -q 'SONAME.*\[libsimsensor\.so\.1\]' ||
  fail "libsimsensor.so's SONAME"
readelf -d "$root$lib/posewire/libopentracker.so" | grep -q 'SONAME.*\[libopentracker\.so\.1\]' ||
  fail "libopentracker.so's SONAME"
[ "$(readlink "$root$lib/libposewire.so")" = libposewire.so.1 ] || fail "libposewire.so link"
bash "$check_exports" "$root$lib/libposewire.so" || fail "exports"
export OPEN_NI_INSTALL_PATH="$work/openni" SIMSENSOR_SCENE="$scene"
"$root/usr/bin/posewire-simsensor" register >/dev/null
# A sanitizer's dlopen does not apply the program's run path: there the library path stands in.
if [ -n "$san" ]; then export LD_LIBRARY_PATH="$root$lib"; fi
"$root/usr/bin/posecat" --csv --frames 3 > "$work/posecat.csv" || fail "posecat"
[ "$(wc -l < "$work/posecat.csv")" -eq 4 ] || fail "posecat printed $(cat "$work/posecat.csv")"
"$root/usr/bin/posewire-stream" --frames 3 > "$work/stream.jsonl" || fail "posewire-stream"
[ "$(grep -c '"users":\[{"id":1,' "$work/stream.jsonl")" -eq 3 ] ||
  fail "posewire-stream printed $(cat "$work/stream.jsonl")"
# The tracker registers beside the simulated sensor; the sensor's own users still come first.
"$root/usr/bin/posewire-tracker" register >/dev/null || fail "posewire-tracker register"
"$root/usr/bin/posewire-tracker" status >/dev/null || fail "posewire-tracker status"
"$root/usr/bin/posecat" --csv --frames 3 > "$work/posecat.csv" || fail "posecat with the tracker registered"
"$root/usr/bin/posewire-tracker" unregister >/dev/null || fail "posewire-tracker unregister"

[ $failed -eq 0 ] && echo "package: all passed"
exit $failed
