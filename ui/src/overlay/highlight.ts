// Code cells: highlight.js with automatic detection over its common languages.
import hljs from "highlight.js/lib/common";
import { ContentCache } from "./contentCache";

// Enough for every code cell of many full pages.
const highlighted = new ContentCache<string>(1024);

/** The highlighted markup of a code text (highlight.js escapes the text itself). */
export function highlightCode(code: string): string {
  return highlighted.get(code, (c) => hljs.highlightAuto(c).value);
}
