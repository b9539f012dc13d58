// The snippet grids of the pages shown lately stay drawn, stacked in one place with all but the shown one
// hidden, so that going back to a page only shows its grid again: no new elements, no new style or layout
// of 64 cells, no new highlighting or fitting.
import { memo, useMemo, useState, type ReactNode, type RefObject } from "react";
import { layoutForBudget, placedSnippets, type PlacedSnippet } from "../shared/grid";
import type { LiveValues, Page, Snippet } from "../shared/model";
import { hintLabels } from "./hints";
import { SnippetGrid } from "./SnippetGrid";

/** Enough for the pages one moves between; a full page keeps about a thousand elements and boxes. */
export const keptGridLimit = 6;

/**
 * The ids of the pages whose grids stay drawn, most recently shown first: the shown one (null when no
 * snippet grid is shown) moves to the front, pages no longer among `pageIds` go, and at most `limit` stay.
 * Gives back `kept` itself when nothing changes.
 */
export function keepShown(kept: readonly string[], shownId: string | null, pageIds: readonly string[], limit: number): readonly string[] {
  const exists = new Set(pageIds);
  const next = [...(shownId !== null && exists.has(shownId) ? [shownId] : []), ...kept.filter((id) => id !== shownId && exists.has(id))].slice(
    0,
    limit,
  );
  return next.length === kept.length && next.every((id, i) => id === kept[i]) ? kept : next;
}

/** The pages whose grids stay drawn, given the snippet grid shown now (`shownId`, null for none). */
export function useKeptPages(pages: readonly Page[], shownId: string | null): readonly Page[] {
  const [keptIds, setKeptIds] = useState<readonly string[]>([]);
  const snippetPageIds = useMemo(() => pages.filter((p) => p.kind !== "clipboard").map((p) => p.id), [pages]);
  const kept = keepShown(keptIds, shownId, snippetPageIds, keptGridLimit);
  if (kept !== keptIds) setKeptIds(kept);
  return useMemo(() => pages.filter((p) => kept.includes(p.id)), [pages, kept]);
}

const placedBySnippets = new WeakMap<readonly Snippet[], { budget: number; placed: readonly PlacedSnippet[] }>();

/**
 * The drawn snippets of a page, the same array for the same snippets and size, so that cells keep equal
 * props: a page renamed, or given another emoji or colour, draws none of its cells again.
 */
export function placedOn(page: Page): readonly PlacedSnippet[] {
  const held = placedBySnippets.get(page.snippets);
  if (held && held.budget === page.cell_budget) return held.placed;
  const { cols, rows } = layoutForBudget(page.cell_budget);
  const placed = placedSnippets(page.snippets, cols, rows);
  placedBySnippets.set(page.snippets, { budget: page.cell_budget, placed });
  return placed;
}

/** What only the shown grid draws: the marks of uses, dialogs, typed hints and live values. */
export interface ShownGridState {
  gridRef: RefObject<HTMLDivElement | null>;
  copiedId: string | null;
  runningCommandId: string | null;
  placeholderSnippetId: string | null;
  hints: readonly string[];
  hintBuffer: string;
  liveValues: LiveValues;
}

export interface KeptGridsProps {
  /** The kept pages, in the order of the configuration, so that no grid ever moves in the document. */
  pages: readonly Page[];
  /** The page whose grid is shown, or null while the picker or a clipboard page takes the place. */
  shownId: string | null;
  shown: ShownGridState;
  letters: ReadonlySet<string>;
  onCopy(snippet: Snippet): void;
  /** The picker or the clipboard page, drawn over the hidden grids. */
  children?: ReactNode;
}

const noLiveValues: LiveValues = {};

interface KeptGridProps {
  page: Page;
  /** Null while hidden: a hidden grid does not redraw, whatever the shown one does. */
  shown: ShownGridState | null;
  letters: ReadonlySet<string>;
  onCopy(snippet: Snippet): void;
}

const KeptGrid = memo(function KeptGrid({ page, shown, letters, onCopy }: KeptGridProps) {
  const placed = placedOn(page);
  if (shown) return <SnippetGrid page={page} placed={placed} onCopy={onCopy} {...shown} />;
  // At rest the grid carries its own hint labels, the ones it gets when shown, so only marks change then.
  return (
    <SnippetGrid
      hidden
      page={page}
      placed={placed}
      onCopy={onCopy}
      copiedId={null}
      runningCommandId={null}
      placeholderSnippetId={null}
      hints={hintLabels(placed.length, letters)}
      hintBuffer=""
      liveValues={noLiveValues}
    />
  );
});

export function KeptGrids({ pages, shownId, shown, letters, onCopy, children }: KeptGridsProps) {
  return (
    <div className="page-stack">
      {pages.map((p) => (
        <KeptGrid key={p.id} page={p} shown={p.id === shownId ? shown : null} letters={letters} onCopy={onCopy} />
      ))}
      {children}
    </div>
  );
}
