// The Latin letter a key press stands for, for every keyboard layout: what the overlay's hint letters and
// shortcuts match and what the Hotkey tab records.

const keyCodeLetter = /^Key([A-Z])$/;

/**
 * The letter a key press stands for, upper-cased, or null. A key that types a Latin letter gives that letter,
 * so the key labelled A picks "A" on AZERTY and QWERTZ alike; a key that types a letter of another script
 * (Cyrillic, Greek...) gives the Latin letter at its position, the one a QWERTY label would show. Keys that type
 * no letter (digits, punctuation, "é" on an AZERTY digit key) give none.
 */
export function typedLetter(e: Pick<KeyboardEvent, "code" | "key">): string | null {
  if (/^[a-z]$/i.test(e.key)) return e.key.toUpperCase();
  if (!/^\p{L}$/u.test(e.key)) return null;
  return keyCodeLetter.exec(e.code)?.[1] ?? null;
}
