import { describe, expect, it } from "vitest";
import type { AppConfig, Page, Snippet } from "../../shared/model";
import { snippet } from "../../testing/overlayFixtures";
import { defaultConfig } from "../../testing/fakeCore";
import {
  deletePages,
  dropPosition,
  duplicatePage,
  layoutRowOf,
  lowestLayoutRow,
  newPage,
  pressRow,
  reorderPages,
  repairBulk,
  setClipboardHistorySize,
  setPageGridSize,
  trimEmoji,
  withAddedPage,
} from "./pagesRules";

const page = (id: string, snippets: Snippet[] = [], budget = 24): Page => ({ id, name: id, cell_budget: budget, snippets });
const snip = (id: string, col: number | null, row: number | null, colSpan = 1, rowSpan = 1): Snippet =>
  snippet({ id, name: id, col, row, col_span: colSpan, row_span: rowSpan });
const pages = ["p0", "p1", "p2", "p3", "p4", "p5"].map((id) => page(id));
const none = { ctrl: false, meta: false, shift: false };

describe("pressRow", () => {
  it.each([
    ["Ctrl adds and anchors", ["p1"], null, 3, { ...none, ctrl: true }, ["p1", "p3"], 3],
    ["Meta removes a selected page", ["p1", "p3"], 1, 3, { ...none, meta: true }, ["p1"], 3],
    ["Shift without anchor adds only the row", [], null, 4, { ...none, shift: true }, ["p4"], null],
    ["Shift adds the range from the anchor, keeping the rest", ["p0"], 2, 5, { ...none, shift: true }, ["p0", "p2", "p3", "p4", "p5"], 2],
    ["Shift upwards", [], 4, 1, { ...none, shift: true }, ["p1", "p2", "p3", "p4"], 4],
  ])("%s", (_, bulk, anchor, position, mods, wantBulk, wantAnchor) => {
    const result = pressRow(pages, position, mods, { bulk: new Set(bulk), anchor });
    expect(result.kind).toBe("bulk");
    if (result.kind !== "bulk") return;
    expect([...result.selection.bulk].sort()).toEqual(wantBulk);
    expect(result.selection.anchor).toBe(wantAnchor);
  });

  it("a plain press selects the page and empties a bulk selection", () => {
    expect(pressRow(pages, 2, none, { bulk: new Set(["p1"]), anchor: 1 })).toEqual({ kind: "select", pageId: "p2", clearBulk: true });
    expect(pressRow(pages, 2, none, { bulk: new Set(), anchor: null })).toEqual({ kind: "select", pageId: "p2", clearBulk: false });
  });
});

describe("reordering", () => {
  const middles = [10, 30, 50, 70];
  it.each([
    [0, 0],
    [9, 0],
    [11, 1],
    [29, 1],
    [41, 2],
    [71, 4],
    [500, 4],
  ])("the pointer at y=%i drops at %i", (y, want) => expect(dropPosition(middles, y)).toBe(want));

  it.each([
    [1, 0, ["p1", "p0", "p2", "p3"]],
    [0, 4, ["p1", "p2", "p3", "p0"]],
    [0, 2, ["p1", "p0", "p2", "p3"]],
    [3, 1, ["p0", "p3", "p1", "p2"]],
    [1, 1, null], // on its own position
    [1, 2, null], // just below itself
  ])("page %i dropped at %i", (from, drop, want) => {
    const four = pages.slice(0, 4);
    expect(reorderPages(four, from, drop)?.map((p) => p.id) ?? null).toEqual(want);
  });
});

