// What the overlay finds on a page: its kind, a snippet by id, and the hint labels of its cells.
import { layoutForBudget, type PlacedSnippet } from "../shared/grid";
import type { AppConfig, Page, Snippet } from "../shared/model";
import { hintLabels } from "./hints";
import { placedOn } from "./KeptGrids";
import { shortcutLetters, shortcutsInForce } from "./shortcuts";

export const noPlaced: readonly PlacedSnippet[] = [];

export function isClipboardPage(page: Page | undefined): boolean {
  return page?.kind === "clipboard";
}

export function findSnippet(pages: readonly Page[], id: string): { snippet: Snippet; page: Page } | null {
  for (const page of pages) {
    const snippet = page.snippets.find((s) => s.id === id);
    if (snippet) return { snippet, page };
  }
  return null;
}

/**
 * Labels handed out in the order the cells are read on screen (row, then column), whatever the order of the
 * list; the result lines up with `placed`.
 */
export function inReadingOrder(placed: readonly PlacedSnippet[], labels: readonly string[]): string[] {
  const order = placed.map((_, i) => i).sort((a, b) => placed[a].row - placed[b].row || placed[a].col - placed[b].col);
  const byCell = new Array<string>(placed.length);
  order.forEach((cell, k) => (byCell[cell] = labels[k]));
  return byCell;
}

/** The hint labels of a page: its placed snippets, or as many clipboard entries as its grid shows. */
export function labelsOf(
  page: Page | undefined,
  placed: readonly PlacedSnippet[],
  clipboardCount: number,
  letters: ReadonlySet<string>,
) {
  if (!page) return [];
  if (!isClipboardPage(page)) return inReadingOrder(placed, hintLabels(placed.length, letters));
  const { cols, rows } = layoutForBudget(page.cell_budget);
  return hintLabels(Math.min(clipboardCount, cols * rows), letters);
}

/** The page shown as the keys see it: at `index` of the newest configuration, drawn or not. */
export function pageAtKeyTime(config: AppConfig | null, index: number, clipboardCount: number) {
  const all = config?.pages ?? [];
  const shownNow = all[Math.min(index, Math.max(0, all.length - 1))];
  if (!shownNow) return null;
  const placedNow = isClipboardPage(shownNow) ? noPlaced : placedOn(shownNow);
  const lettersNow = shortcutLetters(shortcutsInForce(config));
  return { page: shownNow, placed: placedNow, hints: labelsOf(shownNow, placedNow, clipboardCount, lettersNow) };
}
