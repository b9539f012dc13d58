// What a configuration's cells have worked out in the content worker before the overlay draws it: the
// highlighting of code cells and the Markdown parse of text cells.
import { cellPrefix } from "../shared/cellDisplay";
import type { Page } from "../shared/model";
import { highlightAhead, highlightMissing } from "./highlight";
import { parseMarkdownAhead } from "./markdown";
import { drawnAsMarkdown } from "./SnippetCell";

/** What a page's code cells highlight: the beginning of each code snippet's content that its cell draws. */
export function codeTexts(page: Page): string[] {
  return page.snippets.filter((s) => s.content_type === "code").map((s) => cellPrefix(s.content, "code").text);
}

/** What a page's Markdown cells parse: the beginning of each such snippet's content that its cell draws. */
export function markdownTexts(page: Page): string[] {
  return page.snippets.filter((s) => drawnAsMarkdown(s.content_type)).map((s) => cellPrefix(s.content, "text").text);
}

/**
 * Asks for the cells of the page drawn first (`first`), and behind them the highlighting of every other
 * page's code (small to keep, and a page switch then finds it); the other pages' Markdown is parsed as they
 * are first drawn. The first page's Markdown goes to the worker only when its code is waited for anyway:
 * starting a worker for the Markdown alone would hold the drawing longer than parsing it on the page does.
 * What it gives back settles once the first page's cells are ready, and there is nothing to wait for when
 * they are.
 */
export function prepareCells(pages: readonly Page[], first: number): Promise<void> | undefined {
  const shown = pages[first];
  const code = shown ? highlightMissing(codeTexts(shown)) : undefined;
  const markdown = code && shown ? parseMarkdownAhead(markdownTexts(shown)) : undefined;
  highlightAhead(pages.flatMap(codeTexts)).catch((error) => console.error("Code highlighting failed:", error));
  const pending = [code, markdown].filter((w) => w !== undefined);
  return pending.length === 0 ? undefined : Promise.all(pending).then(() => undefined);
}
