// Typing into a closed key list: what has been typed within a second names an entry, an entry written exactly
// so before any that merely starts so. The engine's own type-ahead takes the next entry that starts with the
// letter, so on a list of keys "s" could pick "Space" rather than "S".
import { useRef, type KeyboardEvent as ReactKeyboardEvent } from "react";

const typingPauseMs = 1000;

/** The entry the typed text names: one written exactly so (any case), else the first that starts so. */
export function typeAheadPick(entries: readonly string[], typed: string): string | null {
  const t = typed.toLowerCase();
  return entries.find((e) => e.toLowerCase() === t) ?? entries.find((e) => e.toLowerCase().startsWith(t)) ?? null;
}

/** A key-down handler for a list of `entries` that picks by the typed text and hands the entry on. */
export function useKeyListTypeAhead(entries: readonly string[], pick: (entry: string) => void) {
  const typing = useRef({ typed: "", at: -Infinity });
  return (e: ReactKeyboardEvent<HTMLSelectElement>) => {
    // Space opens the list; a key with a modifier is the window's.
    if (e.key.length !== 1 || e.key === " " || e.ctrlKey || e.altKey || e.metaKey) return;
    const now = Date.now();
    const t = typing.current;
    t.typed = now - t.at > typingPauseMs ? e.key : t.typed + e.key;
    t.at = now;
    e.preventDefault();
    const entry = typeAheadPick(entries, t.typed);
    if (entry !== null) pick(entry);
  };
}
