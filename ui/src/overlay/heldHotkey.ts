// Which hotkey holds the overlay up: the core says "hotkey-held" (null for the main hotkey, else the page's id)
// just before a press shows it. An overlay no hotkey showed (the tray's click, a start before the onboarding
// was finished, a hotkey that could not be registered) has no release to close it: Escape and a click outside
// the cells close it instead.
//
// The hint names the last hold while the window is hidden and is only given up at a show no press announced:
// the frame kept while hidden is what a show puts up, and one that named no hotkey needed a second paint
// after every ordinary show (at 3840 × 2160 it waited behind the whole first frame, 25–30 ms). Before the
// first show, with no hold heard yet, the hidden page names the main hotkey: the frame drawn ahead of the
// first show is then the one a held first show puts up, where naming none cost a second whole paint of the
// window after it (45–50 ms at 3840 × 2160).
import { useEffect, useState } from "react";
import { listen } from "../shared/bridge";
import type { AppConfig } from "../shared/model";
import { isWindowShown, useHiddenBeforeFirstShow, useWindowShows, windowShows } from "./windowShown";

export interface HeldHotkey {
  /** The text of the hotkey that showed the overlay, or null when none did. */
  text: string | null;
}

export function useHeldHotkey(config: AppConfig | null): HeldHotkey {
  // The show a press announced: the one the window is in, or the coming one while it is hidden.
  const [held, setHeld] = useState<{ page: string | null; show: number } | null>(null);
  const shows = useWindowShows();
  // Not the shown state itself: every hide would render the whole page again.
  const beforeFirstShow = useHiddenBeforeFirstShow();
  useEffect(
    () =>
      listen<string | null>("hotkey-held", (payload) => {
        const page = payload ?? null;
        const show = windowShows() + (isWindowShown() ? 0 : 1);
        setHeld((was) => (was?.page === page && was.show === show ? was : { page, show }));
      }),
    [],
  );
  if (!config) return { text: null };
  if (!held) return { text: beforeFirstShow ? config.hotkey : null };
  // Worked out in the render that shows the window, so no key at the show meets the last show's hold.
  if (held.show < shows) return { text: null };
  const text = held.page === null ? config.hotkey : (config.page_hotkeys?.[held.page] ?? config.hotkey);
  return { text };
}

const outsideCells = ".kestrova-overlay, .page-stack, .page-grid, .grid-empty-cell, .empty-state, .empty-state p";

/** Whether a click landed outside any cell, header control or dialog. */
export function isOutsideCells(target: EventTarget | null): boolean {
  return target instanceof Element && target.matches(outsideCells);
}
