// Code cells: highlight.js with automatic detection over its common languages, worked out in a worker.
//
// Detection compiles the patterns of all the languages and tries every one of them on each text. The script
// engine keeps the memory that work took for as long as the page lives, tens of megabytes for what costs a
// few milliseconds a text; a worker's memory goes when the worker ends, a few seconds after its last text.
// So the page asks for the markup of the texts it will draw ahead of drawing them (`highlightAhead`), and a
// cell draws it from here (`useHighlighted`).
import { useEffect, useReducer, useState } from "react";
import { cellPrefix } from "../shared/cellDisplay";
import type { Page } from "../shared/model";
import { ContentCache } from "./contentCache";

// Enough for every code cell of many full pages.
const highlighted = new ContentCache<string>(1024);

// How long a worker with nothing to do stays: a burst of edits, or of keys in the placeholder dialog, is
// highlighted by one worker rather than one each.
export const workerIdleMs = 5000;

type Highlighter = (codes: readonly string[]) => Promise<readonly string[]>;

interface Waiting {
  resolve(markup: readonly string[]): void;
  reject(error: unknown): void;
}

/** One worker at a time, made when texts come and ended once it has been idle for `workerIdleMs`. */
function workerHighlighter(): Highlighter {
  let worker: Worker | null = null;
  let idle: ReturnType<typeof setTimeout> | undefined;
  // Answers come in the order of the requests.
  const waiting: Waiting[] = [];
  const end = (error?: unknown) => {
    worker?.terminate();
    worker = null;
    for (const w of waiting.splice(0)) w.reject(error ?? new Error("highlighting worker ended"));
  };
  const start = () => {
    const made = new Worker(new URL("./highlightWorker.ts", import.meta.url));
    made.onmessage = (e: MessageEvent<readonly string[]>) => {
      waiting.shift()?.resolve(e.data);
      if (waiting.length === 0) idle = setTimeout(() => end(), workerIdleMs);
    };
    made.onerror = (e) => {
      e.preventDefault();
      end(new Error(`highlighting worker failed: ${e.message}`));
    };
    return made;
  };
  return (codes) =>
    new Promise((resolve, reject) => {
      clearTimeout(idle);
      worker ??= start();
      waiting.push({ resolve, reject });
      worker.postMessage(codes);
    });
}

// Where there is no worker (or it cannot start), the same highlighting runs on the page itself.
const onPage: Highlighter = async (codes) => {
  const { default: hljs } = await import("highlight.js/lib/common");
  return codes.map((code) => hljs.highlightAuto(code).value);
};

let inWorker: Highlighter | null = typeof Worker === "undefined" ? null : workerHighlighter();

async function highlightAll(codes: readonly string[]): Promise<readonly string[]> {
  if (inWorker) {
    try {
      return await inWorker(codes);
    } catch (error) {
      console.error("Code highlighting falls back to the page:", error);
      inWorker = null;
    }
  }
  return onPage(codes);
}

// The texts asked for and not yet answered, with the answer that brings them.
const inFlight = new Map<string, Promise<void>>();

/** Works out the markup of the code texts not yet known; settles once all of them are. */
export function highlightAhead(codes: Iterable<string>): Promise<void> {
  const unknown = [...new Set(codes)].filter((code) => !highlighted.has(code));
  const wanted = unknown.filter((code) => !inFlight.has(code));
  const answers = unknown.filter((code) => inFlight.has(code)).map((code) => inFlight.get(code));
  if (wanted.length > 0) {
    const answer = highlightAll(wanted)
      .then((markup) => wanted.forEach((code, i) => highlighted.set(code, markup[i])))
      .finally(() => wanted.forEach((code) => inFlight.delete(code)));
    for (const code of wanted) inFlight.set(code, answer);
    answers.push(answer);
  }
  return Promise.all(answers).then(() => undefined);
}

/** What a page's code cells highlight: the beginning of each code snippet's content that its cell draws. */
export function codeTexts(page: Page): string[] {
  return page.snippets.filter((s) => s.content_type === "code").map((s) => cellPrefix(s.content, "code").text);
}

/**
 * Asks for the highlighting of every code cell of `pages`, those of the page drawn first (`first`) ahead of
 * the others; what it gives back settles once that page's are known, and there is nothing to wait for
 * when they already are.
 */
export function highlightPages(pages: readonly Page[], first: number): Promise<void> | undefined {
  const shown = pages[first] ? codeTexts(pages[first]) : [];
  const waited = shown.every((code) => highlighted.has(code)) ? undefined : highlightAhead(shown);
  highlightAhead(pages.flatMap(codeTexts)).catch((error) => console.error("Code highlighting failed:", error));
  return waited;
}

/** The highlighted markup of a code text (highlight.js escapes the text itself), if it is known. */
export function knownMarkup(code: string): string | undefined {
  return highlighted.find(code);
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
