// Whether the user sees the overlay's window. The shell keeps the window mapped while it is hidden, so that
// its page stays drawn, and says so with "window-shown"; meanwhile nothing in the page may tick or move.
import { useSyncExternalStore } from "react";
import { hear } from "../shared/bridge";

const hiddenAttribute = "data-window-hidden";

// Heard from the page's start rather than from its first reader: the overlay draws its grid (and its seconds
// tick) only once the configuration has come, and a show and hide before that would leave it ticking, hidden.
// Heard without a subscription at the core, which would count as the page's first call and let the events
// that waited for it (a "request-hide" among them) go out before the page listens to them.
let shown = true;
// Counts the window's shows (the page's start counts as the first), so a reader can tell which show it is in.
let shows = 0;
const readers = new Set<() => void>();
hear<boolean>("window-shown", (payload) => {
  const was = shown;
  shown = payload !== false;
  if (shown && !was) shows += 1;
  // The styles pause every animation under it.
  document.documentElement.toggleAttribute(hiddenAttribute, !shown);
  for (const changed of readers) changed();
});

function subscribe(changed: () => void): () => void {
  readers.add(changed);
  return () => readers.delete(changed);
}

/** Whether the user sees the window now; read at a key, which a hidden window must never act on. */
export function isWindowShown(): boolean {
  return shown;
}

export function useWindowShown(): boolean {
  return useSyncExternalStore(subscribe, () => shown);
}

/** The number of the show the window is in, or was in last while hidden. */
export function windowShows(): number {
  return shows;
}

export function useWindowShows(): number {
  return useSyncExternalStore(subscribe, () => shows);
}

/** Whether the window is hidden and has not been shown yet (drawn ahead of its first show); changes twice. */
export function useHiddenBeforeFirstShow(): boolean {
  return useSyncExternalStore(subscribe, () => shows === 0 && !shown);
}
