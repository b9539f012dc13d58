// The grid of the page shown: empty cells where no snippet lies, then every placed snippet at its place.
import type { CSSProperties, RefObject } from "react";
import { buildOccupancy, cellScaleFor, layoutForBudget, type PlacedSnippet } from "../shared/grid";
import type { LiveValues, Page, Snippet } from "../shared/model";
import { SnippetCell } from "./SnippetCell";

export interface SnippetGridProps {
  gridRef: RefObject<HTMLDivElement | null>;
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
    <div ref={gridRef} className="page-grid" style={style}>
      {empty}
      {placed.map((p, i) => (
        <SnippetCell
          key={p.snippet.id}
          placed={p}
          onCopy={props.onCopy}
          copiedId={props.copiedId}
          runningCommandId={props.runningCommandId}
          isPlaceholderActive={props.placeholderSnippetId === p.snippet.id}
          hintLabel={hints[i]}
          hintBuffer={props.hintBuffer}
          liveEntry={Object.hasOwn(liveValues, p.snippet.id) ? liveValues[p.snippet.id] : undefined}
        />
      ))}
    </div>
  );
}
