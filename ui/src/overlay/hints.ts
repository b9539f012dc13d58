// Hint letters: the labels typed to use a cell without the mouse.

/** Home row, then upper and lower rows; O, P and S are the default shortcut letters. */
export const hintAlphabet = "ADFGHJKLQWERTYUIZXCVBNM";

export function hintLabels(count: number, excluded: ReadonlySet<string>): string[] {
  const letters = [...hintAlphabet].filter((l) => !excluded.has(l));
  if (count <= 0 || letters.length === 0) return [];
  if (count <= letters.length) return letters.slice(0, count);
  const labels: string[] = [];
  for (const first of letters) {
    for (const second of letters) {
      if (labels.length === count) return labels;
      labels.push(first + second);
    }
  }
  return labels;
}

export type HintStep =
  | { kind: "use"; index: number }
  | { kind: "buffer"; buffer: string }
  | { kind: "clear" };

/**
 * One typed letter against the labels of the page shown. A letter that cannot continue the buffer starts a
 * new attempt by itself. "use" and "buffer" take the key; "clear" leaves it its default action.
 */
export function hintStep(buffer: string, letter: string, labels: readonly string[]): HintStep {
  for (const candidate of [buffer + letter, letter]) {
    const index = labels.indexOf(candidate);
    if (index >= 0) return { kind: "use", index };
    if (labels.some((l) => l.startsWith(candidate))) return { kind: "buffer", buffer: candidate };
  }
  return { kind: "clear" };
}

export function labelMatches(label: string | undefined, buffer: string): boolean {
  return buffer !== "" && label !== undefined && label.startsWith(buffer);
}
