// What a live snippet copies: its formatted value, or nothing.
import type { LiveEntry, Snippet } from "../shared/model";

/**
 * The copied text of a live snippet given its entry. The formatting of live values (format, currency) belongs
 * to the live values' module; without it there is no text to copy and a use does nothing.
 */
export function liveText(_snippet: Snippet, _entry: LiveEntry | undefined): string | null {
  return null;
}
