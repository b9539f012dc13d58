// Which hotkey holds the overlay up: the core says "hotkey-held" (null for the main hotkey, else the page's id)
// as a press shows it, and the hold is over once the window hides. An overlay no hotkey showed (the tray's
// click, a start before the onboarding was finished, a hotkey that could not be registered) has no release to
// close it: Escape and a click outside the cells close it instead.
import { useEffect, useState } from "react";
import { listen } from "../shared/bridge";
import type { AppConfig } from "../shared/model";
import { useWindowShown } from "./windowShown";

export interface HeldHotkey {
  /** The text of the hotkey that showed the overlay, or null when none did. */
  text: string | null;
}

export function useHeldHotkey(config: AppConfig | null): HeldHotkey {
  const [held, setHeld] = useState<{ page: string | null } | null>(null);
  const shown = useWindowShown();
  useEffect(() => listen<string | null>("hotkey-held", (page) => setHeld({ page: page ?? null })), []);
  useEffect(() => {
    if (!shown) setHeld(null);
  }, [shown]);
  if (!held || !config) return { text: null };
  const text = held.page === null ? config.hotkey : (config.page_hotkeys?.[held.page] ?? config.hotkey);
  return { text };
}

const outsideCells = ".kestrova-overlay, .page-stack, .page-grid, .grid-empty-cell, .empty-state, .empty-state p";

/** Whether a click landed outside any cell, header control or dialog. */
export function isOutsideCells(target: EventTarget | null): boolean {
  return target instanceof Element && target.matches(outsideCells);
}
