// The single-key shortcuts inside the overlay and how a key press matches them.
import { defaultOverlayShortcuts, type AppConfig, type OverlayShortcuts } from "../shared/model";
import { typedLetter } from "../shared/typedLetter";

export function shortcutsInForce(config: AppConfig | null | undefined): OverlayShortcuts {
  return config?.overlay_shortcuts ?? defaultOverlayShortcuts;
}

const namedKeys = new Map([
  ["enter", "Enter"],
  ["space", "Space"],
  ["tab", "Tab"],
]);

/** The physical key (a `code` value) a shortcut text stands for. */
export function shortcutKeyCode(text: string): string {
  if (/^[a-z]$/i.test(text)) return `Key${text.toUpperCase()}`;
  if (text === "/") return "Slash";
  return namedKeys.get(text.toLowerCase()) ?? text;
}

/** Letter shortcuts follow the typed letter (as hint letters do); the others the physical key. */
export function matchesShortcut(e: Pick<KeyboardEvent, "code" | "key">, text: string): boolean {
  if (/^[a-z]$/i.test(text)) return typedLetter(e) === text.toUpperCase();
  return e.code === shortcutKeyCode(text);
}

// The search shortcut follows the character the key types, so "/" works on every keyboard layout.
const typedKeys = new Map([
  ["space", " "],
  ["enter", "Enter"],
  ["tab", "Tab"],
]);

export function matchesSearchKey(e: Pick<KeyboardEvent, "code" | "key">, text: string): boolean {
  if (/^[a-z]$/i.test(text)) return typedLetter(e) === text.toUpperCase();
  if (text.length === 1) return e.key.toLowerCase() === text.toLowerCase();
  return e.key === (typedKeys.get(text.toLowerCase()) ?? text);
}

/** The shortcut values that are single letters, upper-cased: hint labels never use them. */
export function shortcutLetters(shortcuts: OverlayShortcuts): Set<string> {
  const values = [
    shortcuts.pin_toggle,
    shortcuts.page_picker,
    shortcuts.screenshot,
    shortcuts.open_settings,
    shortcuts.search,
  ];
  return new Set(values.map((v) => v.toUpperCase()).filter((v) => /^[A-Z]$/.test(v)));
}
