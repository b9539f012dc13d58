// Cutting and repairing texts. A text is only ever cut between characters as a reader sees them: half a
// surrogate pair is not valid Unicode, the core refuses a message that carries one, and a configuration
// holding one could never be saved again. Texts that come from outside (a bundle, a link, a pasted value)
// are repaired before they join the configuration.

// Enough text around a cut for the character boundaries there to be told right.
const boundaryContext = 32;

let graphemes: Intl.Segmenter | null | undefined;
function segmenter(): Intl.Segmenter | null {
  if (graphemes === undefined) {
    graphemes = typeof Intl !== "undefined" && "Segmenter" in Intl ? new Intl.Segmenter(undefined, { granularity: "grapheme" }) : null;
  }
  return graphemes;
}

const isHigh = (unit: number) => unit >= 0xd800 && unit <= 0xdbff;
const isLow = (unit: number) => unit >= 0xdc00 && unit <= 0xdfff;

/** Whether a cut before position i would split a surrogate pair. */
function insidePair(text: string, i: number): boolean {
  return i > 0 && i < text.length && isHigh(text.charCodeAt(i - 1)) && isLow(text.charCodeAt(i));
}

/**
 * The longest part of text[start, end) (UTF-16 positions) that begins and ends between characters: never half
 * a surrogate pair, a letter without its accents or an emoji in pieces. Only the text near the two ends is
 * looked at, so a cut of a long text costs little.
 */
export function sliceText(text: string, start: number, end: number): string {
  start = Math.max(0, Math.min(text.length, Math.floor(start)));
  end = Math.max(start, Math.min(text.length, Math.floor(end)));
  if (start === 0 && end === text.length) return text;
  const seg = segmenter();
  if (seg === null) {
    if (insidePair(text, start)) start++;
    if (insidePair(text, end)) end--;
    return start < end ? text.slice(start, end) : "";
  }
  // Boundaries found in a stretch of text around a position. The stretch's own ends are no boundaries unless
  // they are the text's (they may lie inside a character).
  const boundariesNear = (at: number) => {
    const first = Math.max(0, at - boundaryContext);
    const last = Math.min(text.length, at + boundaryContext);
    const found = first === 0 ? [0] : [];
    for (const { index } of seg.segment(text.slice(first, last))) if (index > 0) found.push(first + index);
    if (last === text.length) found.push(last);
    return found;
  };
  const from = boundariesNear(start).find((b) => b >= start);
  const to = boundariesNear(end).findLast((b) => b <= end);
  if (from === undefined || to === undefined || from >= to) return "";
  return text.slice(from, to);
}

/** At most the first `max` UTF-16 code units of a text, cut between characters. */
export function cutText(text: string, max: number): string {
  return text.length <= max ? text : sliceText(text, 0, max);
}

/** At most the last `max` UTF-16 code units of a text, cut between characters. */
export function cutTextEnd(text: string, max: number): string {
  return text.length <= max ? text : sliceText(text, text.length - max, text.length);
}

const loneSurrogate = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/;
const loneSurrogates = new RegExp(loneSurrogate.source, "g");

/** The text with every lone surrogate replaced by U+FFFD; the same text when it has none. */
export function repairText(text: string): string {
  // The engine's own check, where it has one, looks at a one-byte text not at all.
  const wellFormed = (text as { isWellFormed?: () => boolean }).isWellFormed;
  if (wellFormed ? wellFormed.call(text) : !loneSurrogate.test(text)) return text;
  return text.replace(loneSurrogates, "\ufffd");
}

/**
 * Every text (and every key) inside a value parsed from JSON, repaired. Unchanged parts are the same objects,
 * so a value without lone surrogates comes back as itself.
 */
export function repairTexts<T>(value: T): T {
  if (typeof value === "string") return repairText(value) as T;
  if (Array.isArray(value)) {
    let out: unknown[] | null = null;
    value.forEach((item: unknown, i) => {
      const fixed = repairTexts(item);
      if (fixed !== item) (out ??= value.slice())[i] = fixed;
    });
    return (out ?? value) as T;
  }
  if (typeof value === "object" && value !== null) {
    let out: Record<string, unknown> | null = null;
    for (const [key, item] of Object.entries(value)) {
      const fixedKey = repairText(key);
      const fixed = repairTexts(item);
      if (fixedKey === key && fixed === item) continue;
      out ??= { ...(value as Record<string, unknown>) };
      if (fixedKey !== key) delete out[key];
      out[fixedKey] = fixed;
    }
    return (out ?? value) as T;
  }
  return value;
}
