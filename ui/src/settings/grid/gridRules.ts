// The grid editor's arithmetic: the cell under the pointer, where a dragged snippet lands (or whom it swaps
// with), the drawn rectangle and the snippets that stick out of a grid.
import { buildOccupancy, canPlace, isPlaced } from "../../shared/grid";
import type { Snippet } from "../../shared/model";

/** The hit test's spacing between cells; the grid is drawn with 5 px gaps and 8 px padding. */
export const hitSpacingPx = 6;
/** A press becomes a move once the pointer has travelled this far from the press point. */
export const moveThresholdPx = 5;

export interface Cell {
  col: number;
  row: number;
}

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** The cell under a point of the grid's box; a point outside gives the nearest edge cell. */
export function cellAt(box: Box, cols: number, rows: number, x: number, y: number): Cell {
  const cellWidth = (box.width - (cols - 1) * hitSpacingPx) / cols;
  const cellHeight = (box.height - (rows - 1) * hitSpacingPx) / rows;
  const col = Math.floor((x - box.left) / (cellWidth + hitSpacingPx));
  const row = Math.floor((y - box.top) / (cellHeight + hitSpacingPx));
  return { col: Math.max(0, Math.min(cols - 1, col)), row: Math.max(0, Math.min(rows - 1, row)) };
}

export interface Rect {
  col: number;
  row: number;
  colSpan: number;
  rowSpan: number;
}

export function selectionRect(start: Cell | null, end: Cell | null): Rect | null {
  if (!start || !end) return null;
  return {
    col: Math.min(start.col, end.col),
    row: Math.min(start.row, end.row),
    colSpan: Math.abs(end.col - start.col) + 1,
    rowSpan: Math.abs(end.row - start.row) + 1,
  };
}

export interface MoveTarget {
  targetCol: number;
  targetRow: number;
  valid: boolean;
  swapWith: string | null;
}

/** Where a placed snippet would land when its top-left is wanted at (c, r), and the snippet it would swap with. */
export function moveTarget(
  snippets: readonly Snippet[],
  moving: Snippet,
  c: number,
  r: number,
  cols: number,
  rows: number,
): MoveTarget {
  const col = Math.max(0, Math.min(cols - moving.col_span, c));
  const row = Math.max(0, Math.min(rows - moving.row_span, r));
  const at = (valid: boolean, swapWith: string | null = null): MoveTarget => ({
    targetCol: col,
    targetRow: row,
    valid,
    swapWith,
  });
  if (col === moving.col && row === moving.row) return at(true);

  const others = snippets.filter((s) => s.id !== moving.id);
  if (canPlace(buildOccupancy(others, cols, rows), col, row, moving.col_span, moving.row_span, cols, rows)) return at(true);

  const hit = new Set<string>();
  const all = buildOccupancy(others, cols, rows);
  for (let y = row; y < Math.min(rows, row + moving.row_span); y++) {
    for (let x = col; x < Math.min(cols, col + moving.col_span); x++) {
      const id = all[y]?.[x];
      if (id != null) hit.add(id);
    }
  }
  if (hit.size !== 1 || moving.col === null || moving.row === null) return at(false);
  const partnerId = [...hit][0];
  const partner = others.find((s) => s.id === partnerId);
  if (!partner) return at(false);

  const rest = buildOccupancy(
    others.filter((s) => s.id !== partnerId),
    cols,
    rows,
  );
  if (!canPlace(rest, col, row, moving.col_span, moving.row_span, cols, rows)) return at(false);
  for (let y = row; y < row + moving.row_span; y++) for (let x = col; x < col + moving.col_span; x++) rest[y][x] = moving.id;
  if (!canPlace(rest, moving.col, moving.row, partner.col_span, partner.row_span, cols, rows)) return at(false);
  return at(true, partnerId);
}

/** The snippets with every placed one that sticks out of the grid unplaced (spans kept); null when none does. */
export function unplaceOutside(snippets: readonly Snippet[], cols: number, rows: number): Snippet[] | null {
  let changed = false;
  const next = snippets.map((s) => {
    if (!isPlaced(s)) return s;
    if ((s.col as number) + s.col_span <= cols && (s.row as number) + s.row_span <= rows) return s;
    changed = true;
    return { ...s, col: null, row: null };
  });
  return changed ? next : null;
}
