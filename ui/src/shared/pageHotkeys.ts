// Page hotkeys: when two texts name the same combination, which hotkey a text is already, and the default a
// page added later receives (the lowest free Ctrl+Shift+1 to 9). Every page hotkey opens the page it is
// stored for.
import type { AppConfig } from "./model";

export const defaultPageHotkeyPrefix = "Ctrl+Shift+";
const defaultPageHotkeys = 9;

const modifierWords = new Map([
  ["ctrl", "ctrl"],
  ["control", "ctrl"],
  ["shift", "shift"],
  ["alt", "alt"],
  ["super", "super"],
  ["meta", "super"],
  ["cmd", "super"],
  ["command", "super"],
]);

/** The combination a text names, in one spelling (modifiers sorted, lower case), or null without a key. */
export function combinationKey(text: string): string | null {
  const modifiers = new Set<string>();
  let key: string | null = null;
  for (const piece of text.split("+")) {
    const word = piece.trim().toLowerCase();
    const modifier = modifierWords.get(word);
    if (modifier) modifiers.add(modifier);
    else if (word !== "") key = word === "esc" ? "escape" : word;
  }
  return key === null ? null : [...[...modifiers].sort(), key].join("+");
}

export type HotkeyOwner = { kind: "main" } | { kind: "page"; pageId: string; name: string };

/** Which hotkey of the configuration already names `text`'s combination, leaving out the page `exceptPageId`. */
export function hotkeyOwner(config: AppConfig, text: string, exceptPageId: string | null): HotkeyOwner | null {
  const wanted = combinationKey(text);
  if (wanted === null) return null;
  if (combinationKey(config.hotkey) === wanted) return { kind: "main" };
  for (const [pageId, stored] of Object.entries(config.page_hotkeys ?? {})) {
    if (pageId === exceptPageId || combinationKey(stored) !== wanted) continue;
    const page = config.pages.find((p) => p.id === pageId);
    return { kind: "page", pageId, name: page ? page.name : "a deleted page" };
  }
  return null;
}

/** The words that refuse a combination already in use. */
export function takenWords(text: string, owner: HotkeyOwner): string {
  return owner.kind === "main"
    ? `${text} is already the main hotkey.`
    : `${text} is already the hotkey of the page “${owner.name}”.`;
}

/** The lowest Ctrl+Shift+1 to 9 that no hotkey of the configuration names, or null when all are taken. */
export function nextFreePageHotkey(config: AppConfig): string | null {
  for (let n = 1; n <= defaultPageHotkeys; n++) {
    const text = `${defaultPageHotkeyPrefix}${n}`;
    if (!hotkeyOwner(config, text, null)) return text;
  }
  return null;
}

/** The configuration with each of `pageIds` that has no page hotkey given the next free default. */
export function withDefaultPageHotkeys(config: AppConfig, pageIds: readonly string[]): AppConfig {
  let next = config;
  for (const id of pageIds) {
    if ((next.page_hotkeys ?? {})[id]) continue;
    const text = nextFreePageHotkey(next);
    if (text === null) break;
    next = { ...next, page_hotkeys: { ...(next.page_hotkeys ?? {}), [id]: text } };
  }
  return next;
}
