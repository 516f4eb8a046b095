#!/usr/bin/env bash
# The shipped desktop entry, AppStream metainfo and manual page: valid for
# Debian's validators, naming one application id, and the manual page
# describing every command and option that velmora-cli --help lists.
#   check_metadata.sh SOURCE_DIR VELMORA_CLI
set -euo pipefail
src=$1
cli=$2
id=org.velmora.Velmora
desktop=$src/data/desktop/$id.desktop
metainfo=$src/data/desktop/$id.metainfo.xml
icon=$src/data/desktop/$id.svg
man=$src/data/man/velmora-cli.1
status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate $metainfo"
grep -qx "Icon=$id" "$desktop" || fail "the desktop entry's Icon is not $id"
grep -qx "Exec=velmora" "$desktop" || fail "the desktop entry does not launch velmora"
grep -q "<id>$id</id>" "$metainfo" || fail "the metainfo's id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "the metainfo does not launch $id.desktop"
grep -q '<svg ' "$icon" || fail "$icon is not an SVG picture"

warnings=$(groff -man -Tutf8 -ww -z "$man" 2>&1)
[ -z "$warnings" ] || fail "groff warns about $man: $warnings"

help=$("$cli" --help)
commands=$(echo "$help" | awk '$1 == "velmora-cli" { print $2 }')
[ -n "$commands" ] || fail "velmora-cli --help listed no command"
# A command is described by a tagged paragraph whose tag begins with its name.
tags=$(grep -A1 '^\.TP' "$man")
for command in $commands; do
  echo "$tags" | grep -Eq "^\.B[IR]? \"?$command[ \"]" ||
    fail "the manual page lacks the command $command"
done
for option in $(echo "$help" | grep -oE -- '--?[a-z][a-z-]*' | sort -u); do
  grep -qF -- "${option//-/\\-}" "$man" || fail "the manual page lacks the option $option"
done
exit "$status"
