import { describe, expect, it } from "vitest";
import type { Snippet } from "../../shared/model";
import { snippet } from "../../testing/overlayFixtures";
import { cellAt, moveTarget, unplaceOutside } from "./gridRules";

const snip = (id: string, col: number | null, row: number | null, colSpan = 1, rowSpan = 1): Snippet =>
  snippet({ id, name: id, col, row, col_span: colSpan, row_span: rowSpan });

describe("cellAt", () => {
  // A 6 × 4 grid of 630 × 234 px at (100, 50): cells of 100 × 54 px with 6 px between them.
  const box = { left: 100, top: 50, width: 630, height: 234 };
  it.each([
    [100, 50, 0, 0],
    [205, 50, 0, 0], // in the spacing after the first cell
    [206, 110, 1, 1],
    [729, 283, 5, 3],
    [2000, 2000, 5, 3], // outside: the nearest edge cell
    [-50, -50, 0, 0],
    [420, 170, 3, 2],
  ])("(%i, %i) is column %i, row %i", (x, y, col, row) => expect(cellAt(box, 6, 4, x, y)).toEqual({ col, row }));
});

describe("moveTarget", () => {
  const A = snip("A", 0, 0, 2, 1);
  it.each([
    ["into free cells", [A, snip("B", 3, 0)], A, 0, 1, { targetCol: 0, targetRow: 1, valid: true, swapWith: null }],
    ["onto its own place", [A], A, 0, 0, { targetCol: 0, targetRow: 0, valid: true, swapWith: null }],
    ["past the right edge, clamped", [A], A, 9, 0, { targetCol: 4, targetRow: 0, valid: true, swapWith: null }],
    ["above the top, clamped", [A], A, 1, -3, { targetCol: 1, targetRow: 0, valid: true, swapWith: null }],
    ["over a 2 × 1 neighbour exactly: swap", [A, snip("B", 2, 1, 2, 1)], A, 2, 1, { targetCol: 2, targetRow: 1, valid: true, swapWith: "B" }],
    ["over a 1 × 1 neighbour that fits at the old place", [A, snip("B", 0, 1)], A, 0, 1, { targetCol: 0, targetRow: 1, valid: true, swapWith: "B" }],
    ["half over a 1 × 1 neighbour that fits at the old place", [A, snip("B", 3, 0)], A, 2, 0, { targetCol: 2, targetRow: 0, valid: true, swapWith: "B" }],
    [
      "over a neighbour whose old-place cells the mover now covers",
      [A, snip("B", 2, 0, 2, 1)],
      A,
      1,
      0,
      { targetCol: 1, targetRow: 0, valid: false, swapWith: null },
    ],
    ["over two snippets", [A, snip("B", 2, 1), snip("C", 3, 1)], A, 2, 1, { targetCol: 2, targetRow: 1, valid: false, swapWith: null }],
    [
      "a partner too big for the old place",
      [snip("A", 4, 0, 2, 1), snip("B", 0, 1, 3, 1)],
      snip("A", 4, 0, 2, 1),
      0,
      1,
      { targetCol: 0, targetRow: 1, valid: false, swapWith: null },
    ],
    [
      "a partner whose old-place cells hold a third snippet",
      [A, snip("B", 3, 1, 1, 2), snip("C", 0, 1)],
      A,
      2,
      1,
      { targetCol: 2, targetRow: 1, valid: false, swapWith: null },
    ],
  ])("%s", (_, snippets, moving, c, r, want) => expect(moveTarget(snippets, moving, c, r, 6, 4)).toEqual(want));
});

it("unplaceOutside takes off what sticks out, keeps spans, and gives null when all fit", () => {
  const snippets = [snip("in", 0, 0, 2, 2), snip("out", 4, 3, 2, 1), snip("gone", 7, 7), snip("off", null, 2)];
  expect(unplaceOutside(snippets, 5, 4)?.map((s) => [s.id, s.col, s.row, s.col_span])).toEqual([
    ["in", 0, 0, 2],
    ["out", null, null, 2],
    ["gone", null, null, 1],
    ["off", null, 2, 1],
  ]);
  expect(unplaceOutside(snippets.slice(0, 1), 5, 4)).toBeNull();
});
