// The grid of one page: empty cells where no snippet lies, then every placed snippet at its place.
import type { CSSProperties, RefObject } from "react";
import { buildOccupancy, cellScaleFor, layoutForBudget, type PlacedSnippet } from "../shared/grid";
import type { LiveValues, Page, Snippet } from "../shared/model";
import { HintVeil, SnippetCell } from "./SnippetCell";

export interface SnippetGridProps {
  /** Set on the shown grid only: the element the screenshot renders. */
  gridRef?: RefObject<HTMLDivElement | null>;
  /** A grid kept drawn for a later visit of its page, out of sight and out of reach of the pointer. */
  hidden?: boolean;
  page: Page;
  placed: readonly PlacedSnippet[];
  onCopy(snippet: Snippet): void;
  copiedId: string | null;
  runningCommandId: string | null;
  placeholderSnippetId: string | null;
  hints: readonly string[];
  hintBuffer: string;
  liveValues: LiveValues;
}

export function SnippetGrid(props: SnippetGridProps) {
  const { gridRef, page, placed, hints, liveValues } = props;
  const { cols, rows } = layoutForBudget(page.cell_budget);
  const occupancy = buildOccupancy(page.snippets, cols, rows);
  const style = { "--grid-cols": cols, "--grid-rows": rows, "--cell-scale": cellScaleFor(cols, rows) } as CSSProperties;

  const empty = [];
  for (let r = 0; r < rows; r++) {
    for (let c = 0; c < cols; c++) {
      if (occupancy[r][c] === null) {
        empty.push(<div key={`e-${r}-${c}`} className="grid-empty-cell" style={{ gridColumn: c + 1, gridRow: r + 1 }} />);
      }
    }
  }

  return (
    <div
      ref={gridRef}
      className={props.hidden ? "page-grid page-grid-kept" : "page-grid"}
      style={style}
      data-page-id={page.id}
      aria-hidden={props.hidden ? true : undefined}
    >
      {empty}
      {placed.map((p, i) => (
        <SnippetCell
          key={p.snippet.id}
          placed={p}
          onCopy={props.onCopy}
          copied={props.copiedId === p.snippet.id}
          running={props.runningCommandId === p.snippet.id}
          isPlaceholderActive={props.placeholderSnippetId === p.snippet.id}
          hintLabel={hints[i]}
          hintBuffer={props.hintBuffer}
          liveEntry={Object.hasOwn(liveValues, p.snippet.id) ? liveValues[p.snippet.id] : undefined}
        />
      ))}
      <HintVeil typing={props.hintBuffer !== ""} />
    </div>
  );
}
