// The grid of the grid editor: placed snippets, free cells, the drawn rectangle and the move ghosts. Kept
// apart from the form so that typing in the form does not draw the grid again.
import { memo, type MouseEvent as ReactMouseEvent, type RefObject } from "react";
import { startsInGrid, type Occupancy } from "../../shared/grid";
import type { Snippet } from "../../shared/model";
import type { MoveTarget, Rect } from "./gridRules";

export interface MovePreview extends MoveTarget {
  snippetId: string;
}

export interface GridCanvasProps {
  gridRef: RefObject<HTMLDivElement | null>;
  cols: number;
  rows: number;
  snippets: readonly Snippet[];
  occupancy: Occupancy;
  hiddenId: string | null;
  selectedId: string | null;
  selecting: boolean;
  preview: MovePreview | null;
  rect: Rect | null;
  rectValid: boolean;
  rectLabel: string;
  onGridMouseDown(e: ReactMouseEvent<HTMLDivElement>): void;
  onGridMouseMove(e: ReactMouseEvent<HTMLDivElement>): void;
  onGridMouseUp(e: ReactMouseEvent<HTMLDivElement>): void;
  onSnippetMouseDown(snippet: Snippet, e: ReactMouseEvent<HTMLDivElement>): void;
}

function TypeMarker({ snippet }: { snippet: Snippet }) {
  switch (snippet.content_type) {
    case "image":
      return <>🖼️ </>;
    case "color":
      return <span className="ge-color-dot" style={{ background: snippet.content }} />;
    case "link":
      return <>🔗 </>;
    case "code":
      return <>💻 </>;
    case "file":
      return <>📂 </>;
    case "countdown":
      return <>⏳ </>;
    case "secret":
      return <>🔒 </>;
    case "command":
      return <>🖥️ </>;
    default:
      return null;
  }
}

// Grid lines of a rectangle, clipped to the grid: a snippet that sticks out while a smaller size is only
// previewed is drawn cut at the edge instead of growing the grid.
function area(col: number, row: number, colSpan: number, rowSpan: number, cols: number, rows: number) {
  return {
    gridColumn: `${col + 1} / span ${Math.max(1, Math.min(colSpan, cols - col))}`,
    gridRow: `${row + 1} / span ${Math.max(1, Math.min(rowSpan, rows - row))}`,
  };
}

const SnippetTile = memo(function SnippetTile({
  snippet,
  cols,
  rows,
  className,
  onMouseDown,
}: {
  snippet: Snippet;
  cols: number;
  rows: number;
  className: string;
  onMouseDown(snippet: Snippet, e: ReactMouseEvent<HTMLDivElement>): void;
}) {
  const col = snippet.col as number;
  const row = snippet.row as number;
  return (
    <div
      className={className}
      data-snippet-id={snippet.id}
      style={area(col, row, snippet.col_span, snippet.row_span, cols, rows)}
      onMouseDown={(e) => onMouseDown(snippet, e)}
    >
      <div className="ge-snippet-name">
        <TypeMarker snippet={snippet} />
        {snippet.name}
      </div>
      <div className="ge-snippet-size">
        {snippet.col_span}x{snippet.row_span}
      </div>
    </div>
  );
});

export const GridCanvas = memo(function GridCanvas(p: GridCanvasProps) {
  const { cols, rows, occupancy, rect, preview } = p;
  const byId = new Map(p.snippets.map((s) => [s.id, s]));
  const moving = preview ? byId.get(preview.snippetId) : undefined;
  const partner = preview?.swapWith ? byId.get(preview.swapWith) : undefined;

  const gridClasses = ["ge-grid"];
  if (p.selecting) gridClasses.push("ge-selecting");
  if (preview) gridClasses.push("ge-moving-mode");

  const inRect = (col: number, row: number) =>
    rect !== null && col >= rect.col && col < rect.col + rect.colSpan && row >= rect.row && row < rect.row + rect.rowSpan;

  const empties = [];
  for (let row = 0; row < rows; row++) {
    for (let col = 0; col < cols; col++) {
      if (occupancy[row][col] != null) continue;
      const mark = inRect(col, row) ? (p.rectValid ? " ge-sel-valid" : " ge-sel-invalid") : "";
      empties.push(
        <div
          key={`${col}:${row}`}
          className={`ge-empty${mark}`}
          data-col={col}
          data-row={row}
          style={{ gridColumn: col + 1, gridRow: row + 1 }}
        />,
      );
    }
  }

  return (
    <div
      ref={p.gridRef}
      role="group"
      aria-label="Snippet grid"
      className={gridClasses.join(" ")}
      style={{ "--ge-cols": cols, "--ge-rows": rows } as React.CSSProperties}
      onMouseDown={p.onGridMouseDown}
      onMouseMove={p.onGridMouseMove}
      onMouseUp={p.onGridMouseUp}
    >
      {p.snippets.map((s) => {
        // Outside the grid (or a previewed smaller one): not drawn, still placed.
        if (s.id === p.hiddenId || !startsInGrid(s, cols, rows)) return null;
        let className = "ge-snippet";
        if (s.id === p.selectedId) className += " ge-selected";
        if (s.id === preview?.snippetId) className += " ge-moving";
        if (s.id === preview?.swapWith) className += " ge-swap-target";
        return (
          <SnippetTile
            key={s.id}
            snippet={s}
            cols={cols}
            rows={rows}
            className={className}
            onMouseDown={p.onSnippetMouseDown}
          />
        );
      })}
      {preview && moving && (
        <div
          className={`ge-move-ghost ${preview.valid ? "valid" : "invalid"}`}
          style={area(preview.targetCol, preview.targetRow, moving.col_span, moving.row_span, cols, rows)}
        >
          {moving.name}
        </div>
      )}
      {preview && preview.valid && moving && partner && moving.col !== null && moving.row !== null && (
        <div
          className="ge-move-ghost ge-swap-ghost valid"
          style={area(moving.col, moving.row, partner.col_span, partner.row_span, cols, rows)}
        >
          {partner.name}
        </div>
      )}
      {empties}
      {rect && (
        <div
          className={`ge-selection ${p.rectValid ? "valid" : "invalid"}`}
          style={area(rect.col, rect.row, rect.colSpan, rect.rowSpan, cols, rows)}
        >
          <span className="ge-selection-name">{p.rectLabel}</span>
          <span className="ge-selection-size">
            {rect.colSpan}x{rect.rowSpan}
          </span>
        </div>
      )}
    </div>
  );
});
