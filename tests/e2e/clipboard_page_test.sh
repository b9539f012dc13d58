#!/usr/bin/env bash
# The clipboard page end to end, in the real program under the desktop session: three texts copied with
# xclip, then the hotkey held, the second cell's hint letter typed and the hotkey released. The second text
# is back on the clipboard, and the history did not take it in again: the fourth cell after one more copy
# still holds the first text.
#   clipboard_page_test.sh <kestrova> <kestrova_clipboard_owner>
set -euo pipefail
program=$1
owner=$2

tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT
log="$tmp/program.log"
fail() { echo "FAIL: $*" >&2; sed 's/^/  program: /' "$log" >&2; exit 1; }

# Waits until the condition (a shell command) holds; fails after the deadline.
wait_for() {
  local what=$1 condition=$2 deadline=$((SECONDS + ${3:-30}))
  until eval "$condition"; do
    [ $SECONDS -lt $deadline ] || fail "timed out waiting for $what"
    sleep 0.05
  done
}

export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_DATA_HOME="$tmp/home/.local/share"
export XDG_CACHE_HOME="$tmp/home/.cache" XDG_RUNTIME_DIR="$tmp/home/run"
mkdir -p "$XDG_CONFIG_HOME/kestrova" && mkdir -m 700 "$XDG_RUNTIME_DIR"
cat >"$XDG_CONFIG_HOME/kestrova/config.json" <<'JSON'
{
  "hotkey": "Ctrl+Space",
  "pages": [
    { "id": "page-1", "name": "Clipboard", "emoji": "📋", "cell_budget": 12, "snippets": [], "kind": "clipboard",
      "clipboard_config": { "buffer_size": 12, "include_text": true, "include_images": true } }
  ],
  "theme": "kestrova",
  "page_hotkeys": { "page-1": "Ctrl+Shift+1" },
  "overlay_shortcuts": { "pin_toggle": "P", "page_picker": "Tab", "screenshot": "S", "open_settings": "O", "search": "/" },
  "onboarding_completed": true,
  "install_id": "00000000-0000-4000-8000-000000000000",
  "install_date": "2025-01-01"
}
JSON

overlay_id() { xwininfo -root -tree | grep -E '^ +0x[0-9a-f]+ "Kestrova": \("kestrova"' | awk '{print $1}' | head -1; }
# Shown for the user: mapped, and without the empty shape it keeps while hidden.
overlay_shown() {
  local id; id=$(overlay_id)
  [ -n "$id" ] && xwininfo -id "$id" | grep -q IsViewable && ! xwininfo -shape -id "$id" | grep -q "shape extents:  0x0"
}
clipboard_is() { [ "$(xclip -selection clipboard -o 2>/dev/null)" = "$1" ]; }

# The overlay page holds the history with every copy taken so far: the core has announced as many captures
# ("clipboard-changed") and the page has asked for the history since the last of them. A hint letter typed
# before that would pick from the grid as it was.
captured=0
page_has_history() {
  [ "$(grep -c 'event clipboard-changed' "$log" || true)" -ge "$captured" ] &&
    awk '/event clipboard-changed/ { e = NR } /call from main: get_clipboard_history/ { c = NR }
         END { exit !(c > e) }' "$log"
}
took_copy() {
  captured=$((captured + 1))
  wait_for "the overlay page to have $1 in its history" page_has_history
}

# Another program copies and keeps the text on offer until the next copy; it reports each text it served,
# so its first one means the program has read the copy.
copies=0
copy() {
  copies=$((copies + 1))
  local out="$tmp/copy-$copies"
  "$owner" "$1" >"$out" 2>&1 &
  pids+=($!)
  wait_for "the program to read \"$1\"" "[ -f '$out' ] && grep -q '^served' '$out'"
  took_copy "\"$1\""
}

overlay_focused() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$(($(overlay_id)))" ]; }

# Hold the hotkey, type the hint letter once the overlay has the keyboard, release it.
use_hint() {
  xdotool keydown ctrl+space
  wait_for "the overlay" overlay_shown
  wait_for "the overlay to have the focus" overlay_focused
  xdotool key "$1"
  xdotool keyup space ctrl
  wait_for "the overlay to hide" '! overlay_shown'
}

# The shell reports on GLib's debug channel when the pages have loaded; only then can the overlay answer.
G_MESSAGES_DEBUG=kestrova "$program" >"$log" 2>&1 &
pids+=($!)
wait_for "the pages to load" 'grep -q "all pages loaded" "$log"' 60
wait_for "the overlay window" '[ -n "$(overlay_id)" ]'

copy "first"
copy "second"
copy "third"

# The cells are third, second, first: the second cell's hint is D (the hints run A, D, F, ...).
use_hint d
wait_for "the second text on the clipboard" 'clipboard_is second'

# One more copy: third moves to the second cell and first to the fourth, unless the restore was taken in.
copy "fourth"
use_hint g
wait_for "the first text on the clipboard" 'clipboard_is first'

# A copy of 10 MB: the pages get its beginning only, so the overlay stays quick to show and take its hint
# letter, no page stalls (the engine would report one that leaves an input unanswered for seconds), and the
# restore puts back what the history keeps of it: its first MiB and the mark that says it was cut.
head -c 10000000 /dev/zero | tr '\0' 'k' >"$tmp/big"
xclip -selection clipboard -i "$tmp/big"
took_copy "the big copy"
copy "small after big"
use_hint d  # the big text, now in the second cell
# (The mark names the size the owner announced, which xclip gives only as a lower bound: its form is checked.)
head -c 1048576 "$tmp/big" >"$tmp/kept"
printf '\n[… cut: the history keeps the first 1 MiB of a copy of ' >>"$tmp/kept"
kept_size=$(stat -c %s "$tmp/kept")
wait_for "the big text's first MiB back on the clipboard" \
  'xclip -selection clipboard -o 2>/dev/null | head -c "$kept_size" | cmp -s - "$tmp/kept"'
! grep -q "unresponsive" "$log" || fail "a page stalled over the big copy"
echo "e2e clipboard page: ok"
