import { describe, expect, it } from "vitest";
import {
  buildOccupancy,
  canPlace,
  cellScaleFor,
  gridLayouts,
  layoutForBudget,
  minBudgetForCells,
  placedSnippets,
  usedCells,
} from "./grid";
import type { Snippet } from "./model";

const snippet = (id: string, col: number | null, row: number | null, col_span = 1, row_span = 1): Snippet => ({
  id,
  name: id,
  content: "",
  description: "",
  content_type: "text",
  col,
  row,
  col_span,
  row_span,
});

// First total that is at least the budget, counted by hand from the 13 layouts.
const expectedShape = (budget: number): string => {
  const shapes: [number, string][] = [
    [3, "3x1"], [6, "3x2"], [8, "4x2"], [12, "4x3"], [15, "5x3"], [20, "5x4"], [24, "6x4"],
    [30, "6x5"], [35, "7x5"], [42, "7x6"], [48, "8x6"], [56, "8x7"], [64, "8x8"],
  ];
  return (shapes.find(([total]) => total >= budget) ?? shapes[shapes.length - 1])[1];
};

describe("layoutForBudget", () => {
  it.each(Array.from({ length: 70 }, (_, budget) => budget))("budget %i", (budget) => {
    const { cols, rows } = layoutForBudget(budget);
    expect(`${cols}x${rows}`).toBe(expectedShape(budget));
  });

  it.each([100, 4294967295, Number.NaN, null, undefined, "10", "3", "", "abc"])("falls back to 8 x 8 for %j", (budget) => {
    expect(layoutForBudget(budget as number)).toEqual({ cols: 8, rows: 8 });
  });

  it("every layout contains every earlier one", () => {
    for (let i = 1; i < gridLayouts.length; i++) {
      expect(gridLayouts[i].cols).toBeGreaterThanOrEqual(gridLayouts[i - 1].cols);
      expect(gridLayouts[i].rows).toBeGreaterThanOrEqual(gridLayouts[i - 1].rows);
      expect(gridLayouts[i].total).toBeGreaterThan(gridLayouts[i - 1].total);
    }
  });
});

describe("cellScaleFor", () => {
  it.each([
    [3, 1, 2.2],
    [3, 2, 2],
    [4, 2, 1.732],
    [4, 3, 1.414],
    [5, 3, 1.265],
    [5, 4, 1.095],
    [6, 4, 1],
    [8, 8, 1],
  ])("%i x %i scales by %f", (cols, rows, scale) => {
    expect(cellScaleFor(cols, rows)).toBeCloseTo(scale, 3);
  });

  it("caps and floors exactly", () => {
    expect(cellScaleFor(3, 1)).toBe(2.2);
    expect(cellScaleFor(8, 8)).toBe(1);
  });
});

describe("counting placed cells", () => {
  const halfPlaced = snippet("half", 2, null, 4, 4);

  it.each([
    ["nothing placed", [snippet("a", null, null, 3, 3), halfPlaced], 0, 3],
    ["13 cells", [snippet("a", 0, 0, 3, 4), snippet("b", 5, 0), halfPlaced], 13, 15],
    ["exactly a total", [snippet("a", 0, 0, 6, 4)], 24, 24],
    ["70 cells", [snippet("a", 0, 0, 8, 8), snippet("b", 0, 0, 3, 2)], 70, 64],
  ])("%s", (_, snippets, used, minBudget) => {
    expect(usedCells(snippets)).toBe(used);
    expect(minBudgetForCells(snippets)).toBe(minBudget);
  });

  it("placedSnippets draws what starts inside the grid, its spans cut at the edges, and leaves out the rest", () => {
    const max = 0xffffffff;
    const given = [
      halfPlaced,
      snippet("b", 1, 2, 2, 1),
      snippet("edge", 5, 3, 2, max),
      snippet("zero", 0, 0, 0, 1),
      snippet("c6", 6, 0, 1, 1),
      snippet("r4", 0, 4, 1, 1),
      snippet("neg", -1, 0, 1, 1),
      snippet("half", 1.5, 0, 1, 1),
      snippet("far", max, max, 1, 1),
    ];
    const drawn = placedSnippets(given, 6, 4).map((p) => [p.snippet.id, p.col, p.row, p.colSpan, p.rowSpan]);
    expect(drawn).toEqual([
      ["b", 1, 2, 2, 1],
      ["edge", 5, 3, 1, 1],
      ["zero", 0, 0, 1, 1],
    ]);
    // The same snippet comes back when the grid grows.
    expect(placedSnippets([snippet("c6", 6, 0, 1, 1)], 7, 5)).toHaveLength(1);
    expect(() => buildOccupancy(given, 6, 4)).not.toThrow();
  });
});

describe("buildOccupancy and canPlace", () => {
  it("clips a snippet that sticks out and lets the later of two overlapping ones win", () => {
    const grid = buildOccupancy(
      [snippet("corner", 5, 3, 2, 2), snippet("a", 0, 0, 2, 2), snippet("b", 1, 1), snippet("outside", 7, 0)],
      6,
      4,
    );
    expect(grid).toHaveLength(4);
    expect(grid.every((row) => row.length === 6)).toBe(true);
    expect(grid[3][5]).toBe("corner");
    expect(grid.flat().filter((id) => id === "corner")).toHaveLength(1);
    expect(grid[0].slice(0, 2)).toEqual(["a", "a"]);
    expect(grid[1].slice(0, 2)).toEqual(["a", "b"]);
    expect(grid.flat().includes("outside")).toBe(false);
  });

  const grid = buildOccupancy([snippet("a", 0, 0, 2, 2)], 6, 4);
  it.each([
    ["2 x 1 at column 5 of 6", 5, 0, 2, 1, false],
    ["1 x 1 in the free last cell", 5, 3, 1, 1, true],
    ["over a taken cell", 1, 1, 1, 1, false],
    ["next to a taken block", 2, 0, 4, 4, true],
    ["below the last row", 0, 3, 1, 2, false],
    ["negative column", -1, 0, 1, 1, false],
  ])("%s", (_, col, row, colSpan, rowSpan, expected) => {
    expect(canPlace(grid, col, row, colSpan, rowSpan, 6, 4)).toBe(expected);
  });
});
