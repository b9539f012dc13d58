// Grid shapes a page's cell budget maps to, and the placement arithmetic that the overlay grid and the
// grid editor share. Columns and rows are zero-based.
import type { Snippet } from "./model";

export interface GridLayout {
  cols: number;
  rows: number;
  total: number;
}

export interface GridShape {
  cols: number;
  rows: number;
}

export interface PlacedSnippet {
  snippet: Snippet;
  col: number;
  row: number;
  colSpan: number;
  rowSpan: number;
}

/** Cell ids by row, then column; null where no snippet covers the cell. */
export type Occupancy = (string | null)[][];

const layout = (cols: number, rows: number): GridLayout => ({ cols, rows, total: cols * rows });

// Neither cols nor rows ever falls from one entry to the next, so a snippet inside an earlier layout stays
// inside every later one.
export const gridLayouts: readonly GridLayout[] = [
  layout(3, 1),
  layout(3, 2),
  layout(4, 2),
  layout(4, 3),
  layout(5, 3),
  layout(5, 4),
  layout(6, 4),
  layout(6, 5),
  layout(7, 5),
  layout(7, 6),
  layout(8, 6),
  layout(8, 7),
  layout(8, 8),
];

const largestLayout = gridLayouts[gridLayouts.length - 1];

export function layoutForBudget(budget: number): GridShape {
  // Anything but a number (null, a text such as "10", NaN from an imported page) takes the last row, as a
  // budget beyond the table does; a comparison would turn null into 0 and "10" into 10.
  const found = (typeof budget === "number" && gridLayouts.find((l) => l.total >= budget)) || largestLayout;
  return { cols: found.cols, rows: found.rows };
}

/** Small grids enlarge their cells' fonts, gaps and paddings; 6 x 4 and larger keep the scale 1. */
export function cellScaleFor(cols: number, rows: number): number {
  return Math.min(2.2, Math.max(1, Math.sqrt(24 / (cols * rows))));
}

export function isPlaced(snippet: Snippet): boolean {
  return typeof snippet.col === "number" && typeof snippet.row === "number";
}

export function usedCells(snippets: readonly Snippet[]): number {
  return snippets.filter(isPlaced).reduce((sum, s) => sum + s.col_span * s.row_span, 0);
}

export function minBudgetForCells(snippets: readonly Snippet[]): number {
  const n = usedCells(snippets);
  if (n <= 0) return gridLayouts[0].total;
  return (gridLayouts.find((l) => l.total >= n) ?? largestLayout).total;
}

/** True when the snippet's top-left cell is a cell of a cols x rows grid. */
export function startsInGrid(snippet: Snippet, cols: number, rows: number): boolean {
  const isCell = (n: number | null | undefined, count: number) => Number.isInteger(n) && (n as number) >= 0 && (n as number) < count;
  return isCell(snippet.col, cols) && isCell(snippet.row, rows);
}

/**
 * What a cols x rows grid draws of its snippets: those whose top-left cell lies inside it, their spans cut at
 * its edges (at least 1). The rest stay placed where the configuration says and are not drawn: a
 * configuration may hold any 32-bit place or span, and the web engine would lay out a track for every
 * column such a number names.
 */
export function placedSnippets(snippets: readonly Snippet[], cols: number, rows: number): PlacedSnippet[] {
  const span = (n: number, room: number) => (Number.isInteger(n) ? Math.min(room, Math.max(1, n)) : 1);
  return snippets
    .filter((s) => startsInGrid(s, cols, rows))
    .map((snippet) => {
      const col = snippet.col as number;
      const row = snippet.row as number;
      return { snippet, col, row, colSpan: span(snippet.col_span, cols - col), rowSpan: span(snippet.row_span, rows - row) };
    });
}

export function buildOccupancy(snippets: readonly Snippet[], cols: number, rows: number): Occupancy {
  const grid: Occupancy = Array.from({ length: rows }, () => Array<string | null>(cols).fill(null));
  // Clipped at the grid's edges; a later snippet wins a cell that two share.
  for (const p of placedSnippets(snippets, cols, rows)) {
    for (let r = p.row; r < p.row + p.rowSpan; r++) {
      for (let c = p.col; c < p.col + p.colSpan; c++) grid[r][c] = p.snippet.id;
    }
  }
  return grid;
}

export function canPlace(
  occupancy: Occupancy,
  col: number,
  row: number,
  colSpan: number,
  rowSpan: number,
  cols: number,
  rows: number,
): boolean {
  if (col < 0 || row < 0 || col + colSpan > cols || row + rowSpan > rows) return false;
  for (let r = row; r < row + rowSpan; r++) {
    for (let c = col; c < col + colSpan; c++) if (occupancy[r]?.[c] != null) return false;
  }
  return true;
}

/**
 * The snippets brought inside a grid: spans of at least 1 and at most the grid's columns and rows, a placed
 * snippet whose top-left cell lies outside the grid unplaced, one that sticks out cut at the grid's edge (the
 * part the overlay shows anyway). The same list when nothing needs it. For pages that come from outside (an
 * imported bundle), never for the user's own configuration, whose places stay as they are.
 */
export function fitToGrid(snippets: Snippet[], cols: number, rows: number): Snippet[] {
  const within = (n: number, max: number) => (Number.isInteger(n) ? Math.min(max, Math.max(1, n)) : 1);
  const isCell = (n: number | null, count: number) => typeof n === "number" && Number.isInteger(n) && n >= 0 && n < count;
  let changed = false;
  const out = snippets.map((s) => {
    let { col, row } = s;
    let colSpan = within(s.col_span, cols);
    let rowSpan = within(s.row_span, rows);
    if (isPlaced(s)) {
      if (isCell(col, cols) && isCell(row, rows)) {
        colSpan = Math.min(colSpan, cols - (col as number));
        rowSpan = Math.min(rowSpan, rows - (row as number));
      } else {
        col = null;
        row = null;
      }
    }
    if (col === s.col && row === s.row && colSpan === s.col_span && rowSpan === s.row_span) return s;
    changed = true;
    return { ...s, col, row, col_span: colSpan, row_span: rowSpan };
  });
  return changed ? out : snippets;
}
