// One page's grid in the Pages tab: draw rectangles over free cells to place snippets, drag a snippet to move
// it (or swap it with the one it lands on), give a snippet a new rectangle, and open its form by a click.
// The editor never writes the configuration: it hands the page, with its new snippets and size, to onSavePage.
// It draws from the page's snippets and size alone, so an edit of the page's name, emoji or colour (a key in
// its name field) does not draw the grid again.
import { memo, useCallback, useEffect, useMemo, useRef, useState, type MouseEvent as ReactMouseEvent } from "react";
import { flushSync } from "react-dom";
import { setLiveKey } from "../../shared/commands";
import { buildOccupancy, canPlace, isPlaced, layoutForBudget, usedCells } from "../../shared/grid";
import type { Page, Snippet } from "../../shared/model";
import { parseLiveSpec } from "../../live/liveDisplay";
import { ConfirmDialog } from "../ConfirmDialog";
import { SnippetEditor } from "../snippet/SnippetEditor";
import { buildSnippet, emptyForm, formFromSnippet, updateSnippet, type SnippetForm } from "../snippet/snippetForm";
import { GridCanvas, type MovePreview } from "./GridCanvas";
import { cellAt, moveTarget, moveThresholdPx, selectionRect, unplaceOutside, type Cell } from "./gridRules";

export type EditorMode = "idle" | "adding" | "placing" | "editing" | "replacing";

export interface GridEditorProps {
  page: Page;
  onSavePage(page: Page): void;
  /** The page's `cell_budget` is the slider's preview: snippets that stick out are drawn clipped, not unplaced. */
  previewing?: boolean;
}

interface Press {
  x: number;
  y: number;
  snippet: Snippet;
  grabCol: number;
  grabRow: number;
  moved: boolean;
}

// The occupancy the rectangle is drawn on: in "replacing" the re-placed snippet's own cells count as free.
function occupancyFor(
  snippets: readonly Snippet[],
  mode: EditorMode,
  replaced: Snippet | null,
  cols: number,
  rows: number,
) {
  const counted = mode === "replacing" && replaced ? snippets.filter((s) => s.id !== replaced.id) : snippets;
  return buildOccupancy(counted, cols, rows);
}

export const GridEditor = memo(
  GridEditorView,
  (a, b) =>
    a.page.id === b.page.id &&
    a.page.snippets === b.page.snippets &&
    a.page.cell_budget === b.page.cell_budget &&
    a.onSavePage === b.onSavePage &&
    a.previewing === b.previewing,
);

