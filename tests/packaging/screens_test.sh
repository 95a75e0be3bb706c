#!/usr/bin/env bash
# Renders the screens again and compares them with the pictures in docs/screens, which
# the README shows; a difference means the pictures are out of date.
set -euo pipefail
tool=$1
pictures=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$tool" "$work" >/dev/null
status=0
for name in cfgedit.svg cfgconvert.svg; do
  if command -v xmllint >/dev/null; then
    xmllint --noout "$work/$name" || { echo "FAIL: $name is not well-formed XML" >&2; status=1; }
  fi
  if ! cmp -s "$work/$name" "$pictures/$name"; then
    echo "FAIL: docs/screens/$name differs from the screen now; regenerate it with" >&2
    echo "  cmake --build <build dir> --target screens" >&2
    diff "$pictures/$name" "$work/$name" | head -20 >&2 || true
    status=1
  fi
done
exit $status
