#!/usr/bin/env bash
# A registry helper (posewire-simsensor, posewire-tracker) against a registry of its own, installed
# under a folder whose name holds the characters XML escapes, and with an niReg that fails on the
# step that writes the new entry. posewire-simsensor also takes a configuration folder.
# usage: registration_test.sh SCRIPT MODULE_DIR_FROM_BINDIR MODULE WORK_DIR
set -euo pipefail
script=$1 module_rel=$2 module_file=$3 work=$4
tool_name=$(basename "$script")
case "$tool_name" in
  posewire-simsensor) module_name=libsimsensor.so config_folders=yes ;;
  posewire-tracker) module_name=libopentracker.so config_folders=no ;;
  *) echo "unknown helper $tool_name" >&2; exit 2 ;;
esac
rm -rf "$work"
failed=0
fail() { echo "FAILED: $*"; failed=1; }

# Installs the script and the module under PREFIX, as cmake --install lays them out.
install_to() {
  mkdir -p "$1/bin" "$1/bin/$module_rel"
  cp "$script" "$1/bin/$tool_name"
  chmod +x "$1/bin/$tool_name"
  cp "$module_file" "$1/bin/$module_rel/$module_name"
}

# A niReg that fails when asked to register (-r) and does what the real one does otherwise.
fakes="$work/fake-bin"
mkdir -p "$fakes"
real_nireg=$(command -v niReg)
cat > "$fakes/niReg" <<FAKE
#!/bin/sh
[ "\$1" = -r ] && { echo "niReg: cannot write" >&2; exit 1; }
exec "$real_nireg" "\$@"
FAKE
chmod +x "$fakes/niReg"

prefixes=(plain "amp&ersand" "it's" 'say "hi"' "<angle>" "all &'\"<>" $'tab\there, é')
n=0
for name in "${prefixes[@]}"; do
  n=$((n + 1))
  echo "== prefix '$name'"
  prefix="$work/$name"
  install_to "$prefix"
  tool="$prefix/bin/$tool_name"
  export OPEN_NI_INSTALL_PATH="$work/registry-$n"
  registry="$OPEN_NI_INSTALL_PATH/var/lib/ni/modules.xml"
  config="$prefix/config"
  mkdir -p "$config"

  "$tool" status >/dev/null && fail "$name: registered before register"
  "$tool" register >/dev/null || fail "$name: register"
  "$tool" status >/dev/null || fail "$name: status after register says not registered"
  if [ $config_folders = yes ]; then
    "$tool" register "$config" >/dev/null || fail "$name: register again with a configuration folder"
    grep -q 'configDir=' "$registry" || fail "$name: the configuration folder was not registered"
  else
    "$tool" register >/dev/null || fail "$name: register again"
  fi
  [ "$(grep -c '<Module ' "$registry")" -eq 1 ] || fail "$name: not exactly one entry: $(cat "$registry")"

  if [ $config_folders = yes ]; then
    # The second niReg call (the new entry) fails: the previous entry stays, and so does its folder.
    before=$(cat "$registry")
    PATH="$fakes:$PATH" "$tool" register "$prefix" >/dev/null 2>&1 && fail "$name: a failed register exits 0"
    [ "$(cat "$registry")" = "$before" ] || fail "$name: a failed register changed the registry: $(cat "$registry")"
    "$tool" status >/dev/null || fail "$name: a failed register lost the entry"
  fi

  "$tool" unregister >/dev/null || fail "$name: unregister"
  "$tool" status >/dev/null && fail "$name: still registered after unregister"
  grep -q '<Module ' "$registry" && fail "$name: unregister left an entry: $(cat "$registry")"

  # A first registration that fails leaves no entry and says so.
  PATH="$fakes:$PATH" "$tool" register >/dev/null 2>&1 && fail "$name: a failed first register exits 0"
  "$tool" status >/dev/null && fail "$name: registered after a failed first register"
done

# Two installs registered in one registry (as after a prefix install and the Debian package): each
# one's status lists the other's entry, and the command it gives takes that entry out.
if [ "$tool_name" = posewire-simsensor ]; then
  echo "== two installs in one registry"
  export OPEN_NI_INSTALL_PATH="$work/registry-both"
  first="$work/plain/bin/$tool_name" second="$work/amp&ersand/bin/$tool_name"
  "$first" register >/dev/null && "$second" register >/dev/null || fail "two installs: register"
  other=$("$first" status | sed -n 's/.*also registered: \(.*\) (another copy.*/\1/p')
  [ "$other" = "$("$second" path)" ] || fail "two installs: status does not list the other entry: '$other'"
  "$second" status | grep -qF "also registered: $("$first" path) (" || fail "two installs: the other way round"
  niReg -u "$other" >/dev/null 2>&1 || fail "two installs: niReg -u of the listed entry"
  "$second" status >/dev/null && fail "two installs: the listed entry is still registered"
  "$first" status | grep -q "also registered" && fail "two installs: status lists an entry that is gone"
fi

[ $failed -eq 0 ] && echo "$tool_name registration: all passed"
exit $failed
