#!/usr/bin/env bash
# The game's own frame loop (no --frames: it runs until the game quits) ends
# on SIGINT and on SIGTERM, reports its frames and exits cleanly. The signal
# goes once the game has said it is starting, so its handlers are in place.
# usage: signal_ends_game.sh BLOCKDRIFT PACKAGE_DIR
set -euo pipefail
game_bin=$1
package=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/blockdrift-signal.XXXXXX")
game_pid=""
cleanup() {
  if [ -n "$game_pid" ] && kill -0 "$game_pid" 2>/dev/null; then kill -KILL "$game_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# No server answers: the game keeps trying, so only a signal ends it.
cat >"$work/config.json" <<'JSON'
{
  "test": {"client_key": "signal-test", "auth_websocket": "ws://127.0.0.1:1/",
           "tables_path": ["http://127.0.0.1:1/"], "server_urls": ["ws://127.0.0.1:1/"]},
  "live": {"client_key": "signal-test", "auth_websocket": "ws://127.0.0.1:1/",
           "tables_path": ["http://127.0.0.1:1/"], "server_urls": ["ws://127.0.0.1:1/"]}
}
JSON

for sig in INT TERM; do
  mkdir -p "$work/$sig"
  mkfifo "$work/$sig/log"
  BLOCKDRIFT_SERVER_CONFIG="$work/config.json" timeout -s KILL 120 "$game_bin" --data "$work/$sig" \
    --package "$package" >"$work/$sig/out" 2>"$work/$sig/log" &
  game_pid=$!
  exec 3<"$work/$sig/log"
  started=0
  while read -r -t 60 line <&3; do
    echo "$line" >>"$work/$sig/err"
    if [[ "$line" == *"blockdrift "*" starting ("* ]]; then started=1; break; fi
  done
  if [ "$started" -ne 1 ]; then
    echo "signal_ends_game: the game did not start"
    tail -n 40 "$work/$sig/err" 2>/dev/null || true
    exit 1
  fi
  # Keep draining its log, so a full pipe never holds the game up.
  cat <&3 >>"$work/$sig/err" &
  drain=$!
  kill -"$sig" "$game_pid"
  rc=0
  wait "$game_pid" || rc=$?
  game_pid=""
  wait "$drain" || true
  exec 3<&-
  if [ "$rc" -ne 0 ]; then
    echo "signal_ends_game: SIG$sig: the game exited with $rc (137: it had to be killed)"
    tail -n 40 "$work/$sig/err"
    exit 1
  fi
  if ! grep -q "blockdrift stopped after [0-9]* frames" "$work/$sig/err"; then
    echo "signal_ends_game: SIG$sig: the game did not stop through its own end"
    tail -n 40 "$work/$sig/err"
    exit 1
  fi
  echo "signal_ends_game: SIG$sig: $(grep -o 'blockdrift stopped after [0-9]* frames' "$work/$sig/err")"
done
