// What a live snippet copies: its formatted value, or nothing.
import { formatLiveValue, parseLiveSpec } from "../live/liveDisplay";
import type { LiveEntry, Snippet } from "../shared/model";

/** The copied text of a live snippet: its value as the cell shows it; null without a value or a readable spec. */
export function liveText(snippet: Snippet, entry: LiveEntry | undefined): string | null {
  const spec = parseLiveSpec(snippet.content);
  if (!spec || !entry || entry.value === null || entry.value === undefined) return null;
  return formatLiveValue(entry.value, spec.format, spec.currency);
}
