// The Pages tab's rules as plain functions: selection by pointer, the reorder index, adding, duplicating and
// deleting pages, and the grid size row. Each takes the current copy and gives a new one; nothing is edited
// in place.
import { gridLayouts, minBudgetForCells, type GridLayout } from "../../shared/grid";
import { defaultClipboardConfig } from "../../shared/clipboardPage";
import type { AppConfig, ClipboardConfig, Page } from "../../shared/model";
import { withDefaultPageHotkeys } from "../../shared/pageHotkeys";


export interface PointerModifiers {
  ctrl: boolean;
  meta: boolean;
  shift: boolean;
}

export interface SelectionState {
  bulk: ReadonlySet<string>;
  anchor: number | null;
}

export type RowPress =
  | { kind: "bulk"; selection: SelectionState }
  | { kind: "select"; pageId: string; clearBulk: boolean };

/** A primary press on a page row's body: Ctrl/Meta toggles, Shift adds a range, a plain press selects. */
export function pressRow(pages: readonly Page[], position: number, mods: PointerModifiers, state: SelectionState): RowPress {
  const id = pages[position].id;
  if (mods.ctrl || mods.meta) {
    const bulk = new Set(state.bulk);
    if (bulk.has(id)) bulk.delete(id);
    else bulk.add(id);
    return { kind: "bulk", selection: { bulk, anchor: position } };
  }
  if (mods.shift) {
    const from = state.anchor ?? position;
    const bulk = new Set(state.bulk);
    for (let i = Math.min(from, position); i <= Math.max(from, position); i++) if (pages[i]) bulk.add(pages[i].id);
    return { kind: "bulk", selection: { bulk, anchor: state.anchor } };
  }
  return { kind: "select", pageId: id, clearBulk: state.bulk.size > 0 };
}

/** Where a dragged page would land: before the row whose middle is nearest the pointer, or after it. */
export function dropPosition(rowMiddles: readonly number[], pointerY: number): number | null {
  if (rowMiddles.length === 0) return null;
  let nearest = 0;
  for (let i = 1; i < rowMiddles.length; i++) {
    if (Math.abs(rowMiddles[i] - pointerY) < Math.abs(rowMiddles[nearest] - pointerY)) nearest = i;
  }
  const position = nearest + (pointerY > rowMiddles[nearest] ? 1 : 0);
  return Math.max(0, Math.min(rowMiddles.length, position));
}

/** The page order after dropping the page at `from` on drop position `drop`; null when nothing moves. */
export function reorderPages(pages: readonly Page[], from: number, drop: number): Page[] | null {
  if (from < 0 || from >= pages.length) return null;
  const to = from < drop ? drop - 1 : drop;
  if (to === from) return null;
  const next = [...pages];
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved);
  return next;
}

/** The configuration with a page appended and, while one is free, the next default page hotkey. */
export function withAddedPage(config: AppConfig, page: Page): AppConfig {
  return withDefaultPageHotkeys({ ...config, pages: [...config.pages, page] }, [page.id]);
}

/** The name a page is shown by: its own, or "Page" and its position (from 1) while it has none. */
export function pageLabel(page: Page, position: number): { text: string; placeholder: boolean } {
  return page.name.trim() !== "" ? { text: page.name, placeholder: false } : { text: `Page ${position + 1}`, placeholder: true };
}

export function newPage(now: number): Page {
  return { id: `page-${now}`, name: "New Page", cell_budget: 24, snippets: [] };
}

/** A copy of the page with new ids taken from one time; no page hotkey is given to it. */
export function duplicatePage(page: Page, now: number): Page {
  return {
    ...page,
    id: `page-${now}`,
    name: `${page.name} (copy)`,
    snippets: page.snippets.map((s, i) => ({ ...s, id: `snp-${now}-${i}` })),
  };
}

export interface AfterDelete {
  config: AppConfig;
  selectedPageId: string | null;
  bulk: ReadonlySet<string>;
}

/** Removes pages; `page_hotkeys` keeps their entries. A selected page among them gives way to the first one left. */
export function deletePages(
  config: AppConfig,
  ids: ReadonlySet<string>,
  selectedPageId: string | null,
  bulk: ReadonlySet<string>,
): AfterDelete {
  const pages = config.pages.filter((p) => !ids.has(p.id));
  const selected = selectedPageId !== null && ids.has(selectedPageId) ? (pages[0]?.id ?? null) : selectedPageId;
  const left = new Set([...bulk].filter((id) => !ids.has(id)));
  return { config: { ...config, pages }, selectedPageId: selected, bulk: left };
}

/** Drops ids of pages that no longer exist; the same set when nothing is dropped. */
export function repairBulk(bulk: ReadonlySet<string>, pages: readonly Page[]): ReadonlySet<string> {
  const ids = new Set(pages.map((p) => p.id));
  const kept = [...bulk].filter((id) => ids.has(id));
  return kept.length === bulk.size ? bulk : new Set(kept);
}

/** The layout row of a budget: the exact total, else the first that holds it, else the first row. */
export function layoutRowOf(budget: number): number {
  const exact = gridLayouts.findIndex((l) => l.total === budget);
  if (exact >= 0) return exact;
  const holding = gridLayouts.findIndex((l) => l.total >= budget);
  return holding >= 0 ? holding : 0;
}

/** The smallest row the slider offers: the grid never holds fewer cells than the placed snippets cover. */
export function lowestLayoutRow(page: Page): number {
  const need = minBudgetForCells(page.snippets);
  const row = gridLayouts.findIndex((l) => l.total >= need);
  return row >= 0 ? row : gridLayouts.length - 1;
}

export function layoutRow(row: number): GridLayout {
  return gridLayouts[Math.max(0, Math.min(gridLayouts.length - 1, row))];
}

/** The page fitted to a budget: snippets that stick out of its grid lose their place and keep their spans. */
export function fitToBudget(page: Page, budget: number): Page {
  const layout = gridLayouts.find((l) => l.total === budget) ?? layoutRow(layoutRowOf(budget));
  let changed = false;
  const snippets = page.snippets.map((s) => {
    if (s.col === null || s.row === null || s.col === undefined || s.row === undefined) return s;
    if (s.col + s.col_span <= layout.cols && s.row + s.row_span <= layout.rows) return s;
    changed = true;
    return { ...s, col: null, row: null };
  });
  return changed || page.cell_budget !== budget ? { ...page, cell_budget: budget, snippets } : page;
}

export function setPageGridSize(page: Page, row: number): Page {
  return fitToBudget(page, layoutRow(row).total);
}

export function trimEmoji(page: Page, text: string): Page {
  const emoji = text.trim();
  const { emoji: _dropped, ...rest } = page;
  return emoji === "" ? rest : { ...page, emoji };
}

export function setPageColor(page: Page, hex: string | null): Page {
  const { color: _dropped, ...rest } = page;
  return hex === null ? rest : { ...page, color: hex };
}

export function clipboardOptions(page: Page): ClipboardConfig {
  return { ...defaultClipboardConfig(), ...(page.clipboard_config ?? {}) };
}

export function setClipboardHistorySize(page: Page, size: number): Page {
  return { ...page, cell_budget: size, clipboard_config: { ...clipboardOptions(page), buffer_size: size } };
}

export function updateClipboardConfig(page: Page, change: Partial<Pick<ClipboardConfig, "include_text" | "include_images">>): Page {
  return { ...page, clipboard_config: { ...clipboardOptions(page), ...change } };
}

export function replacePageIn(config: AppConfig, page: Page): AppConfig {
  return { ...config, pages: config.pages.map((p) => (p.id === page.id ? page : p)) };
}
