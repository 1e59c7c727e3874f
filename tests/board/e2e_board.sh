#!/usr/bin/env bash
# Starts the real board on 127.0.0.1 (its clock and secret set), submits a
# run made on the board's key of that day, then a copy of it, a claimed score
# one higher, a truncated, a foreign and an oversized recording and a flood,
# and checks the board after each, and what pages of other hosts get.
# Usage: e2e_board.sh BOARD MAKE_RUN RES [--db postgresql://]
set -euo pipefail
board_exe="$1" make_run="$2" res="$3"
shift 3
work="$(mktemp -d)"
server=""
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "e2e_board: $*" >&2
  [ -f "$work/server.log" ] && sed 's/^/  server: /' "$work/server.log" >&2
  exit 1
}

mkdir -p "$work/data"
# A known secret, so the day's key is known too.
printf '0123456789abcdef0123456789abcdef' >"$work/data/secret"
chmod 600 "$work/data/secret"
# A page origin that browsers would never send stops the board at once.
for bad in https://games.example.org/ games.example.org 'https://games.example.org,' https://games.example.org:443; do
  status=0
  "$board_exe" --data "$work/data" --page-origin "$bad" "$@" 2>"$work/bad.log" || status=$?
  [ "$status" = 2 ] && grep -q -- '--page-origin' "$work/bad.log" || fail "--page-origin $bad: status $status"
done
port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
url="http://127.0.0.1:$port"
DW_BOARD_CLOCK=2026-05-17T12:00:00Z "$board_exe" --port "$port" --data "$work/data" --res "$res" \
  --max-body 65536 --per-address 12 --per-player 100 \
  --page-origin https://games.example.org,http://localhost:8000 --page-origin http://127.0.0.1:9000 \
  "$@" >"$work/server.log" 2>&1 &
server=$!
for _ in $(seq 100); do
  curl -sf "$url/healthz" >/dev/null 2>&1 && break
  kill -0 "$server" 2>/dev/null || fail "the board did not start"
  sleep 0.1
done

json() { python3 -c 'import json,sys; d=json.load(sys.stdin); print(eval(sys.argv[1], {}, {"d": d}))' "$1"; }
# post FILE PLAYER SUBMISSION POINTS: prints the status, then the body.
post() {
  curl -s -o "$work/body" -w '%{http_code}\n' -X POST -H 'Content-Type: application/octet-stream' \
    --data-binary "@$1" "$url/api/runs?name=Rain%20Maker&player=$2&submission=$3&points=$4"
  cat "$work/body"
}
settled() {
  local status
  for _ in $(seq 200); do
    status="$(curl -s "$url/api/runs/$1" | json 'd["status"]')"
    [ "$status" != pending ] && { curl -s "$url/api/runs/$1"; return; }
    sleep 0.05
  done
  fail "run $1 is still pending"
}
board_is() {
  local got
  got="$(curl -s "$url/api/boards/2026-05-17" | json '[(e["place"], e["run"], e["points"]) for e in d["entries"]]')"
  [ "$got" = "$1" ] || fail "after $2: the board is $got, not $1"
}

daily="$(curl -s "$url/api/daily")"
[ "$(json 'd["date"]' <<<"$daily")" = 2026-05-17 ] || fail "daily: $daily"
key="$(json 'd["key"]' <<<"$daily")"
"$make_run" --res "$res" --date 2026-05-17 --key "$key" --every 100000 --out "$work/run.dwr" >"$work/made"
points="$(sed -n 's/^points: //p' "$work/made")"
[ "$points" -gt 0 ] || fail "the made run has no points: $(cat "$work/made")"

# Preflights: the listed origins get their own back, another gets nothing.
preflight() {
  curl -s -D - -o /dev/null -X OPTIONS -H "Origin: $1" -H 'Access-Control-Request-Method: POST' "$url/api/runs" |
    tr -d '\r' | sed -n -e '1p' -e 's/^Access-Control-Allow-Origin: //Ip'
}
for origin in https://games.example.org http://localhost:8000 http://127.0.0.1:9000; do
  [ "$(preflight "$origin" | tr '\n' ' ')" = "HTTP/1.1 204 No Content $origin " ] || fail "preflight from $origin"
done
[ "$(preflight https://elsewhere.example)" = "HTTP/1.1 204 No Content" ] || fail "preflight from elsewhere"

