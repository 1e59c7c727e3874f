#!/usr/bin/env bash
# Copies a built site (build-web/site) to OUT with its page pointed at a score
# board, and makes its offline worker's list of files again to match.
# Usage: scripts/site-with-board.sh SITE OUT [BOARD]
#   BOARD  the board's address, e.g. https://board.example.org/ (default ".":
#          the host that serves the site, as drizzlewick-board does)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
[ $# -ge 2 ] || { sed -n '2,7p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2; exit 2; }
site="$1" out="$2" board="${3:-.}"
[ -f "$site/index.html" ] && [ -f "$site/drizzlewick.wasm" ] || { echo "site-with-board.sh: $site is no built site" >&2; exit 1; }
# The address goes into an HTML attribute: nothing that could end it.
case "$board" in
  *'"'* | *'<'* | *'>'* | *'&'* | *"'"* | *' '*) echo "site-with-board.sh: not a board's address: $board" >&2; exit 2 ;;
esac
rm -rf "$out"
mkdir -p "$out"
cp "$site"/* "$out/"
python3 - "$out/index.html" "$board" <<'PY'
import sys
path, board = sys.argv[1], sys.argv[2]
page = open(path, encoding="utf-8").read()
empty = '<meta name="dw-board" content="">'
if page.count(empty) != 1:
    sys.exit("site-with-board.sh: the page has no empty dw-board meta")
open(path, "w", encoding="utf-8").write(page.replace(empty, '<meta name="dw-board" content="%s">' % board))
PY
cmake -DSITE="$out" -DSOURCES="$here/src/web" -P "$here/cmake/web_site.cmake" >/dev/null
