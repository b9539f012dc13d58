// Writing a library page as a list of rows: name, content, description, then optionally the span and the type.
// Each snippet goes to the first free spot (row by row) where it fits, in the order written; when that order
// leaves one without room, the page is packed largest first instead. A snippet that still finds no room stays
// unplaced, which the library's data test reports.
import { layoutForBudget } from "../shared/grid";
import type { Page, Snippet } from "../shared/model";

/** Columns x rows: "2x1" is the default. */
export type Span = "1x1" | "2x1" | "3x1" | "2x2" | "3x2" | "1x2";
export type SnippetType = "text" | "link" | "code" | "countdown" | "secret" | "file" | "showcase" | "color";
export type Row = readonly [name: string, content: string, description: string, span?: Span, type?: SnippetType];

export interface PageContent {
  description: string;
  rows: readonly Row[];
}

interface Shaped {
  name: string;
  content: string;
  description: string;
  content_type: SnippetType;
  col_span: number;
  row_span: number;
}

function shape(row: Row): Shaped {
  const [name, content, description, span = "2x1", type = "text"] = row;
  const [cols, rows] = span.split("x").map(Number);
  return { name, content, description, content_type: type, col_span: cols, row_span: rows };
}

type Spot = { col: number; row: number } | null;

function firstFit(items: readonly Shaped[], cols: number, rows: number): Spot[] {
  const taken = Array.from({ length: rows }, () => Array<boolean>(cols).fill(false));
  const fits = (c: number, r: number, s: Shaped) => {
    if (c + s.col_span > cols || r + s.row_span > rows) return false;
    for (let y = r; y < r + s.row_span; y++) for (let x = c; x < c + s.col_span; x++) if (taken[y][x]) return false;
    return true;
  };
  return items.map((s) => {
    for (let r = 0; r < rows; r++) {
      for (let c = 0; c < cols; c++) {
        if (!fits(c, r, s)) continue;
        for (let y = r; y < r + s.row_span; y++) for (let x = c; x < c + s.col_span; x++) taken[y][x] = true;
        return { col: c, row: r };
      }
    }
    return null;
  });
}

function place(items: readonly Shaped[], cols: number, rows: number): Spot[] {
  const inOrder = firstFit(items, cols, rows);
  if (inOrder.every(Boolean)) return inOrder;
  const bySize = items.map((s, i) => ({ s, i })).sort((a, b) => b.s.col_span * b.s.row_span - a.s.col_span * a.s.row_span);
  const packed = firstFit(
    bySize.map((e) => e.s),
    cols,
    rows,
  );
  const spots: Spot[] = Array(items.length).fill(null);
  bySize.forEach((e, k) => (spots[e.i] = packed[k]));
  return spots;
}

export interface TemplateOptions {
  id: string;
  stem: string;
  name: string;
  cellBudget: number;
  color?: string;
  emoji?: string;
}

export function buildTemplate(opts: TemplateOptions, rows: readonly Row[]): Page {
  const { cols, rows: gridRows } = layoutForBudget(opts.cellBudget);
  const items = rows.map(shape);
  const spots = place(items, cols, gridRows);
  const snippets: Snippet[] = items.map((s, i) => ({
    id: `tl-${opts.stem}-${i + 1}`,
    name: s.name,
    content: s.content,
    description: s.description,
    content_type: s.content_type,
    col: spots[i]?.col ?? null,
    row: spots[i]?.row ?? null,
    col_span: s.col_span,
    row_span: s.row_span,
  }));
  const page: Page = { id: `tl-${opts.id}`, name: opts.name, cell_budget: opts.cellBudget, snippets };
  if (opts.color !== undefined) page.color = opts.color;
  if (opts.emoji !== undefined) page.emoji = opts.emoji;
  return page;
}
