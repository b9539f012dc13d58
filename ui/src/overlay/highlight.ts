// Code cells: highlight.js with automatic detection over its common languages, worked out in the content
// worker (contentWork.ts). The page asks for the markup of the texts it will draw ahead of drawing them
// (`highlightAhead`, cellsAhead.ts), and a cell draws it from here (`useHighlighted`).
import { useEffect, useReducer, useState } from "react";
import { highlighted } from "./contentWork";

export { workerIdleMs } from "./contentWork";

/** Works out the markup of the code texts not yet known; settles once all of them are. */
export function highlightAhead(codes: Iterable<string>): Promise<void> {
  return highlighted.ahead(codes);
}

/** Asks for the texts not known yet; there is nothing to wait for when none is missing. */
export function highlightMissing(codes: readonly string[]): Promise<void> | undefined {
  return highlighted.missing(codes);
}

/** The highlighted markup of a code text (highlight.js escapes the text itself), if it is known. */
export function knownMarkup(code: string): string | undefined {
  return highlighted.results.find(code);
}

const escapes: Record<string, string> = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#x27;" };

/** The text as markup, as highlight.js escapes it. */
export function escapeCode(code: string): string {
  return code.replace(/[&<>"']/g, (c) => escapes[c]);
}

/**
 * The markup to draw for a code text: its highlighting. Until that is known (a text the page did not ask for
 * ahead, such as the placeholder dialog's preview as values are typed) it is the markup drawn last, or the
 * plain text when there is none, and the text is drawn again once the worker answers.
 */
export function useHighlighted(code: string): string {
  const [, arrived] = useReducer((n: number) => n + 1, 0);
  const [drawn, setDrawn] = useState<string | null>(null);
  const markup = knownMarkup(code);
  if (markup !== undefined && markup !== drawn) setDrawn(markup);
  const missing = markup === undefined;
  useEffect(() => {
    if (!missing) return;
    let alive = true;
    highlightAhead([code]).then(
      () => alive && arrived(),
      (error) => console.error("Code highlighting failed:", error),
    );
    return () => {
      alive = false;
    };
  }, [code, missing]);
  return markup ?? drawn ?? escapeCode(code);
}
