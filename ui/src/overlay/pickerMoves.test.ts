import { describe, expect, it } from "vitest";
import { movePickerHighlight } from "./pickerMoves";

describe("page picker moves (7 pages, 4 columns)", () => {
  it.each([
    [6, "ArrowRight", 4],
    [4, "ArrowLeft", 6],
    [3, "ArrowRight", 0],
    [3, "ArrowDown", 3],
    [0, "ArrowDown", 4],
    [4, "ArrowDown", 0],
    [0, "ArrowUp", 4],
    [5, "ArrowUp", 1],
  ] as const)("from %i %s gives %i", (from, arrow, to) => {
    expect(movePickerHighlight(from, arrow, 4, 7)).toBe(to);
  });

  it("stays in one column when the grid is not laid out", () => {
    expect(movePickerHighlight(2, "ArrowDown", 0, 3)).toBe(0);
    expect(movePickerHighlight(2, "ArrowRight", 1, 3)).toBe(2);
  });
});
