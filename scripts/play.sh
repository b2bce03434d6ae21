#!/usr/bin/env bash
# Installs what is needed, builds the game and the local game server, starts
# the server on a free loopback port (its database in the game's data folder),
# points the game's server configuration at it and runs the game's main job.
# The server is stopped when the game ends, fails or is interrupted.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$(nproc)" --target blockdrift game_server
# Unless another way to run is asked for: with a screen (DISPLAY or
# WAYLAND_DISPLAY) the game opens its window and a person plays; without one
# the autopilot plays the game's journey in the terminal. --headless keeps
# the window shut.
headless=0
args=()
for a in "$@"; do
  if [ "$a" = "--headless" ]; then headless=1; else args+=("$a"); fi
done
set -- ${args[@]+"${args[@]}"}
mode_given=0
for a in "$@"; do
  case "$a" in
    --autoplay | --window | --frames* | --realtime | --race* | --dump-track* | --help | -h) mode_given=1 ;;
  esac
done
if [ "$mode_given" -eq 0 ]; then
  if [ "$headless" -eq 0 ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
    set -- --window "$@"
  else
    set -- --autoplay "$@"
  fi
fi

# The game's data folder, as the game itself picks it.
data_dir="${XDG_DATA_HOME:-${HOME:-/tmp}/.local/share}/blockdrift"
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  case "${args[$i]}" in
    --data=*) data_dir="${args[$i]#--data=}" ;;
    --data) if ((i + 1 < ${#args[@]})); then data_dir="${args[$((i + 1))]}"; fi ;;
  esac
done
mkdir -p "$data_dir"

server_pid=""
stop_server() {
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  server_pid=""
}
trap stop_server EXIT
trap 'stop_server; exit 130' INT
trap 'stop_server; exit 143' TERM

# A fresh client key per run, handed over in the environment (not on a
# command line where other users could read it); the server writes it into
# the configuration file it makes for the game.
GAME_SERVER_CLIENT_KEY="client-$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')"
# The server's social-login stand-in signs its tokens with this.
GAME_SERVER_SOCIAL_SECRET="$(od -An -N24 -tx1 /dev/urandom | tr -d ' \n')"
export GAME_SERVER_CLIENT_KEY GAME_SERVER_SOCIAL_SECRET
config="$data_dir/server_config.json"
server_log="$data_dir/game_server.log"
rm -f "$config"
./build/tools/game_server/game_server --listen 127.0.0.1:0 --db "$data_dir/game_server.db" \
  --write-client-config "$config" >"$server_log" 2>&1 &
server_pid=$!
unset GAME_SERVER_CLIENT_KEY GAME_SERVER_SOCIAL_SECRET
for _ in $(seq 1 200); do
  if grep -q "^listening on " "$server_log" 2>/dev/null; then break; fi
  if ! kill -0 "$server_pid" 2>/dev/null; then
    echo "play.sh: the game server did not start:" >&2
    cat "$server_log" >&2
    exit 1
  fi
  sleep 0.05
done
if ! grep -q "^listening on " "$server_log"; then
  echo "play.sh: the game server did not report its port in time" >&2
  exit 1
fi
listening="$(grep -m1 '^listening on ' "$server_log")"
echo "play.sh: game server ${listening} (log: $server_log)" >&2
address="${listening#listening on ws://}"

# The journey goes to the terminal; the game's own log to a file beside it.
game_log=/dev/stderr
for a in "$@"; do
  if [ "$a" = "--autoplay" ] || [ "$a" = "--window" ]; then
    game_log="$data_dir/blockdrift.log"
    echo "play.sh: the game's log: $game_log" >&2
    break
  fi
done
rc=0
BLOCKDRIFT_SERVER_CONFIG="$config" \
  BLOCKDRIFT_SOCIAL_ENDPOINT="${BLOCKDRIFT_SOCIAL_ENDPOINT:-http://${address}/social}" \
  ./build/src/app/blockdrift "$@" 2>"$game_log" || rc=$?
# A game that could not start (no display, say) says why in its last line.
if [ "$rc" -ne 0 ] && [ "$game_log" != /dev/stderr ]; then tail -n 1 "$game_log" >&2; fi
exit "$rc"