describe("adding and deleting pages", () => {
  it("gives the first nine pages Ctrl+Shift+1 to 9 and the tenth none", () => {
    let config: AppConfig = defaultConfig();
    for (let i = 0; i < 10; i++) config = withAddedPage(config, newPage(1000 + i));
    expect(config.page_hotkeys).toEqual(
      Object.fromEntries(Array.from({ length: 9 }, (_, i) => [`page-${1000 + i}`, `Ctrl+Shift+${i + 1}`])),
    );
    expect(config.pages[9]).toEqual({ id: "page-1009", name: "New Page", cell_budget: 24, snippets: [] });
  });

  it("deleting page 2 of 3 keeps its hotkey; the next page added takes the next free combination", () => {
    let config: AppConfig = { ...defaultConfig(), page_hotkeys: null };
    for (const t of [1, 2, 3]) config = withAddedPage(config, newPage(t));
    const after = deletePages(config, new Set(["page-2"]), "page-2", new Set(["page-2", "page-3"]));
    expect(after.config.pages.map((p) => p.id)).toEqual(["page-1", "page-3"]);
    expect(after.selectedPageId).toBe("page-1");
    expect([...after.bulk]).toEqual(["page-3"]);
    const added = withAddedPage(after.config, newPage(4));
    expect(added.page_hotkeys).toEqual({
      "page-1": "Ctrl+Shift+1",
      "page-2": "Ctrl+Shift+2",
      "page-3": "Ctrl+Shift+3",
      "page-4": "Ctrl+Shift+4",
    });
  });

  it("deleting every page selects none; deleting another page keeps the selection", () => {
    const config = { ...defaultConfig(), pages: [page("a"), page("b")] };
    expect(deletePages(config, new Set(["a", "b"]), "a", new Set()).selectedPageId).toBeNull();
    expect(deletePages(config, new Set(["b"]), "a", new Set()).selectedPageId).toBe("a");
  });

  it("a duplicate copies everything with ids from one time and ' (copy)'", () => {
    const original: Page = {
      ...page("page-1", [snip("s1", 0, 0, 2, 1), snip("s2", null, null)]),
      color: "#ef4444",
      emoji: "📋",
      kind: "clipboard",
      clipboard_config: { buffer_size: 48, include_text: true, include_images: false },
    };
    expect(duplicatePage(original, 77)).toEqual({
      ...original,
      id: "page-77",
      name: "page-1 (copy)",
      snippets: [
        { ...original.snippets[0], id: "snp-77-0" },
        { ...original.snippets[1], id: "snp-77-1" },
      ],
    });
  });

  it("repairBulk drops vanished ids and keeps the same set when nothing vanished", () => {
    const bulk = new Set(["a", "b"]);
    expect(repairBulk(bulk, [page("a"), page("b")])).toBe(bulk);
    expect([...repairBulk(bulk, [page("b")])]).toEqual(["b"]);
  });
});

describe("page settings", () => {
  it.each([
    [24, 6],
    [25, 7],
    [0, 0],
    [100, 0],
  ])("budget %i shows layout row %i", (budget, row) => expect(layoutRowOf(budget)).toBe(row));

  it("a page whose snippets cover 13 cells cannot go below the 15-cell row", () => {
    const covered = page("p", [snip("a", 0, 0, 4, 3), snip("b", 4, 0)]);
    expect(lowestLayoutRow(covered)).toBe(4);
    expect(lowestLayoutRow(page("p", [snip("a", null, null, 8, 8)]))).toBe(0);
  });

  it("shrinking 6 × 4 to 5 × 4 unplaces what reaches into the sixth column, keeping spans", () => {
    const p = page("p", [snip("in", 0, 0), snip("edge", 5, 0), snip("wide", 4, 2, 2, 1), snip("off", null, null)]);
    const shrunk = setPageGridSize(p, 5);
    expect(shrunk.cell_budget).toBe(20);
    expect(shrunk.snippets.map((s) => [s.id, s.col, s.row, s.col_span])).toEqual([
      ["in", 0, 0, 1],
      ["edge", null, null, 1],
      ["wide", null, null, 2],
      ["off", null, null, 1],
    ]);
    // Growing back does not place them again.
    expect(setPageGridSize(shrunk, 6).snippets.filter((s) => s.col !== null).map((s) => s.id)).toEqual(["in"]);
  });

  it("an emoji is stored trimmed, and an empty one is removed", () => {
    expect(trimEmoji(page("p"), "  🚀 ").emoji).toBe("🚀");
    expect("emoji" in trimEmoji({ ...page("p"), emoji: "🚀" }, "  ")).toBe(false);
  });

  it("a history size sets cell_budget and buffer_size together", () => {
    const p = { ...page("c"), kind: "clipboard", clipboard_config: { buffer_size: 24, include_text: false, include_images: true } };
    expect(setClipboardHistorySize(p, 48)).toMatchObject({
      cell_budget: 48,
      clipboard_config: { buffer_size: 48, include_text: false, include_images: true },
    });
    expect(setClipboardHistorySize(page("c"), 12).clipboard_config).toEqual({ buffer_size: 12, include_text: true, include_images: true });
  });
});
