# Shared by posewire-simsensor and posewire-tracker (configured into both): the module's entry in
# the registry, found as niReg writes it, and niReg run quietly. Needs $me, $module and $registry.

# The path as the registry holds it: niReg writes XML, escaping & < > " ' and control characters
# (&#x09; for a tab), and quotes the attribute with ' when the value holds a ".
xml_escape() {
  printf '%s' "$1" | LC_ALL=C awk '
    BEGIN { for (i = 1; i < 32; i++) ctl[sprintf("%c", i)] = sprintf("&#x%02X;", i) }
    {
      out = NR > 1 ? "&#x0A;" : ""
      for (i = 1; i <= length($0); i++) {
        c = substr($0, i, 1)
        if (c == "&") c = "&amp;"
        else if (c == "<") c = "&lt;"
        else if (c == ">") c = "&gt;"
        else if (c == "\"") c = "&quot;"
        else if (c == "\047") c = "&apos;"
        else if (c in ctl) c = ctl[c]
        out = out c
      }
      printf "%s", out
    }'
}
module_xml=$(xml_escape "$module")

registered() {
  [ -f "$registry" ] &&
    { grep -qF "path=\"$module_xml\"" "$registry" || grep -qF "path='$module_xml'" "$registry"; }
}

# niReg (openni-utils) edits the registry the same way OpenNI reads it; its log lines are noise
# unless it fails. Returns non-zero after saying why.
nireg() {
  if ! output=$(niReg "$@" 2>&1); then
    printf '%s\n' "$output" >&2
    echo "$me: niReg $1 failed for $registry" >&2
    if [ -z "${OPEN_NI_INSTALL_PATH:-}" ] && [ "$(id -u)" != 0 ]; then
      echo "$me: the system registry needs root; or set OPEN_NI_INSTALL_PATH to a folder of your own" >&2
    fi
    return 1
  fi
}

need_nireg() {
  if ! command -v niReg >/dev/null 2>&1; then
    echo "$me: niReg not found: install Debian's openni-utils" >&2
    exit 1
  fi
}
