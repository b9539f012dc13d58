// The view of a clipboard page, drawn in place of the snippet grid: one cell per history entry, newest at
// the top left, text as plain text and images as thumbnails. A click restores the entry.
import { memo, type CSSProperties, type RefObject } from "react";
import type { ClipboardItem } from "../shared/model";
import { cutText } from "../shared/text";
import "./clipboardGrid.css";
import { CellShadow, HintVeil } from "./SnippetCell";

export interface ClipboardGridProps {
  /** The element the screenshot renders. */
  gridRef: RefObject<HTMLDivElement | null>;
  items: readonly ClipboardItem[];
  cols: number;
  rows: number;
  cellScale: number;
  /** The position taken from a copied mark "clip-" + position, or null. */
  copiedIndex: number | null;
  /** Labels of the first min(items, cols × rows) items. */
  hints: readonly string[];
  hintBuffer: string;
  onRestore(index: number): void;
}

export const emptyClipboardText = "Copy anything and it lands here.";

// A cell shows at most five lines, of at most a few hundred characters each even on a wide screen: the
// rest of a text is never handed to the engine, so a copy of megabytes costs what a short one does.
export const clipPreviewChars = 2000;
// One line more than the cell shows, so that the cut text still ends in the cell's ellipsis.
const clipPreviewLines = 6;

/** The start of a clipboard text that a cell can show. */
export function clipPreview(text: string): string {
  const end = Math.min(text.length, clipPreviewChars);
  let breaks = 0;
  for (let i = 0; i < end; i++) {
    // A line break is a place to cut as it stands.
    if (text.charCodeAt(i) === 10 && ++breaks === clipPreviewLines) return text.slice(0, i);
  }
  return cutText(text, end);
}

/**
 * Keys that follow the entries, not their cells: a new copy inserts one cell at the top left and the
 * others only move, so their texts are not laid out again. Equal entries are told apart by their order.
 */
export function clipKeys(items: readonly ClipboardItem[]): string[] {
  const seen = new Map<string, number>();
  return items.map((item) => {
    const base =
      item.type === "image"
        ? `i:${item.width}x${item.height}:${item.data_url.length}:${item.data_url.slice(-48)}`
        : `t:${item.text.length}:${clipPreview(item.text)}`;
    const n = seen.get(base) ?? 0;
    seen.set(base, n + 1);
    return `${base}#${n}`;
  });
}
const restoreTooltip = "Click to copy back to the clipboard";

function KindIcon({ image }: { image: boolean }) {
  return (
    <span className="clip-cell-icon" aria-hidden="true">
      <svg width="12" height="12" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2"
        strokeLinecap="round" strokeLinejoin="round">
        {image ? (
          <>
            <rect x="3" y="3" width="18" height="18" rx="2" />
            <circle cx="8.5" cy="8.5" r="1.5" />
            <polyline points="21 15 16 10 5 21" />
          </>
        ) : (
          <>
            <line x1="4" y1="7" x2="20" y2="7" />
            <line x1="4" y1="12" x2="20" y2="12" />
            <line x1="4" y1="17" x2="14" y2="17" />
          </>
        )}
      </svg>
    </span>
  );
}

function HintBadge({ label, buffer, matching }: { label: string; buffer: string; matching: boolean }) {
  return (
    <span className={matching ? "hint-badge hint-badge-active" : "hint-badge"}>
      {[...label].map((ch, i) => (
        <span key={i} className={matching && i < buffer.length ? "hint-char-matched" : undefined}>
          {ch}
        </span>
      ))}
    </span>
  );
}

interface ClipCellProps {
  item: ClipboardItem;
  index: number;
  col: number;
  row: number;
  copied: boolean;
  hint: string | undefined;
  hintBuffer: string;
  onRestore(index: number): void;
}

const ClipCell = memo(function ClipCell({ item, index, col, row, copied, hint, hintBuffer, onRestore }: ClipCellProps) {
  const typing = hintBuffer !== "";
  const matching = typing && hint !== undefined && hint.startsWith(hintBuffer);
  const classes = ["snippet-cell", "clip-cell", copied && "copied", typing && !matching && "hint-dimmed", matching && "hint-matching"];
  const image = item.type === "image";
  return (
    <>
    <div className={classes.filter(Boolean).join(" ")} style={{ gridColumn: col, gridRow: row }} title={restoreTooltip}
      onClick={() => onRestore(index)}>
      {hint !== undefined && <HintBadge label={hint} buffer={hintBuffer} matching={matching} />}
      <KindIcon image={image} />
      <div className="clip-cell-body">
        {image ? (
          <img className="clip-thumb" src={item.data_url} alt="Clipboard image" draggable={false} />
        ) : (
          <span className="clip-text">{clipPreview(item.text)}</span>
        )}
      </div>
    </div>
    <CellShadow gridColumn={col} gridRow={row} />
    </>
  );
});

export function ClipboardGrid({ gridRef, items, cols, rows, cellScale, copiedIndex, hints, hintBuffer, onRestore }: ClipboardGridProps) {
  const style = { "--grid-cols": cols, "--grid-rows": rows, "--cell-scale": cellScale } as CSSProperties;
  const cells = [];
  // Entries beyond the grid's cells are not shown.
  const shown = items.slice(0, cols * rows);
  const keys = clipKeys(shown);
  for (let i = 0; i < cols * rows; i++) {
    const col = (i % cols) + 1;
    const row = Math.floor(i / cols) + 1;
    const item = shown[i];
    cells.push(
      item === undefined ? (
        <div key={`empty-${i}`} className="grid-empty-cell" style={{ gridColumn: col, gridRow: row }} />
      ) : (
        <ClipCell key={keys[i]} item={item} index={i} col={col} row={row} copied={copiedIndex === i}
          hint={i < hints.length ? hints[i] : undefined} hintBuffer={hintBuffer} onRestore={onRestore} />
      ),
    );
  }
  return (
    <div ref={gridRef} className="page-grid clipboard-grid" style={style}>
      {cells}
      {items.length === 0 && <div className="clipboard-empty">{emptyClipboardText}</div>}
      <HintVeil typing={hintBuffer !== ""} />
    </div>
  );
}
