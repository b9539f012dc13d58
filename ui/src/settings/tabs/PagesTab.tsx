// The Pages tab (inside the shell's `tab-content tab-content-pages`): the list of pages on the left, the
// selected page's settings and grid on the right. Its
// selection, menu, dialogs and pending grid sizes live here; the shell keeps this component mounted across
// tab switches, so they outlive a visit to another tab. The grid editor is made anew for each visit.
import { useCallback, useEffect, useRef, useState, type PointerEvent } from "react";
import { newClipboardPage } from "../../shared/clipboardPage";
import type { Page } from "../../shared/model";
import { ConfirmDialog, plural } from "../ConfirmDialog";
import { MenuInWindow } from "../MenuInWindow";
import { PageName } from "../pages/PageName";
import { exportPages, importPagesFromFile, openExportDialog, sharePages } from "../exchange";
import { useSettings } from "../settingsApi";
import { PageDetail } from "../pages/PageDetail";
import { PageSidebar } from "../pages/PageSidebar";
import { saveAndRegister } from "../registerShortcuts";
import {
  deletePages,
  duplicatePage,
  fitToBudget,
  newPage,
  pressRow,
  reorderPages,
  repairBulk,
  replacePageIn,
  setClipboardHistorySize,
  setPageColor,
  setPageGridSize,
  trimEmoji,
  updateClipboardConfig,
  withAddedPage,
} from "../pages/pagesRules";

interface PageMenu {
  pageId: string;
  top: number;
  left: number;
}

