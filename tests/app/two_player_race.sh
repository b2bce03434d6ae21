#!/usr/bin/env bash
# Two game processes on one machine race each other through the local game
# server's realtime room hub: each registers in a data folder of its own,
# plays the tutorial, searches from the menu on the track of its level, and
# the server puts both into one room (bots in the free places). Both must
# report the same places.
# usage: two_player_race.sh GAME_SERVER BLOCKDRIFT PACKAGE_DIR TABLES_DIR
set -euo pipefail
server_bin=$1
game_bin=$2
package=$3
tables=$4

work=$(mktemp -d "${TMPDIR:-/tmp}/blockdrift-two-racers.XXXXXX")
server_pid=""
game_pids=()
cleanup() {
  for pid in "${game_pids[@]}" "$server_pid"; do
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -TERM "$pid" 2>/dev/null || true; fi
  done
  for pid in "${game_pids[@]}" "$server_pid"; do
    if [ -n "$pid" ]; then wait "$pid" 2>/dev/null || true; fi
  done
  rm -rf "$work"
}
trap cleanup EXIT
show() {
  for f in "$@"; do
    echo "---- $(basename "$f")"
    tail -n 60 "$f" 2>/dev/null || true
  done
}

# The room forms as soon as both players search, however far apart they
# come; no bot fill runs out the wait meanwhile.
mkfifo "$work/server.out"
GAME_SERVER_CLIENT_KEY="two-racers-$$-$RANDOM" "$server_bin" --listen 127.0.0.1:0 --db "$work/server.db" \
  --tables "$tables" --write-client-config "$work/config.json" --match-players 2 --match-wait 600 \
  >"$work/server.out" 2>"$work/server.log" &
server_pid=$!
# The server names its port once it listens, its configuration file written.
exec 3<"$work/server.out"
if ! read -r -t 60 listening <&3 || [[ "$listening" != "listening on "* ]]; then
  echo "two_player_race: the game server did not start"
  show "$work/server.log"
  exit 1
fi
echo "two_player_race: game server $listening"

for who in first second; do
  mkdir -p "$work/$who"
  BLOCKDRIFT_SERVER_CONFIG="$work/config.json" timeout 240 "$game_bin" --race online --data "$work/$who" --package "$package" \
    >"$work/$who.out" 2>"$work/$who.log" &
  game_pids+=($!)
done
failed=0
for i in 0 1; do
  if ! wait "${game_pids[$i]}"; then failed=1; fi
  game_pids[$i]=""
done
if [ "$failed" -ne 0 ]; then
  echo "two_player_race: a game did not finish its race"
  show "$work/first.out" "$work/second.out" "$work/first.log" "$work/second.log" "$work/server.log"
  exit 1
fi

first_places=$(grep -m1 '^places: ' "$work/first.out" || true)
second_places=$(grep -m1 '^places: ' "$work/second.out" || true)
echo "first:  $(grep -m1 '^players: ' "$work/first.out" || true); $first_places"
echo "second: $(grep -m1 '^players: ' "$work/second.out" || true); $second_places"
for who in first second; do
  if ! grep -qx 'players: 2' "$work/$who.out"; then
    echo "two_player_race: the $who game did not race the other one"
    show "$work/first.out" "$work/second.out" "$work/server.log"
    exit 1
  fi
done
if [ -z "$first_places" ] || [ "$first_places" != "$second_places" ]; then
  echo "two_player_race: the games disagree on the places"
  show "$work/first.out" "$work/second.out"
  exit 1
fi
# Both players are placed, each once, with every bot of the line-up.
if [ "$(grep -o 'player [0-9]*' <<<"$first_places" | sort -u | wc -l)" -ne 2 ]; then
  echo "two_player_race: the places do not hold both players"
  show "$work/first.out" "$work/second.out"
  exit 1
fi
echo "two_player_race: both games report $first_places"
