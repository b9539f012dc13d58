// The search palette's ranking: pages and snippets of every page, by name, description or content.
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

function snippetMatch(snippet: Snippet, q: string): { field: SearchMatchField; preview: string; score: number } | null {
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
  const scored: { result: SearchResult; score: number }[] = [];
  pages.forEach((page, pageIndex) => {
    const name = page.name.toLowerCase();
    if (name.includes(q)) {
      scored.push({ result: { type: "page", page, pageIndex, matchPreview: page.name }, score: name.startsWith(q) ? 110 : 90 });
    }
    for (const snippet of page.snippets) {
      const m = snippetMatch(snippet, q);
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
