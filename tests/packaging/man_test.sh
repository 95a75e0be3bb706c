#!/usr/bin/env bash
# Every manual page in the folder formats without a single warning, for a terminal and
# for plain ASCII.
set -euo pipefail
man_dir=$1
command -v groff >/dev/null || { echo "man_test: groff is needed (Debian package groff-base)" >&2; exit 1; }
status=0
pages=("$man_dir"/*.1 "$man_dir"/*.5)
[ -f "${pages[0]}" ] || { echo "man_test: no manual pages in $man_dir" >&2; exit 1; }
for page in "${pages[@]}"; do
  for device in utf8 ascii; do
    warnings=$(LC_ALL=C.UTF-8 groff -t -man -ww -z -T"$device" "$page" 2>&1 || true)
    if [ -n "$warnings" ]; then
      echo "$page (-T$device):"
      echo "$warnings"
      status=1
    fi
  done
  # The exact check the pages are held to: without tbl, as man(1) would call it.
  warnings=$(groff -man -ww -z "$page" 2>&1 || true)
  if [ -n "$warnings" ]; then
    echo "$page:"
    echo "$warnings"
    status=1
  fi
done
exit $status
