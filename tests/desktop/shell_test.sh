#!/usr/bin/env bash
# The program under a temporary HOME: its first configuration, its three hidden windows, the second start
# that hands over and ends, and (with the test pages) the bridge as the pages reach it.
#   shell_test.sh <kestrova> <kestrova with the test pages>
set -euo pipefail
program=$1
test_program=$2

tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; [ -f "$log" ] && sed 's/^/  program: /' "$log" >&2; exit 1; }

# Waits until the condition (a shell command) holds; fails after the deadline.
wait_for() {
  local what=$1 condition=$2 deadline=$((SECONDS + ${3:-20}))
  until eval "$condition"; do
    [ $SECONDS -lt $deadline ] || fail "timed out waiting for $what"
    sleep 0.1
  done
}

# A fresh user: own HOME, configuration, data and a private runtime folder.
fresh_user() {
  export HOME="$tmp/$1"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
  export XDG_RUNTIME_DIR="$HOME/run"
  mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
  config="$XDG_CONFIG_HOME/kestrova/config.json"
  log="$HOME/program.log"
}

# The X window of our program with exactly this title.
window_id() { xwininfo -root -tree | grep -E "^ +0x[0-9a-f]+ \"$1\": \(\"kestrova\"" | awk '{print $1}'; }
window_count() { window_id "$1" | grep -c . || true; }

# --- the program itself ---
fresh_user first
cd "$HOME"
"$program" >"$log" 2>&1 &
pids+=($!)
first=$!

wait_for "config.json" '[ -s "$config" ]'
grep -q '"hotkey"' "$config" || fail "config.json holds no configuration"
for title in "Kestrova" "Kestrova Settings" "Welcome to Kestrova"; do
  wait_for "window \"$title\"" '[ "$(window_count "$title")" = 1 ]'
done
# A first start: the onboarding window is shown, the other two stay hidden.
wait_for "the onboarding window shown" 'xwininfo -id "$(window_id "Welcome to Kestrova")" | grep -q "IsViewable"'
for title in "Kestrova" "Kestrova Settings"; do
  xwininfo -id "$(window_id "$title")" | grep -q "Map State: IsUnMapped" || fail "window \"$title\" is shown"
done

# A second start hands over its command line and ends with 0; the first runs on, with no new window.
set +e
"$program" "kestrova://import/abc|def" >>"$log" 2>&1
second=$?
set -e
[ "$second" = 0 ] || fail "second start ended with $second"
kill -0 "$first" 2>/dev/null || fail "the first instance ended"
[ "$(window_count "Kestrova Settings")" = 1 ] || fail "the second start created windows"
# The hand-off file it wrote is taken by the running program's poller (deep_link_test.py follows the link).
wait_for "the hand-off file taken" '[ ! -e "$XDG_RUNTIME_DIR/kestrova-deeplink.txt" ]'
kill "$first"
wait "$first" 2>/dev/null || true

# --- without a session bus: the lock file and socket in the private runtime folder ---
fresh_user nobus
cd "$HOME"
DBUS_SESSION_BUS_ADDRESS="unix:path=$HOME/no-bus" "$program" >"$log" 2>&1 &
pids+=($!)
first=$!
wait_for "the windows without a bus" '[ "$(window_count "Kestrova Settings")" = 1 ]'
set +e
DBUS_SESSION_BUS_ADDRESS="unix:path=$HOME/no-bus" "$program" >>"$log" 2>&1
second=$?
set -e
[ "$second" = 0 ] || fail "second start without a bus ended with $second"
kill -0 "$first" 2>/dev/null || fail "the first instance without a bus ended"
[ "$(window_count "Kestrova Settings")" = 1 ] || fail "the second start without a bus created windows"
kill "$first"
wait "$first" 2>/dev/null || true

# --- the bridge, driven by the test pages ---
fresh_user bridge
cd "$HOME"
# With the debug output, every call that reaches the core names itself.
G_MESSAGES_DEBUG=kestrova "$test_program" >"$log" 2>&1 &
pids+=($!)

wait_for "the test page's report" 'grep -q "\"done\"" "$config" 2>/dev/null'
for mark in get_config not-found acl scope decode app-name lone-surrogate save-null event frames-tried; do
  grep -q "\"$mark\"" "$config" || fail "the test page did not report $mark"
done
grep -q '"theme": "desktop-test"' "$config" || fail "save_config_cmd did not write the configuration"

# Only our own documents call: the page's probe arrives, none from its frames, no inline script runs.
grep -q "call from main: frame_probe_top" "$log" || fail "the page's own probe was not heard"
! grep -q "call from main: frame_probe$" "$log" || fail "a frame of another document reached the bridge"
[ "$(grep -c "refused navigation to about:srcdoc" "$log")" = 2 ] || fail "the srcdoc frames were not refused"
! grep -q "call from onboarding: inline_probe" "$log" || fail "an inline script ran despite the Content-Security-Policy"

# The settings test page tries to leave our pages; the shell refuses.
wait_for "the refused navigation" 'grep -q "refused navigation to http://127.0.0.1:18086/foreign.html" "$log"'
echo "desktop shell: ok"
