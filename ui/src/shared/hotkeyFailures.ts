// The global shortcuts the core could not register at its last registration, and why: asked once, then
// followed through "hotkey-failures", which every registration sends.
import { useEffect, useState } from "react";
import { listen } from "./bridge";
import { getHotkeyFailures } from "./commands";

export interface HotkeyFailures {
  /** Why the main hotkey is not registered, or null. */
  main: string | null;
  /** Page id: why that page's hotkey is not registered. */
  pages: Record<string, string>;
}

export const noHotkeyFailures: HotkeyFailures = { main: null, pages: {} };

/**
 * `atShows`: asked at each show (the window's focus) rather than at the start, for the overlay, whose first call
 * lets the core's waiting events go out and so must come from the page's own start-up.
 */
export function useHotkeyFailures(atShows = false): HotkeyFailures {
  const [failures, setFailures] = useState<HotkeyFailures>(noHotkeyFailures);
  useEffect(() => {
    let current = true;
    let heard = false;
    const stop = listen<HotkeyFailures>("hotkey-failures", (given) => {
      heard = true;
      setFailures(given);
    });
    const ask = () => {
      if (heard) return;
      getHotkeyFailures()
        .then((given) => current && !heard && setFailures(given))
        .catch(() => null);
    };
    if (atShows) window.addEventListener("focus", ask);
    else ask();
    return () => {
      current = false;
      window.removeEventListener("focus", ask);
      stop();
    };
  }, [atShows]);
  return failures;
}

/** The lines that say which shortcuts do not work; empty when all do. */
export function failureLines(failures: HotkeyFailures, hotkey: string, pageName: (id: string) => string | null): string[] {
  const lines: string[] = [];
  if (failures.main) lines.push(`The hotkey ${hotkey} does not work: ${failures.main}`);
  for (const [id, reason] of Object.entries(failures.pages)) {
    const name = pageName(id);
    if (name !== null) lines.push(`The page hotkey of “${name}” does not work: ${reason}`);
  }
  return lines;
}