export function PagesTab() {
  const api = useSettings();
  const apiRef = useRef(api);
  apiRef.current = api;
  const { config, selectedPageId } = api;

  const [bulk, setBulk] = useState<ReadonlySet<string>>(() => new Set());
  const [anchor, setAnchor] = useState<number | null>(null);
  const [menu, setMenu] = useState<PageMenu | null>(null);
  const [pendingDelete, setPendingDelete] = useState<string | null>(null);
  const [bulkDeleteAsked, setBulkDeleteAsked] = useState(false);
  const [pendingRows, setPendingRows] = useState<ReadonlyMap<string, number>>(() => new Map());
  const bulkRef = useRef(bulk);
  bulkRef.current = bulk;
  const anchorRef = useRef(anchor);
  anchorRef.current = anchor;
  const pendingRowsRef = useRef(pendingRows);
  pendingRowsRef.current = pendingRows;

  // Pages removed elsewhere leave the bulk selection.
  const pages = config.pages;
  useEffect(() => setBulk((b) => repairBulk(b, pages)), [pages]);

  const editPage = useCallback((id: string, edit: (page: Page) => Page) => {
    const { config: current, scheduleSave } = apiRef.current;
    const page = current.pages.find((p) => p.id === id);
    if (page) scheduleSave(replacePageIn(current, edit(page)));
  }, []);

  const dropPendingRow = (id: string) =>
    setPendingRows((rows) => {
      if (!rows.has(id)) return rows;
      const next = new Map(rows);
      next.delete(id);
      return next;
    });

  const onRowPress = useCallback((position: number, e: PointerEvent) => {
    if (e.button !== 0) return;
    const { config: current, selectPage } = apiRef.current;
    const mods = { ctrl: e.ctrlKey, meta: e.metaKey, shift: e.shiftKey };
    const result = pressRow(current.pages, position, mods, { bulk: bulkRef.current, anchor: anchorRef.current });
    if (result.kind === "bulk") {
      e.preventDefault();
      setBulk(result.selection.bulk);
      setAnchor(result.selection.anchor);
    } else {
      selectPage(result.pageId);
      if (result.clearBulk) setBulk(new Set());
    }
  }, []);

  const onReorder = useCallback((pageId: string, drop: number) => {
    const { config: current, scheduleSave } = apiRef.current;
    const from = current.pages.findIndex((p) => p.id === pageId);
    const next = reorderPages(current.pages, from, drop);
    if (next) scheduleSave({ ...current, pages: next });
  }, []);

  const addWith = async (page: Page) => {
    const { config: current, saveNow, selectPage } = apiRef.current;
    const next = withAddedPage(current, page);
    await saveAndRegister(saveNow, next);
    selectPage(page.id);
  };

  const duplicate = (pageId: string) => {
    const { config: current, scheduleSave, selectPage } = apiRef.current;
    const page = current.pages.find((p) => p.id === pageId);
    if (!page) return;
    const copy = duplicatePage(page, Date.now());
    scheduleSave({ ...current, pages: [...current.pages, copy] });
    selectPage(copy.id);
  };

  const removePages = (ids: ReadonlySet<string>) => {
    const { config: current, scheduleSave, selectPage, selectedPageId: selected } = apiRef.current;
    const after = deletePages(current, ids, selected, bulkRef.current);
    scheduleSave(after.config);
    if (after.selectedPageId !== selected) selectPage(after.selectedPageId);
    setBulk(after.bulk);
  };

  const bulkIds = () => config.pages.filter((p) => bulk.has(p.id)).map((p) => p.id);

  const onSavePage = useCallback((page: Page) => {
    // An edit in the grid commits a previewed size: the page arrives with that budget. The grid holds only
    // the snippets and the size: the name, emoji and colour are the window's own, which may be newer.
    dropPendingRow(page.id);
    const { config: current, scheduleSave } = apiRef.current;
    const held = current.pages.find((p) => p.id === page.id);
    if (!held) return;
    const edited = { ...held, snippets: page.snippets, cell_budget: page.cell_budget };
    scheduleSave(replacePageIn(current, fitToBudget(edited, edited.cell_budget)));
  }, []);

  const selected = config.pages.find((p) => p.id === selectedPageId) ?? null;
  const menuPage = menu ? config.pages.find((p) => p.id === menu.pageId) : undefined;
  const deletingPage = pendingDelete ? config.pages.find((p) => p.id === pendingDelete) : undefined;
  const bulkPages = config.pages.filter((p) => bulk.has(p.id));
  const bulkSnippets = bulkPages.reduce((n, p) => n + p.snippets.length, 0);

  return (
    <>
      <div className="pages-layout">
        <PageSidebar
          pages={config.pages}
          selectedPageId={selectedPageId}
          bulk={bulk}
          onRowPress={onRowPress}
          onMenu={(pageId, top, left) => setMenu({ pageId, top, left })}
          onStartDrag={(pageId) => api.selectPage(pageId)}
          onReorder={onReorder}
          onSelectAll={() => setBulk(new Set(config.pages.map((p) => p.id)))}
          onClearBulk={() => setBulk(new Set())}
          onBulkExport={() => {
            exportPages(api, bulkIds());
            setBulk(new Set());
          }}
          onBulkShare={() => {
            sharePages(api, bulkIds());
            setBulk(new Set());
          }}
          onBulkDelete={() => setBulkDeleteAsked(true)}
          onAddPage={() => void addWith(newPage(Date.now()))}
          onAddClipboardPage={() => void addWith(newClipboardPage())}
          onImport={() => importPagesFromFile(api)}
          onExport={() => openExportDialog(api)}
        />
        <section className="pages-detail">
          {selected ? (
            <PageDetail
              key={selected.id}
              page={selected}
              pendingRow={pendingRows.get(selected.id)}
              showEditor={api.activeTab === "pages"}
              onRename={(name) => editPage(selected.id, (p) => ({ ...p, name }))}
              onEmoji={(text) => editPage(selected.id, (p) => trimEmoji(p, text))}
              onColor={(hex) => editPage(selected.id, (p) => setPageColor(p, hex))}
              onPreviewRow={(row) => setPendingRows((rows) => new Map(rows).set(selected.id, row))}
              onCommitRow={() => {
                const row = pendingRowsRef.current.get(selected.id);
                if (row === undefined) return;
                dropPendingRow(selected.id);
                editPage(selected.id, (p) => setPageGridSize(p, row));
              }}
              onSavePage={onSavePage}
              onHistorySize={(size) => editPage(selected.id, (p) => setClipboardHistorySize(p, size))}
              onClipboardFlag={(flag, value) => editPage(selected.id, (p) => updateClipboardConfig(p, { [flag]: value }))}
            />
          ) : (
            <p className="pages-detail-empty">Select a page to edit, or add a new one.</p>
          )}
        </section>
      </div>

      {menu && menuPage && (
        <MenuInWindow className="page-overflow-menu" top={menu.top} left={menu.left} onClose={() => setMenu(null)}>
            {(
              [
                ["Duplicate", () => duplicate(menuPage.id)],
                ["Export as File", () => exportPages(api, [menuPage.id])],
                ["Share", () => sharePages(api, [menuPage.id])],
                null,
                [
                  "Select",
                  () => {
                    const position = config.pages.findIndex((p) => p.id === menuPage.id);
                    setBulk((b) => new Set(b).add(menuPage.id));
                    setAnchor(position);
                  },
                ],
                ["Delete", () => setPendingDelete(menuPage.id)],
              ] as const
            ).map((entry, i) =>
              entry === null ? (
                <div key={i} className="menu-divider" />
              ) : (
                <button
                  key={entry[0]}
                  type="button"
                  role="menuitem"
                  className={entry[0] === "Delete" ? "menu-item menu-danger" : "menu-item"}
                  onClick={() => {
                    setMenu(null);
                    entry[1]();
                  }}
                >
                  {entry[0]}
                </button>
              ),
            )}
        </MenuInWindow>
      )}

      {deletingPage && (
        <ConfirmDialog
          question={
            <>
              Delete{" "}
              <strong>
                <PageName page={deletingPage} position={config.pages.indexOf(deletingPage)} />
              </strong>
              ?
            </>
          }
          detail={`This will permanently remove the page and all ${deletingPage.snippets.length} snippet${plural(deletingPage.snippets.length)}.`}
          confirmLabel="Delete"
          onCancel={() => setPendingDelete(null)}
          onConfirm={() => {
            removePages(new Set([deletingPage.id]));
            setPendingDelete(null);
          }}
        />
      )}

      {bulkDeleteAsked && (
        <ConfirmDialog
          question={`Delete ${bulkPages.length} page${plural(bulkPages.length)}?`}
          detail={`This will permanently remove ${bulkPages.length} page${plural(bulkPages.length)} and all ${bulkSnippets} snippet${plural(bulkSnippets)}.`}
          confirmLabel={`Delete ${bulkPages.length} Page${plural(bulkPages.length)}`}
          onCancel={() => setBulkDeleteAsked(false)}
          onConfirm={() => {
            const n = bulk.size;
            removePages(bulk);
            setBulk(new Set());
            setBulkDeleteAsked(false);
            api.showToast(`Deleted ${n} page${plural(n)}`, "success");
          }}
        />
      )}
    </>
  );
}
