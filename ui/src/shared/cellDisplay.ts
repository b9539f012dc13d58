// Display helpers of snippet cells: the part of a long text a cell draws, shortened links and paths, and the
// text colour on a colour swatch.
import { cutText, cutTextEnd } from "./text";

/** A link snippet's content must start with "http://" or "https://" and go on. */
export const linkPattern = /^https?:\/\/.+/i;

// The most of a text or code snippet a cell draws: more than the largest cell can show, and little enough that
// parsing, highlighting and laying it out cost the same for a 1 MB text as for a page of it.
export const maxCellLines = { text: 200, code: 120 } as const;
export const maxCellChars = { text: 16_000, code: 8_000 } as const;

/**
 * The beginning of a snippet's content that its cell draws: at most its first lines and characters (cut
 * between characters), and whether anything was left out.
 */
export function cellPrefix(content: string, kind: "text" | "code"): { text: string; cut: boolean } {
  const maxChars = maxCellChars[kind];
  let end = Math.min(content.length, maxChars);
  let at = -1;
  for (let line = 0; line < maxCellLines[kind]; line++) {
    at = content.indexOf("\n", at + 1);
    if (at < 0 || at >= end) break;
    if (line === maxCellLines[kind] - 1) end = at;
  }
  if (end >= content.length) return { text: content, cut: false };
  return { text: cutText(content, end), cut: true };
}

const maxUrlLength = 50;
const maxPathLength = 40;

export function shortenUrl(text: string): string {
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return text;
  }
  let short = url.hostname.replace(/^www\./, "");
  if (url.pathname !== "/") short += url.pathname;
  return short.length <= maxUrlLength ? short : `${cutText(short, maxUrlLength - 1)}…`;
}

export function shortenPath(path: string): string {
  if (path.length <= maxPathLength) return path;
  const sep = path.includes("\\") ? "\\" : "/";
  const segments = path.split(sep);
  if (segments.length <= 2) return `...${cutTextEnd(path, maxPathLength - 3)}`;
  const head = segments[0] + sep;
  const tail = segments.slice(-2).join(sep);
  // The tail is never cut, so a long file name may leave the result above 40 characters.
  return head.length + tail.length + 3 > maxPathLength ? `...${sep}${tail}` : `${head}...${sep}${tail}`;
}

function linearChannel(hexPair: string): number {
  const c = parseInt(hexPair, 16) / 255;
  return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
}

/** True when a colour needs dark text on it (WCAG 2.0 relative luminance above 0.179). */
export function isLightSwatch(color: string): boolean {
  let digits = color.replace("#", "");
  if (digits.length === 3 || digits.length === 4) {
    digits = [...digits].map((d) => d + d).join("").slice(0, 6);
  } else {
    digits = digits.slice(0, 6);
  }
  // Something that does not read as a hexadecimal colour counts as dark.
  if (!/^[0-9a-f]{6}$/i.test(digits)) return false;
  const luminance =
    0.2126 * linearChannel(digits.slice(0, 2)) +
    0.7152 * linearChannel(digits.slice(2, 4)) +
    0.0722 * linearChannel(digits.slice(4, 6));
  return luminance > 0.179;
}
