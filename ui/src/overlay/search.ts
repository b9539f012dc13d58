// The search palette's ranking: pages and snippets of every page, by name, description or content. The whole
// query found as typed ranks first, as it always has; after it come fields holding every word of the query in
// any order, then names and descriptions that do so with one word mistyped by one letter.
import type { Page, Snippet } from "../shared/model";
import { cutText, sliceText } from "../shared/text";

export type SearchMatchField = "name" | "description" | "content";

export type SearchResult =
  | { type: "page"; page: Page; pageIndex: number; matchPreview: string }
  | {
      type: "snippet";
      page: Page;
      pageIndex: number;
      snippet: Snippet;
      matchField: SearchMatchField;
      matchPreview: string;
    };

// Colour, image, countdown, secret and live contents are never searched.
const searchableContent = new Set(["text", "link", "code", "file", "showcase", "command"]);

const windowBefore = 20;
const windowAfter = 40;
// Each keystroke searches every content again: a content is searched in its beginning only, and a long name or
// description is shown cut, so a snippet of megabytes costs the palette what one of this size does.
export const maxSearchedChars = 100_000;
const maxPreviewChars = 200;

// Below every match of the whole query; the same order of fields among themselves.
const anyOrderPenalty = 1000;
const typoPenalty = 2000;
// A typo is tolerated in words of this many letters or more: in shorter ones almost every word is one edit away.
const typoMinLength = 3;

/** Whether `a` turns into `b` by at most one insertion, deletion, substitution or swap of neighbours. */
export function withinOneEdit(a: string, b: string): boolean {
  if (Math.abs(a.length - b.length) > 1) return false;
  let i = 0;
  while (i < a.length && i < b.length && a[i] === b[i]) i++;
  if (i === a.length && i === b.length) return true;
  const rest = (x: number, y: number) => a.slice(x) === b.slice(y);
  if (a.length === b.length) return rest(i + 1, i + 1) || (a[i] === b[i + 1] && a[i + 1] === b[i] && rest(i + 2, i + 2));
  return a.length > b.length ? rest(i + 1, i) : rest(i, i + 1);
}

const wordPattern = /[\p{L}\p{N}]+/gu;

function wordsOf(text: string): string[] {
  return text.match(wordPattern) ?? [];
}

/** The query's words, when it has more than one or the one it has may be mistyped; null otherwise. */
function queryWords(q: string): string[] | null {
  const words = wordsOf(q);
  return words.length > 1 || (words.length === 1 && words[0].length >= typoMinLength) ? words : null;
}

/**
 * How `lower` (a lower-cased field) holds every one of `words`: "any-order" when each is in it as typed,
 * "typo" when one of them is a word of it (or the beginning of one) but for one letter; else null.
 */
function wordsMatch(lower: string, words: readonly string[], typos: boolean): "any-order" | "typo" | null {
  let fieldWords: string[] | null = null;
  let typo = false;
  for (const w of words) {
    if (lower.includes(w)) continue;
    if (!typos || typo || w.length < typoMinLength) return null;
    fieldWords ??= wordsOf(lower);
    if (!fieldWords.some((f) => withinOneEdit(w, f) || (f.length > w.length && withinOneEdit(w, f.slice(0, w.length)))))
      return null;
    typo = true;
  }
  return typo ? "typo" : "any-order";
}

const penalty = { "any-order": anyOrderPenalty, typo: typoPenalty } as const;

function preview(text: string): string {
  return text.length <= maxPreviewChars ? text : `${cutText(text, maxPreviewChars)}...`;
}

// `content` may be the beginning of a longer text of `length` units: the dots after it say so.
function contentWindow(content: string, lower: string, q: string, length: number): string {
  const f = lower.indexOf(q);
  const start = Math.max(0, f - windowBefore);
  const end = Math.min(content.length, f + q.length + windowAfter);
  return `${start > 0 ? "..." : ""}${sliceText(content, start, end)}${end < length ? "..." : ""}`;
}

type SnippetMatch = { field: SearchMatchField; preview: string; score: number };

// Names and descriptions forgive a typo; contents, searched at every keystroke in up to 100 000 characters,
// take the words as typed.
function snippetWordsMatch(snippet: Snippet, words: readonly string[]): SnippetMatch | null {
  let best: SnippetMatch | null = null;
  const consider = (m: SnippetMatch) => {
    if (!best || m.score > best.score) best = m;
  };
  const name = wordsMatch(snippet.name.toLowerCase(), words, true);
  if (name) consider({ field: "name", preview: preview(snippet.name), score: 80 - penalty[name] });
  const description = cutText(snippet.description, maxSearchedChars);
  const inDescription = wordsMatch(description.toLowerCase(), words, true);
  if (inDescription) consider({ field: "description", preview: preview(description), score: 60 - penalty[inDescription] });
  if (!best && searchableContent.has(snippet.content_type)) {
    const content = cutText(snippet.content, maxSearchedChars);
    const lower = content.toLowerCase();
    if (wordsMatch(lower, words, false)) {
      const at = contentWindow(content, lower, words[0], snippet.content.length);
      consider({ field: "content", preview: at, score: 40 - anyOrderPenalty });
    }
  }
  return best;
}

function snippetMatch(snippet: Snippet, q: string, words: readonly string[] | null): SnippetMatch | null {
  const exact = snippetExactMatch(snippet, q);
  if (exact || !words) return exact;
  return snippetWordsMatch(snippet, words);
}

function snippetExactMatch(snippet: Snippet, q: string): SnippetMatch | null {
  const name = snippet.name.toLowerCase();
  if (name.includes(q)) return { field: "name", preview: preview(snippet.name), score: name.startsWith(q) ? 100 : 80 };
  const description = cutText(snippet.description, maxSearchedChars);
  if (description.toLowerCase().includes(q)) return { field: "description", preview: preview(description), score: 60 };
  if (searchableContent.has(snippet.content_type)) {
    const content = cutText(snippet.content, maxSearchedChars);
    const lower = content.toLowerCase();
    if (lower.includes(q)) return { field: "content", preview: contentWindow(content, lower, q, snippet.content.length), score: 40 };
  }
  return null;
}

export function searchPages(pages: readonly Page[], query: string): SearchResult[] {
  const q = query.trim().toLowerCase();
  if (q === "") return [];
  const words = queryWords(q);
  const scored: { result: SearchResult; score: number }[] = [];
  pages.forEach((page, pageIndex) => {
    const name = page.name.toLowerCase();
    const byWords = !name.includes(q) && words ? wordsMatch(name, words, true) : null;
    if (name.includes(q) || byWords) {
      const score = byWords ? 90 - penalty[byWords] : name.startsWith(q) ? 110 : 90;
      scored.push({ result: { type: "page", page, pageIndex, matchPreview: page.name }, score });
    }
    for (const snippet of page.snippets) {
      const m = snippetMatch(snippet, q, words);
      if (m) {
        scored.push({
          result: { type: "snippet", page, pageIndex, snippet, matchField: m.field, matchPreview: m.preview },
          score: m.score,
        });
      }
    }
  });
  // Array.prototype.sort is stable: equal scores keep the order in which they were found.
  return scored.sort((a, b) => b.score - a.score).map((s) => s.result);
}