# The run: verified and on the board, its recording served back.
reply="$(post "$work/run.dwr" player-one submission-1 "$points")"
[ "$(head -1 <<<"$reply")" = 202 ] || fail "the run: $reply"
id="$(tail -1 <<<"$reply" | json 'd["id"]')"
run="$(settled "$id")"
[ "$(json 'd["status"], d["points"]' <<<"$run")" = "('verified', $points)" ] || fail "the run: $run"
board_is "[(1, $id, $points)]" "the run"
curl -s "$url/api/runs/$id/recording" | cmp -s - "$work/run.dwr" || fail "the recording served is not the run"
# Sent again with the same submission id it is the same run.
[ "$(post "$work/run.dwr" player-one submission-1 "$points" | tail -1)" = "{\"id\":$id}" ] || fail "a retry"

# The same run from another player: refused as a copy, pointing to the first.
reply="$(post "$work/run.dwr" player-two submission-2 "$points")"
copy="$(settled "$(tail -1 <<<"$reply" | json 'd["id"]')")"
[ "$(json 'd["status"], d["copyOf"]' <<<"$copy")" = "('refused', $id)" ] || fail "the copy: $copy"
board_is "[(1, $id, $points)]" "the copy"

# A claimed score one higher.
reply="$(post "$work/run.dwr" player-three submission-3 "$((points + 1))")"
claimed="$(settled "$(tail -1 <<<"$reply" | json 'd["id"]')")"
[ "$(json 'd["status"], d["reason"]' <<<"$claimed")" = \
  "('refused', 'claimed $((points + 1)) points; the replay makes $points')" ] || fail "the claim: $claimed"
board_is "[(1, $id, $points)]" "the claimed score"

# Truncated: refused by the replay with its reason.
head -c "$(($(stat -c %s "$work/run.dwr") / 2))" "$work/run.dwr" >"$work/cut.dwr"
reply="$(post "$work/cut.dwr" player-four submission-4 "$points")"
cut="$(settled "$(tail -1 <<<"$reply" | json 'd["id"]')")"
[ "$(json 'd["status"]' <<<"$cut")" = refused ] || fail "the truncated run: $cut"
[ -n "$(json 'd["reason"]' <<<"$cut")" ] || fail "the truncated run has no reason: $cut"
board_is "[(1, $id, $points)]" "the truncated run"
curl -s -o /dev/null -w '%{http_code}' "$url/api/runs/$(json 'd["id"]' <<<"$cut")/recording" | grep -qx 404 ||
  fail "a refused run's recording is served"

# Foreign: a run on the day's public key, and a file that is no recording.
"$make_run" --res "$res" --date 2026-05-17 --every 100000 --out "$work/public.dwr" >/dev/null
reply="$(post "$work/public.dwr" player-five submission-5 "$points")"
public="$(settled "$(tail -1 <<<"$reply" | json 'd["id"]')")"
[ "$(json 'd["status"], d["reason"]' <<<"$public")" = \
  "('refused', \"not played on this board's key of 2026-05-17\")" ] || fail "the public key's run: $public"
printf 'not a recording at all' >"$work/foreign"
reply="$(post "$work/foreign" player-five submission-6 1)"
[ "$(head -1 <<<"$reply")" = 400 ] && [ "$(tail -1 <<<"$reply" | json 'd["error"]')" = "not a recording" ] ||
  fail "the foreign file: $reply"
board_is "[(1, $id, $points)]" "the foreign recordings"

# Oversized: refused before a byte is kept.
{ cat "$work/run.dwr"; head -c 70000 /dev/zero; } >"$work/big.dwr"
reply="$(post "$work/big.dwr" player-six submission-7 "$points")"
[ "$(head -1 <<<"$reply")" = 413 ] && tail -1 <<<"$reply" | json 'd["error"]' >/dev/null ||
  fail "the oversized recording: $reply"
board_is "[(1, $id, $points)]" "the oversized recording"

# A flood from one address: over the limit, 429 with Retry-After.
codes=""
for i in $(seq 12); do
  codes+="$(post "$work/foreign" player-flood "flood-$i" 1 | sed -n 1p) "
done
grep -q 429 <<<"$codes" || fail "no 429 in the flood: $codes"
[ "$(curl -s -D - -o /dev/null -X POST --data-binary @"$work/run.dwr" \
  "$url/api/runs?name=X&player=player-flood&submission=flood-last&points=1" |
  tr -d '\r' | sed -n 's/^Retry-After: //Ip')" = 60 ] || fail "no Retry-After over the limit"
board_is "[(1, $id, $points)]" "the flood"
curl -sf "$url/healthz" >/dev/null || fail "the board is down after the flood"
echo "e2e_board: all checks passed ($(sed -n 's/.*(\(.*\))$/\1/p' "$work/server.log" | head -1))"
