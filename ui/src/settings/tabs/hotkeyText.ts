// The Hotkey tab's lists and the reading of a stored hotkey text into an editor's modifiers and key.

export const modifierNames = ["Ctrl", "Shift", "Alt", "Super"] as const;

const letters = Array.from({ length: 26 }, (_, i) => String.fromCharCode(65 + i));
const digits = Array.from({ length: 10 }, (_, i) => String(i));

// The letters come first: a list picks the first entry that starts with what is typed, so "s" picks "S" and
// "sp", typed quickly, "Space".
export const hotkeyKeys: readonly string[] = [
  ...letters,
  ...digits,
  "Space",
  "Tab",
  "Enter",
  "Escape",
  ...Array.from({ length: 12 }, (_, i) => `F${i + 1}`),
];

export const overlayShortcutKeys: readonly string[] = [...letters, "Enter", "Space", "Tab", "/"];

export interface SplitHotkey {
  modifiers: string[];
  key: string;
}

/** Modifier words (any case) in the order met, repeats kept; the last other word is the key, as written. */
export function splitHotkeyText(text: string): SplitHotkey {
  const modifiers: string[] = [];
  let key = "";
  for (const piece of text.split("+")) {
    const word = piece.trim();
    const modifier = modifierNames.find((m) => m.toLowerCase() === word.toLowerCase());
    if (modifier) modifiers.push(modifier);
    else key = word;
  }
  return { modifiers, key };
}

/** The text the tab writes: modifiers in their list order, then the key, joined by "+". */
export function joinHotkeyText(modifiers: readonly string[], key: string): string {
  return [...modifiers, key].join("+");
}

/** Ticked: appended; unticked: every occurrence removed. */
export function toggleModifier(modifiers: readonly string[], name: string, ticked: boolean): string[] {
  return ticked ? [...modifiers, name] : modifiers.filter((m) => m !== name);
}
