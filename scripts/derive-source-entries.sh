#!/usr/bin/env bash
# Prints the source-package (deb-src) entries that match the machine's own binary (deb)
# entries, as deb822 stanzas: the same URIs, suites, components and keyring, so a
# mirror or a local archive serves the sources as it serves the packages, and no file
# of the project names a package host.
#
#   scripts/derive-source-entries.sh [--codename NAME] [FILE...]
#
# FILEs are apt source lists in the one-line format (*.list, sources.list) or in the
# deb822 format (*.sources); without FILEs the machine's own: /etc/apt/sources.list and
# /etc/apt/sources.list.d/*.list and *.sources (but not the set-up script's own
# vantrell-src.sources). Only the suites of the release are kept (NAME and NAME-*, the
# release's own codename from /etc/os-release unless given), so other vendors' archives,
# which may publish no sources, are left out. Disabled stanzas ("Enabled: no") and
# comments are skipped. Nothing is printed when no entry qualifies.
set -euo pipefail

codename=""
if [ "${1:-}" = "--codename" ]; then
  codename="${2:-}"
  shift 2
elif [ -r /etc/os-release ]; then
  codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
fi

files=("$@")
if [ "${#files[@]}" -eq 0 ]; then
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    if [ -f "$f" ] && [ "$(basename "$f")" != vantrell-src.sources ]; then files+=("$f"); fi
  done
fi
[ "${#files[@]}" -gt 0 ] || exit 0

awk -v codename="$codename" '
function keep_suites(list,    n, parts, i, kept) {
  n = split(list, parts, /[ \t]+/)
  kept = ""
  for (i = 1; i <= n; i++) {
    if (parts[i] == "") continue
    if (codename == "" || parts[i] == codename || index(parts[i], codename "-") == 1)
      kept = kept (kept == "" ? "" : " ") parts[i]
  }
  return kept
}
function emit(uris, suites, components, signedby,    kept) {
  kept = keep_suites(suites)
  if (uris == "" || kept == "") return
  if (printed) print ""
  printed = 1
  print "Types: deb-src"
  print "URIs: " uris
  print "Suites: " kept
  if (components != "") print "Components: " components
  # An embedded key block starts on the next line.
  if (signedby != "") print "Signed-By:" (substr(signedby, 1, 1) == "\n" ? "" : " ") signedby
}
function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }
# deb822: one stanza after another, separated by blank lines.
function flush_stanza(    types, n, parts, i, binary) {
  if (stanza) {
    n = split(field["types"], parts, /[ \t]+/)
    binary = 0
    for (i = 1; i <= n; i++) if (parts[i] == "deb") binary = 1
    if (binary && tolower(field["enabled"]) != "no")
      emit(field["uris"], field["suites"], field["components"], field["signed-by"])
  }
  delete field
  stanza = 0
  last = ""
}
FNR == 1 { if (deb822) flush_stanza(); deb822 = (FILENAME ~ /\.sources$/) }
deb822 {
  if ($0 ~ /^[ \t]*#/) next
  if ($0 ~ /^[ \t]*$/) { flush_stanza(); next }
  if ($0 ~ /^[ \t]/ && last != "") {
    # A continuation line (an embedded key block): kept as it stands.
    field[last] = field[last] "\n" $0
    next
  }
  colon = index($0, ":")
  if (colon == 0) next
  last = tolower(trim(substr($0, 1, colon - 1)))
  field[last] = trim(substr($0, colon + 1))
  stanza = 1
  next
}
{
  # One-line format: deb [option=value ...] uri suite [component ...]
  line = $0
  sub(/#.*/, "", line)
  line = trim(line)
  if (line == "") next
  n = split(line, word, /[ \t]+/)
  if (word[1] != "deb") next
  i = 2
  signedby = ""
  if (substr(word[2], 1, 1) == "[") {
    options = ""
    for (; i <= n; i++) {
      options = options " " word[i]
      if (word[i] ~ /\]$/) { i++; break }
    }
    gsub(/[\[\]]/, "", options)
    m = split(options, option, /[ \t]+/)
    for (j = 1; j <= m; j++)
      if (option[j] ~ /^signed-by=/) signedby = substr(option[j], 11)
  }
  if (i + 1 > n) next
  uri = word[i]
  suite = word[i + 1]
  components = ""
  for (k = i + 2; k <= n; k++) components = components (components == "" ? "" : " ") word[k]
  emit(uri, suite, components, signedby)
}
END { if (deb822) flush_stanza() }
' "${files[@]}"
