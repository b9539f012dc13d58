// The overlay's once-a-second tick as live cells read it: the page's timer advances it, and only the live
// cells' value and age lines redraw for it, not the frames of their cells.
import { useSyncExternalStore } from "react";

let tick = 0;
const listeners = new Set<() => void>();

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Called by the page's seconds timer. */
export function advanceLiveTick(): void {
  tick += 1;
  for (const listener of listeners) listener();
}

/** Redraws the caller at every tick. */
export function useLiveTick(): number {
  return useSyncExternalStore(subscribe, () => tick);
}
