// The Pages tab's list of pages: selection with Ctrl/Shift, reorder by the drag handle, the page menu on a
// right click, the add buttons and the import and export buttons.
import { memo, useRef, useState, type MouseEvent, type PointerEvent } from "react";
import { layoutForBudget, usedCells } from "../../shared/grid";
import type { Page } from "../../shared/model";
import { pageColorStyle } from "../../shared/pageColors";
import { PageName } from "./PageName";
import { dropPosition } from "./pagesRules";

export interface PageSidebarProps {
  pages: readonly Page[];
  selectedPageId: string | null;
  bulk: ReadonlySet<string>;
  onRowPress(position: number, e: PointerEvent): void;
  onMenu(pageId: string, top: number, left: number): void;
  onReorder(pageId: string, drop: number): void;
  onStartDrag(pageId: string): void;
  onSelectAll(): void;
  onClearBulk(): void;
  onBulkExport(): void;
  onBulkShare(): void;
  onBulkDelete(): void;
  onAddPage(): void;
  onAddClipboardPage(): void;
  onImport(): void;
  onExport(): void;
}

interface RowProps {
  page: Page;
  position: number;
  selected: boolean;
  inBulk: boolean;
  dragging: boolean;
  indicator: boolean;
  onRowPress(position: number, e: PointerEvent): void;
  onContextMenu(pageId: string, e: MouseEvent): void;
  onHandleDown(pageId: string, e: PointerEvent<HTMLElement>): void;
}

function budgetBadge(page: Page): string {
  if (page.kind === "clipboard") return "live";
  const { cols, rows } = layoutForBudget(page.cell_budget);
  return `${usedCells(page.snippets)}/${cols * rows}`;
}

const PageRow = memo(function PageRow(p: RowProps) {
  const classes = ["page-sidebar-item"];
  if (p.selected) classes.push("page-sidebar-item-selected");
  if (p.inBulk) classes.push("page-sidebar-item-bulk");
  if (p.dragging) classes.push("page-item-dragging");
  return (
    <div className={classes.join(" ")} data-page-id={p.page.id} onContextMenu={(e) => p.onContextMenu(p.page.id, e)}>
      {p.indicator && <div className="page-drop-indicator" />}
      <div className="page-sidebar-row" onPointerDown={(e) => p.onRowPress(p.position, e)}>
        <span
          className="page-drag-handle"
          title="Drag to reorder"
          onPointerDown={(e) => {
            e.stopPropagation();
            p.onHandleDown(p.page.id, e);
          }}
        >
          ⠿
        </span>
        <span className="page-number" style={pageColorStyle(p.page.color)}>
          {p.page.emoji ? p.page.emoji : p.position + 1}
        </span>
        <PageName page={p.page} position={p.position} className="page-sidebar-name" />
        <span className="page-budget-badge">{budgetBadge(p.page)}</span>
      </div>
    </div>
  );
});

export function PageSidebar(props: PageSidebarProps) {
  const { pages, bulk } = props;
  const listRef = useRef<HTMLDivElement>(null);
  const [dragged, setDragged] = useState<string | null>(null);
  const [drop, setDrop] = useState<number | null>(null);
  const dropRef = useRef<number | null>(null);
  const propsRef = useRef(props);
  propsRef.current = props;

  const onContextMenu = useRef((pageId: string, e: MouseEvent) => {
    e.preventDefault();
    propsRef.current.onMenu(pageId, e.clientY, e.clientX);
  }).current;

  const onRowPress = useRef((position: number, e: PointerEvent) => propsRef.current.onRowPress(position, e)).current;

  const onHandleDown = useRef((pageId: string, e: PointerEvent<HTMLElement>) => {
    if (e.button !== 0) return;
    e.preventDefault();
    const handle = e.currentTarget;
    propsRef.current.onStartDrag(pageId);
    setDragged(pageId);
    dropRef.current = null;
    setDrop(null);
    handle.setPointerCapture(e.pointerId);
    const move = (ev: globalThis.PointerEvent) => {
      const rows = listRef.current?.querySelectorAll<HTMLElement>(".page-sidebar-item") ?? [];
      const middles = [...rows].map((r) => {
        const box = r.getBoundingClientRect();
        return box.top + box.height / 2;
      });
      const position = dropPosition(middles, ev.clientY);
      dropRef.current = position;
      setDrop(position);
    };
    const end = () => {
      handle.removeEventListener("pointermove", move);
      handle.removeEventListener("pointerup", end);
      handle.removeEventListener("pointercancel", end);
      handle.removeEventListener("lostpointercapture", end);
      const position = dropRef.current;
      dropRef.current = null;
      setDragged(null);
      setDrop(null);
      if (position !== null) propsRef.current.onReorder(pageId, position);
    };
    handle.addEventListener("pointermove", move);
    handle.addEventListener("pointerup", end);
    handle.addEventListener("pointercancel", end);
    handle.addEventListener("lostpointercapture", end);
  }).current;

  const hasClipboardPage = pages.some((p) => p.kind === "clipboard");

  return (
    <aside className="pages-sidebar">
      <div className="bulk-select-header">
        {bulk.size > 0 ? (
          <>
            <span className="bulk-count">{bulk.size} selected</span>
            <button type="button" className="bulk-link" onClick={props.onSelectAll}>
              Select All
            </button>
            <button type="button" className="bulk-link" onClick={props.onClearBulk}>
              Clear
            </button>
            <span className="bulk-spacer" />
            <button type="button" className="ge-btn ge-btn-sm" onClick={props.onBulkExport}>
              Export
            </button>
            <button type="button" className="ge-btn ge-btn-sm" onClick={props.onBulkShare}>
              Share
            </button>
            <button type="button" className="ge-btn ge-btn-sm ge-btn-danger" onClick={props.onBulkDelete}>
              Delete
            </button>
          </>
        ) : (
          <span className="bulk-hint">Ctrl+Click to select multiple</span>
        )}
      </div>
      <div className="pages-sidebar-list" ref={listRef}>
        {pages.map((page, i) => (
          <PageRow
            key={page.id}
            page={page}
            position={i}
            selected={page.id === props.selectedPageId}
            inBulk={bulk.has(page.id)}
            dragging={page.id === dragged}
            indicator={drop === i && page.id !== dragged}
            onRowPress={onRowPress}
            onContextMenu={onContextMenu}
            onHandleDown={onHandleDown}
          />
        ))}
        {drop !== null && drop === pages.length && <div className="page-drop-indicator" />}
      </div>
      <button type="button" className="sidebar-add-btn" onClick={props.onAddPage}>
        + Add Page
      </button>
      {!hasClipboardPage && (
        <button
          type="button"
          className="sidebar-add-btn sidebar-extra-btn"
          title="A live page of your recent clipboard items"
          onClick={props.onAddClipboardPage}
        >
          + Clipboard History
        </button>
      )}
      <div className="sidebar-divider" />
      <div className="sidebar-io-buttons">
        <button type="button" className="sidebar-io-btn" onClick={props.onImport}>
          Import
        </button>
        <button type="button" className="sidebar-io-btn" onClick={props.onExport}>
          Export
        </button>
      </div>
    </aside>
  );
}
