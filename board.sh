#!/usr/bin/env bash
# Builds the game, the page and the score board, then serves the board with
# the page at http://127.0.0.1:8080/ until Ctrl+C. SQLite and the board's
# secret live in a data folder outside the tree.
# Usage: ./board.sh [--port N] [--data DIR] [--db postgresql://...] [BOARD OPTIONS...]
#   --port N      the port (default 8080), on 127.0.0.1
#   --data DIR    the SQLite file and the secret (default
#                 ${XDG_DATA_HOME:-~/.local/share}/drizzlewick-board)
#   --db URL      a PostgreSQL database instead of SQLite
# Any other option goes to drizzlewick-board as it stands (its --help lists them).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
port=8080
data="${XDG_DATA_HOME:-$HOME/.local/share}/drizzlewick-board"
db=()
rest=()
while (($#)); do
  case "$1" in
    --port | --data | --db)
      [ $# -ge 2 ] || { echo "board.sh: $1 needs a value" >&2; exit 2; }
      case "$1" in
        --port) port="$2" ;;
        --data) data="$2" ;;
        --db) db=(--db "$2") ;;
      esac
      shift 2
      ;;
    -h | --help)
      sed -n '2,10p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *)
      rest+=("$1")
      shift
      ;;
  esac
done

build="${DW_BUILD_DIR:-$here/build}"
# What the game, the board and their tests need, then the native build.
"$here/scripts/setup.sh"
# The page, with the pack of that build.
DW_NATIVE_BUILD="$build" "$here/web.sh" --build
# The page served here names this host as its board.
site="${DW_WEB_BUILD_DIR:-$here/build-web}/board-site"
"$here/scripts/site-with-board.sh" "${DW_WEB_BUILD_DIR:-$here/build-web}/site" "$site"

exec "$build/src/board/drizzlewick-board" --host 127.0.0.1 --port "$port" --data "$data" \
  --site "$site" --res "$build/res" "${db[@]}" "${rest[@]}"
