// The overlay's keyboard: one table of entries, tried in order; the first that applies ends the handling.
// Modifier keys are never looked at, so every key also works while the held hotkey's modifiers are down.
// Letters are matched by the letter typed (see typedLetter); the other keys by the physical key (`code`), so
// the number pad's Enter and arrows (with Num Lock off they type "Enter" and "ArrowUp" too) do nothing here;
// the search shortcut follows the typed character.
import type { OverlayShortcuts } from "../shared/model";
import { typedLetter } from "../shared/typedLetter";
import { matchesSearchKey, matchesShortcut } from "./shortcuts";

export interface OverlayKeyState {
  hasConfig: boolean;
  pageCount: number;
  dialogOpen: boolean;
  searchOpen: boolean;
  pickerOpen: boolean;
  hintBuffer: string;
  shortcuts: OverlayShortcuts;
  letters: ReadonlySet<string>;
  /** No held hotkey showed the overlay: Escape closes it. */
  closesOnEscape?: boolean;
}

export interface OverlayKeyActions {
  cancelDialog(): void;
  closeSearch(): void;
  togglePin(): void;
  togglePicker(): void;
  chooseHighlighted(): void;
  screenshot(): void;
  openSettings(): void;
  openSearch(): void;
  /** Digits, arrows and Escape while the picker is open. */
  pickerKey(e: KeyboardEvent): void;
  clearHints(): void;
  closeOverlay?(): void;
  /** Gives whether the letter was taken (its default action is then suppressed). */
  hintLetter(letter: string): boolean;
  showPage(index: number): void;
  stepPage(delta: 1 | -1): void;
}

interface KeyEntry {
  name: string;
  /** Acts also on a configuration without pages. */
  withoutPages?: boolean;
  /** Suppresses the key's default action when the entry applies. */
  suppress?: boolean;
  when(e: KeyboardEvent, s: OverlayKeyState): boolean;
  run(e: KeyboardEvent, s: OverlayKeyState, a: OverlayKeyActions): void;
}

const digitCode = /^Digit([1-9])$/;

export function digitOf(e: KeyboardEvent): number | null {
  const m = digitCode.exec(e.code);
  return m ? Number(m[1]) : null;
}

const overlayKeys: readonly KeyEntry[] = [
  {
    name: "placeholder dialog",
    when: (_e, s) => s.dialogOpen,
    run: (e, _s, a) => {
      if (e.code === "Escape") a.cancelDialog();
    },
  },
  {
    name: "search palette",
    when: (_e, s) => s.searchOpen,
    run: (e, _s, a) => {
      if (e.code === "Escape") a.closeSearch();
    },
  },
  {
    name: "pin toggle",
    withoutPages: true,
    suppress: true,
    when: (e, s) => !s.pickerOpen && matchesShortcut(e, s.shortcuts.pin_toggle),
    run: (_e, _s, a) => a.togglePin(),
  },
  {
    name: "page picker",
    suppress: true,
    when: (e, s) => matchesShortcut(e, s.shortcuts.page_picker),
    run: (_e, _s, a) => a.togglePicker(),
  },
  {
    name: "picker choice",
    suppress: true,
    when: (e, s) => s.pickerOpen && e.code === "Enter",
    run: (_e, _s, a) => a.chooseHighlighted(),
  },
  {
    name: "screenshot",
    suppress: true,
    when: (e, s) => !s.pickerOpen && matchesShortcut(e, s.shortcuts.screenshot),
    run: (_e, _s, a) => a.screenshot(),
  },
  {
    name: "open settings",
    withoutPages: true,
    suppress: true,
    when: (e, s) => !s.pickerOpen && matchesShortcut(e, s.shortcuts.open_settings),
    run: (_e, _s, a) => a.openSettings(),
  },
  {
    name: "search",
    suppress: true,
    when: (e, s) => !s.pickerOpen && matchesSearchKey(e, s.shortcuts.search),
    run: (_e, _s, a) => a.openSearch(),
  },
  {
    name: "picker keys",
    when: (_e, s) => s.pickerOpen,
    run: (e, _s, a) => a.pickerKey(e),
  },
  {
    name: "close",
    withoutPages: true,
    when: (e, s) => e.code === "Escape" && s.closesOnEscape === true && s.hintBuffer === "",
    run: (_e, _s, a) => a.closeOverlay?.(),
  },
  {
    name: "clear hints",
    when: (e) => e.code === "Escape",
    run: (_e, s, a) => {
      if (s.hintBuffer !== "") a.clearHints();
    },
  },
  {
    name: "hint letter",
    when: (e, s) => {
      const letter = typedLetter(e);
      return letter !== null && !s.letters.has(letter);
    },
    run: (e, _s, a) => {
      if (a.hintLetter(typedLetter(e) as string)) e.preventDefault();
    },
  },
  {
    name: "page digit",
    when: (e) => digitOf(e) !== null,
    run: (e, s, a) => {
      const digit = digitOf(e) as number;
      if (digit <= s.pageCount) a.showPage(digit - 1);
    },
  },
  {
    name: "next page",
    // The engine would scroll by the arrow as well, laying the page out at once, before the switch is drawn.
    suppress: true,
    when: (e) => e.code === "ArrowRight" || e.code === "ArrowDown",
    run: (_e, _s, a) => a.stepPage(1),
  },
  {
    name: "previous page",
    // The engine would scroll by the arrow as well, laying the page out at once, before the switch is drawn.
    suppress: true,
    when: (e) => e.code === "ArrowLeft" || e.code === "ArrowUp",
    run: (_e, _s, a) => a.stepPage(-1),
  },
];

/** Handles one key press; gives the name of the entry that took it, or null. */
export function dispatchOverlayKey(e: KeyboardEvent, s: OverlayKeyState, a: OverlayKeyActions): string | null {
  if (!s.hasConfig) return null;
  for (const entry of overlayKeys) {
    if (s.pageCount === 0 && !entry.withoutPages) continue;
    if (!entry.when(e, s)) continue;
    if (entry.suppress) e.preventDefault();
    entry.run(e, s, a);
    return entry.name;
  }
  return null;
}
