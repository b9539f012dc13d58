// The page picker: a grid of page cards shown in place of the snippet grid.
import { useEffect, useRef, type CSSProperties, type RefObject } from "react";
import { layoutForBudget, placedSnippets } from "../shared/grid";
import type { Page } from "../shared/model";
import { pageColorStyle } from "../shared/pageColors";

export interface PagePickerProps {
  pages: readonly Page[];
  currentIndex: number;
  highlighted: number;
  gridRef: RefObject<HTMLDivElement | null>;
  onChoose(index: number): void;
}

const previewCells = 12;
const linePixels = 16;

/** The wheel's vertical amount in pixels, whatever unit the engine reports it in. */
export function wheelPixels(e: Pick<WheelEvent, "deltaY" | "deltaMode">, pageHeight: number): number {
  if (e.deltaMode === 1) return e.deltaY * linePixels;
  if (e.deltaMode === 2) return e.deltaY * pageHeight;
  return e.deltaY;
}

/** The number of card columns laid out now (1 when the grid is not there). */
export function pickerColumns(grid: HTMLElement | null): number {
  if (!grid) return 1;
  const tracks = getComputedStyle(grid).gridTemplateColumns.split(" ").filter((t) => t !== "" && t !== "none");
  return Math.max(1, tracks.length);
}

function PageCard({ page, index, active, highlighted, onChoose }: {
  page: Page;
  index: number;
  active: boolean;
  highlighted: boolean;
  onChoose(index: number): void;
}) {
  const { cols, rows } = layoutForBudget(page.cell_budget);
  const preview = { "--preview-cols": cols, "--preview-rows": rows } as CSSProperties;
  const count = page.snippets.length;
  const classes = ["page-card", active && "active", highlighted && "highlighted"].filter(Boolean).join(" ");
  return (
    <button type="button" className={classes} onClick={() => onChoose(index)} data-highlighted={highlighted || undefined}>
      <div className="page-card-header">
        <span className="page-card-number" style={pageColorStyle(page.color)}>
          {page.emoji ? page.emoji : index + 1}
        </span>
        <span className="page-card-name">{page.name}</span>
      </div>
      <div className="page-card-preview" style={preview}>
        {placedSnippets(page.snippets, cols, rows)
          .slice(0, previewCells)
          .map((p, i) => (
            <div
              key={i}
              className="page-card-cell"
              style={{ gridColumn: `${p.col + 1} / span ${p.colSpan}`, gridRow: `${p.row + 1} / span ${p.rowSpan}` }}
            />
          ))}
      </div>
      <div className="page-card-info">{`${count} snippet${count === 1 ? "" : "s"}`}</div>
    </button>
  );
}

export function PagePicker({ pages, currentIndex, highlighted, gridRef, onChoose }: PagePickerProps) {
  const overlay = useRef<HTMLDivElement>(null);

  useEffect(() => {
    gridRef.current?.querySelector("[data-highlighted]")?.scrollIntoView?.({ block: "nearest" });
  }, [highlighted, gridRef]);

  // The wheel anywhere over the picker scrolls its card grid, once: over the grid itself the engine would
  // scroll it as well, so its own scrolling is held back.
  useEffect(() => {
    const el = overlay.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      const grid = gridRef.current;
      if (!grid) return;
      e.preventDefault();
      grid.scrollTop += wheelPixels(e, grid.clientHeight);
    };
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => el.removeEventListener("wheel", onWheel);
  }, [gridRef]);

  return (
    <div className="page-picker-overlay" ref={overlay}>
      <div className="page-picker-grid" ref={gridRef}>
        {pages.map((page, i) => (
          <PageCard
            key={page.id}
            page={page}
            index={i}
            active={i === currentIndex}
            highlighted={i === highlighted}
            onChoose={onChoose}
          />
        ))}
      </div>
      <div className="page-picker-hint">
        <kbd>←</kbd>
        <kbd>→</kbd>
        <kbd>↑</kbd>
        <kbd>↓</kbd> navigate · <kbd>Enter</kbd> select · <kbd>1</kbd>-<kbd>{Math.min(9, pages.length)}</kbd> jump ·{" "}
        <kbd>Esc</kbd> close
      </div>
    </div>
  );
}