function GridEditorView({ page, onSavePage, previewing = false }: GridEditorProps) {
  const { cols, rows } = layoutForBudget(page.cell_budget);
  const [mode, setMode] = useState<EditorMode>("idle");
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [form, setForm] = useState<SnippetForm>(emptyForm);
  const [replaced, setReplaced] = useState<Snippet | null>(null);
  const [selStart, setSelStart] = useState<Cell | null>(null);
  const [selEnd, setSelEnd] = useState<Cell | null>(null);
  const [preview, setPreview] = useState<MovePreview | null>(null);
  const [confirmDeleteId, setConfirmDeleteId] = useState<string | null>(null);
  const [secretShown, setSecretShown] = useState(false);
  const [keyDraft, setKeyDraft] = useState("");
  const [hasSavedKey, setHasSavedKey] = useState(false);
  // Why the last key typed was not stored; the snippet itself is saved without it.
  const [keyFailure, setKeyFailure] = useState<string | null>(null);

  const gridRef = useRef<HTMLDivElement>(null);
  const drawingRef = useRef(false);
  const pressRef = useRef<Press | null>(null);
  const previewRef = useRef<MovePreview | null>(null);
  // Handlers registered once read the newest values from here.
  const live = useRef({ page, onSavePage, form, keyDraft, mode, replaced, selStart, selEnd, cols, rows });
  live.current = { page, onSavePage, form, keyDraft, mode, replaced, selStart, selEnd, cols, rows };

  const occupancy = useMemo(
    () => occupancyFor(page.snippets, mode, replaced, cols, rows),
    [page.snippets, cols, rows, mode, replaced],
  );
  const rect = selectionRect(selStart, selEnd);
  const rectValid = rect !== null && canPlace(occupancy, rect.col, rect.row, rect.colSpan, rect.rowSpan, cols, rows);
  const unplaced = page.snippets.filter((s) => !isPlaced(s));

  // Snippets that stick out of a committed grid lose their place. A previewed size only draws them clipped,
  // so sweeping the slider never loses a placement.
  useEffect(() => {
    if (previewing) return;
    const { page: current, onSavePage: save } = live.current;
    const fitted = unplaceOutside(current.snippets, cols, rows);
    if (fitted) save({ ...current, snippets: fitted });
  }, [cols, rows, previewing]);

  const setMovePreview = (next: MovePreview | null) => {
    previewRef.current = next;
    setPreview(next);
  };

  const resetForm = () => {
    setForm(emptyForm);
    setSecretShown(false);
  };

  const cancel = useCallback(() => {
    setMode("idle");
    setSelectedId(null);
    setSelStart(null);
    setSelEnd(null);
    drawingRef.current = false;
    setReplaced(null);
    setForm(emptyForm);
    setSecretShown(false);
    setKeyDraft("");
    pressRef.current = null;
    previewRef.current = null;
    setPreview(null);
  }, []);

  // Stores a typed API key under the form's key id before the page is written; the field is emptied either way.
  const saveLiveKey = useCallback(async (f: SnippetForm, draft: string) => {
    const key = draft.trim();
    const spec = f.content_type === "live" ? parseLiveSpec(f.content) : null;
    const keyId = spec?.key_id;
    if (key !== "" && typeof keyId === "string" && keyId !== "") {
      try {
        await setLiveKey(keyId, key, typeof spec?.url === "string" && spec.url !== "" ? spec.url : undefined);
        setHasSavedKey(true);
        setKeyFailure(null);
      } catch (error) {
        setKeyFailure(String(error));
      }
    }
    setKeyDraft("");
  }, []);

  // The pointer handlers below are made once: they read the editor's values through `live` and the refs and
  // change it only through state setters, so an older render's copy of them behaves as the newest.
  const cellOf = (e: { clientX: number; clientY: number }): Cell | null => {
    const grid = gridRef.current;
    if (!grid) return null;
    const box = grid.getBoundingClientRect();
    const { cols: c, rows: r } = live.current;
    return cellAt(box, c, r, e.clientX, e.clientY);
  };

  const finishDrawing = () => {
    drawingRef.current = false;
    const { mode: m, selStart: s, selEnd: en, form: f, keyDraft: draft, replaced: rep, cols: c, rows: r } = live.current;
    const area = selectionRect(s, en);
    setSelStart(null);
    setSelEnd(null);
    if (!area) return;
    const occ = occupancyFor(live.current.page.snippets, m, rep, c, r);
    if (!canPlace(occ, area.col, area.row, area.colSpan, area.rowSpan, c, r)) return;
    if (m === "placing") {
      const snippet = buildSnippet(f, area, Date.now());
      resetForm();
      setMode("idle");
      void saveLiveKey(f, draft).then(() => {
        const current = live.current.page;
        live.current.onSavePage({ ...current, snippets: [...current.snippets, snippet] });
      });
    } else if (m === "replacing" && rep) {
      const current = live.current.page;
      const snippets = current.snippets.map((x) =>
        x.id === rep.id ? { ...x, col: area.col, row: area.row, col_span: area.colSpan, row_span: area.rowSpan } : x,
      );
      live.current.onSavePage({ ...current, snippets });
      setReplaced(null);
      setSelectedId(rep.id);
      setMode("idle");
    }
  };

  const onGridMouseDown = useCallback((e: ReactMouseEvent<HTMLDivElement>) => {
    const { mode: m } = live.current;
    if (m !== "placing" && m !== "replacing") return;
    e.preventDefault();
    const cell = cellOf(e);
    if (!cell) return;
    const { page: current, replaced: rep, cols: c, rows: r } = live.current;
    if (occupancyFor(current.snippets, m, rep, c, r)[cell.row][cell.col] != null) return;
    drawingRef.current = true;
    setSelStart(cell);
    setSelEnd(cell);
    live.current.selStart = cell;
    live.current.selEnd = cell;
  }, []);

  const onGridMouseMove = useCallback((e: ReactMouseEvent<HTMLDivElement>) => {
    if (drawingRef.current) {
      const cell = cellOf(e);
      const end = live.current.selEnd;
      if (cell && (!end || end.col !== cell.col || end.row !== cell.row)) {
        // Drawn in the same task as the move, so the rectangle keeps up with the pointer.
        flushSync(() => setSelEnd(cell));
        live.current.selEnd = cell;
      }
      return;
    }
    const press = pressRef.current;
    if (!press) return;
    if (!press.moved && Math.hypot(e.clientX - press.x, e.clientY - press.y) < moveThresholdPx) return;
    press.moved = true;
    const cell = cellOf(e);
    if (!cell) return;
    const { page: current, cols: c, rows: r } = live.current;
    const target = moveTarget(current.snippets, press.snippet, cell.col - press.grabCol, cell.row - press.grabRow, c, r);
    const prev = previewRef.current;
    const same =
      prev !== null &&
      prev.targetCol === target.targetCol &&
      prev.targetRow === target.targetRow &&
      prev.valid === target.valid &&
      prev.swapWith === target.swapWith;
    if (same) return;
    flushSync(() => setMovePreview({ ...target, snippetId: press.snippet.id }));
  }, []);

  const onGridMouseUp = useCallback(() => {
    if (drawingRef.current) finishDrawing();
  }, []); // eslint-disable-line react-hooks/exhaustive-deps -- made once: finishDrawing reads the newest state through `live`

  const onSnippetMouseDown = useCallback((snippet: Snippet, e: ReactMouseEvent<HTMLDivElement>) => {
    const { mode: m } = live.current;
    if (m === "placing" || m === "replacing" || e.button !== 0) return;
    e.preventDefault();
    e.stopPropagation();
    const cell = cellOf(e);
    if (!cell) return;
    pressRef.current = {
      x: e.clientX,
      y: e.clientY,
      snippet,
      grabCol: cell.col - (snippet.col as number),
      grabRow: cell.row - (snippet.row as number),
      moved: false,
    };
  }, []);

  // Releases outside the grid: a drawing is dropped, a move commits its last preview.
  useEffect(() => {
    const onUp = () => {
      if (drawingRef.current) {
        drawingRef.current = false;
        setSelStart(null);
        setSelEnd(null);
      }
      const press = pressRef.current;
      if (!press) return;
      pressRef.current = null;
      const target = previewRef.current;
      previewRef.current = null;
      setPreview(null);
      const current = live.current.page;
      if (press.moved) {
        const moving = current.snippets.find((s) => s.id === press.snippet.id);
        if (!target || !target.valid || !moving) return;
        if (target.targetCol === moving.col && target.targetRow === moving.row) return;
        const snippets = current.snippets.map((s) => {
          if (s.id === moving.id) return { ...s, col: target.targetCol, row: target.targetRow };
          if (s.id === target.swapWith) return { ...s, col: moving.col, row: moving.row };
          return s;
        });
        live.current.onSavePage({ ...current, snippets });
      } else {
        const clicked = current.snippets.find((s) => s.id === press.snippet.id) ?? press.snippet;
        setSelectedId(clicked.id);
        setForm(formFromSnippet(clicked));
        setSecretShown(false);
        setMode("editing");
      }
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") cancel();
    };
    window.addEventListener("mouseup", onUp);
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("mouseup", onUp);
      window.removeEventListener("keydown", onKey);
    };
  }, [cancel]);

  const selected = selectedId ? page.snippets.find((s) => s.id === selectedId) : undefined;

  const place = () => {
    if (form.content_type !== "showcase" && form.name.trim() === "") return;
    setMode("placing");
  };

  const save = () => {
    if (!selected) return;
    const updated = updateSnippet(selected, form);
    const f = form;
    setMode("idle");
    setSelectedId(null);
    void saveLiveKey(f, keyDraft).then(() => {
      const current = live.current.page;
      live.current.onSavePage({ ...current, snippets: current.snippets.map((s) => (s.id === updated.id ? updated : s)) });
    });
  };

  const deleteSnippet = (id: string) => {
    const current = live.current.page;
    onSavePage({ ...current, snippets: current.snippets.filter((s) => s.id !== id) });
    setMode("idle");
    setSelectedId(null);
    setReplaced(null);
    setConfirmDeleteId(null);
  };

  const confirming = confirmDeleteId ? page.snippets.find((s) => s.id === confirmDeleteId) : undefined;
  const selecting = mode === "placing" || mode === "replacing";
  const rectLabel = mode === "placing" ? form.name : (replaced?.name ?? "");

  return (
    <div className="grid-editor-wrapper">
      <div className="ge-header">
        <span className="ge-cells-used">
          {usedCells(page.snippets)}/{cols * rows} cells
        </span>
        {selecting && <span className="ge-hint">Click and drag on empty cells to place snippet</span>}
        {preview && <span className="ge-hint">{preview.swapWith ? "Swap snippets" : "Move snippet"} — release to confirm</span>}
      </div>
      {keyFailure && (
        <p className="ge-key-failure" role="alert">
          The API key was not saved: {keyFailure}
          <button type="button" aria-label="Dismiss" onClick={() => setKeyFailure(null)}>
            ×
          </button>
        </p>
      )}
      <GridCanvas
        gridRef={gridRef}
        cols={cols}
        rows={rows}
        snippets={page.snippets}
        occupancy={occupancy}
        hiddenId={mode === "replacing" ? (replaced?.id ?? null) : null}
        selectedId={selectedId}
        selecting={selecting}
        preview={preview}
        rect={rect}
        rectValid={rectValid}
        rectLabel={selecting ? rectLabel : ""}
        onGridMouseDown={onGridMouseDown}
        onGridMouseMove={onGridMouseMove}
        onGridMouseUp={onGridMouseUp}
        onSnippetMouseDown={onSnippetMouseDown}
      />
      {mode === "idle" && unplaced.length > 0 && (
        <div className="ge-unplaced">
          <div className="ge-unplaced-title">Unplaced snippets:</div>
          {unplaced.map((s) => (
            <div key={s.id} className="ge-unplaced-item">
              <span className="ge-unplaced-name">{s.name}</span>
              <button
                type="button"
                className="ge-btn ge-btn-sm"
                onClick={() => {
                  setReplaced(s);
                  setMode("replacing");
                }}
              >
                Place
              </button>
              <button type="button" className="ge-btn ge-btn-sm ge-btn-danger" onClick={() => setConfirmDeleteId(s.id)}>
                Delete
              </button>
            </div>
          ))}
        </div>
      )}
      {mode === "idle" && (
        <button
          type="button"
          className="ge-add-btn"
          onClick={() => {
            setSelectedId(null);
            resetForm();
            setMode("adding");
          }}
        >
          + Add Snippet
        </button>
      )}
      {(mode === "adding" || (mode === "editing" && selected)) && (
        <SnippetEditor
          editing={mode === "editing"}
          imported={mode === "editing" && selected?.imported === true}
          form={form}
          onFormChange={setForm}
          secretShown={secretShown}
          onSecretShown={setSecretShown}
          keyDraft={keyDraft}
          onKeyDraftChange={setKeyDraft}
          hasSavedKey={hasSavedKey}
          onHasSavedKey={setHasSavedKey}
          onCancel={cancel}
          onPlace={place}
          onSave={save}
          onDelete={() => selected && setConfirmDeleteId(selected.id)}
          onReplace={() => {
            if (!selected) return;
            setReplaced(selected);
            setMode("replacing");
          }}
        />
      )}
      {mode === "placing" && (
        <div className="ge-mode-panel">
          <span>
            Placing: <strong>{form.name}</strong>
          </span>
          <button type="button" className="ge-btn ge-btn-sm" onClick={() => setMode("adding")}>
            Back to form
          </button>
          <button type="button" className="ge-btn ge-btn-sm ge-btn-ghost" onClick={cancel}>
            Cancel
          </button>
        </div>
      )}
      {mode === "replacing" && (
        <div className="ge-mode-panel">
          <span>
            Re-placing: <strong>{replaced?.name}</strong>
          </span>
          <button type="button" className="ge-btn ge-btn-sm ge-btn-ghost" onClick={cancel}>
            Cancel
          </button>
        </div>
      )}
      {confirming && (
        <ConfirmDialog
          question={
            <>
              Delete <strong>{confirming.name}</strong>?
            </>
          }
          detail="This snippet will be permanently removed."
          confirmLabel="Delete"
          onCancel={() => setConfirmDeleteId(null)}
          onConfirm={() => deleteSnippet(confirming.id)}
        />
      )}
    </div>
  );
}
