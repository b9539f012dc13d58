// The view of a clipboard page, drawn in place of the snippet grid. Its items, their faces and the restore
// on a click are the clipboard history's own.
import type { CSSProperties, RefObject } from "react";
import type { ClipboardItem } from "../shared/model";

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

export function ClipboardGrid({ gridRef, cols, rows, cellScale }: ClipboardGridProps) {
  const style = { "--grid-cols": cols, "--grid-rows": rows, "--cell-scale": cellScale } as CSSProperties;
  return <div ref={gridRef} className="page-grid clipboard-grid" style={style} />;
}
