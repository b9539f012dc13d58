import { describe, expect, it } from "vitest";
import { defaultOverlayShortcuts } from "../shared/model";
import { hintAlphabet, hintLabels, hintStep } from "./hints";
import type { PlacedSnippet } from "../shared/grid";
import { inReadingOrder } from "./pageLabels";
import { shortcutLetters } from "./shortcuts";

const none = new Set<string>();

describe("hintLabels", () => {
  it("gives single letters up to the alphabet's length, then pairs for every item", () => {
    expect(hintLabels(23, none)).toEqual([...hintAlphabet]);
    const pairs = hintLabels(24, none);
    expect(pairs).toHaveLength(24);
    expect(pairs.slice(0, 3)).toEqual(["AA", "AD", "AF"]);
    expect(pairs.every((l) => l.length === 2)).toBe(true);
    expect(hintLabels(600, none)).toHaveLength(23 * 23);
    expect(hintLabels(0, none)).toEqual([]);
  });

  it("leaves out the shortcut letters", () => {
    const letters = shortcutLetters({ ...defaultOverlayShortcuts, pin_toggle: "a" });
    expect(letters).toEqual(new Set(["A", "S", "O"]));
    const labels = hintLabels(22, letters);
    expect(labels).toHaveLength(22);
    expect(labels.join("")).not.toContain("A");
    expect(hintLabels(5, new Set(hintAlphabet))).toEqual([]);
  });
});

describe("hint typing", () => {
  // AA to AM (23 labels), then DA to DK (7).
  const pairs = hintLabels(30, none);

  // [buffer, letter, expected step]
  it.each([
    ["", "A", { kind: "buffer", buffer: "A" }],
    ["A", "D", { kind: "use", index: 1 }],
    ["A", "A", { kind: "use", index: 0 }],
    ["D", "D", { kind: "use", index: 24 }],
    ["D", "M", { kind: "clear" }],
    ["", "Z", { kind: "clear" }],
  ] as const)("buffer %j + %s", (buffer, letter, expected) => {
    expect(hintStep(buffer, letter, pairs)).toEqual(expected);
  });

  it("starts a new attempt with a letter that continues nothing but starts labels", () => {
    // AA to AM, DA to DM, then FA and FD: "FF" is no label, but F starts some.
    const labels = hintLabels(48, none);
    expect(hintStep("F", "F", labels)).toEqual({ kind: "buffer", buffer: "F" });
    expect(hintStep("F", "D", labels)).toEqual({ kind: "use", index: 47 });
  });

  it("uses a single-letter label at once", () => {
    expect(hintStep("", "F", hintLabels(5, none))).toEqual({ kind: "use", index: 2 });
    expect(hintStep("", "Q", hintLabels(5, none))).toEqual({ kind: "clear" });
  });
});

describe("hint labels on the page", () => {
  it("follow the screen's reading order, not the list's", () => {
    const at = (col: number, row: number, colSpan = 1) => ({ col, row, colSpan, rowSpan: 1 }) as PlacedSnippet;
    // Listed as moved: the last of the list sits top left, a wide cell fills the second row.
    const placed = [at(1, 0), at(0, 1, 2), at(2, 0), at(0, 0)];
    expect(inReadingOrder(placed, ["A", "D", "F", "G"])).toEqual(["D", "G", "F", "A"]);
  });
});
