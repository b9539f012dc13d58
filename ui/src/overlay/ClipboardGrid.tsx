// The view of a clipboard page, drawn in place of the snippet grid: one cell per history entry, newest at
// the top left, text as plain text and images as thumbnails. A click restores the entry.
import type { CSSProperties, RefObject } from "react";
import type { ClipboardItem } from "../shared/model";
import "./clipboardGrid.css";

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
  place: CSSProperties;
  copied: boolean;
  hint: string | undefined;
  hintBuffer: string;
  onRestore(index: number): void;
}

function ClipCell({ item, index, place, copied, hint, hintBuffer, onRestore }: ClipCellProps) {
  const typing = hintBuffer !== "";
  const matching = typing && hint !== undefined && hint.startsWith(hintBuffer);
  const classes = ["snippet-cell", "clip-cell", copied && "copied", typing && !matching && "hint-dimmed", matching && "hint-matching"];
  const image = item.type === "image";
  return (
    <div className={classes.filter(Boolean).join(" ")} style={place} title={restoreTooltip} onClick={() => onRestore(index)}>
      {hint !== undefined && <HintBadge label={hint} buffer={hintBuffer} matching={matching} />}
      <KindIcon image={image} />
      <div className="clip-cell-body">
        {image ? (
          <img className="clip-thumb" src={item.data_url} alt="Clipboard image" draggable={false} />
        ) : (
          <span className="clip-text">{item.text}</span>
        )}
      </div>
    </div>
  );
}

export function ClipboardGrid({ gridRef, items, cols, rows, cellScale, copiedIndex, hints, hintBuffer, onRestore }: ClipboardGridProps) {
  const style = { "--grid-cols": cols, "--grid-rows": rows, "--cell-scale": cellScale } as CSSProperties;
  const cells = [];
  // Entries beyond the grid's cells are not shown.
  for (let i = 0; i < cols * rows; i++) {
    const place: CSSProperties = { gridColumn: (i % cols) + 1, gridRow: Math.floor(i / cols) + 1 };
    const item = items[i];
    cells.push(
      item === undefined ? (
        <div key={`empty-${i}`} className="grid-empty-cell" style={place} />
      ) : (
        <ClipCell key={`clip-${i}`} item={item} index={i} place={place} copied={copiedIndex === i}
          hint={i < hints.length ? hints[i] : undefined} hintBuffer={hintBuffer} onRestore={onRestore} />
      ),
    );
  }
  return (
    <div ref={gridRef} className="page-grid clipboard-grid" style={style}>
      {cells}
      {items.length === 0 && <div className="clipboard-empty">{emptyClipboardText}</div>}
    </div>
  );
}
