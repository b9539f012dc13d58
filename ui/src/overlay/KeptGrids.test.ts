import { describe, expect, it } from "vitest";
import { page, snippet } from "../testing/overlayFixtures";
import { placedOn } from "./KeptGrids";

describe("placedOn", () => {
  it("keeps the same cells for a page renamed, recoloured or given an emoji, and places anew for a new size", () => {
    const shown = page({ name: "One" }, [snippet(), snippet()]);
    const placed = placedOn(shown);
    expect(placed).toHaveLength(2);
    expect(placedOn({ ...shown, name: "One more", emoji: "📋", color: "#ff0000" })).toBe(placed);
    const bigger = placedOn({ ...shown, cell_budget: 64 });
    expect(bigger).not.toBe(placed);
    expect(bigger.map((p) => p.snippet)).toEqual(placed.map((p) => p.snippet));
    expect(placedOn({ ...shown, snippets: [...shown.snippets] })).not.toBe(placed);
  });
});
