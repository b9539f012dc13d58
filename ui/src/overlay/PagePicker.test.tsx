import { render } from "@testing-library/react";
import { createRef } from "react";
import { describe, expect, it } from "vitest";
import { page } from "../testing/overlayFixtures";
import { PagePicker } from "./PagePicker";

describe("the page picker's wheel", () => {
  // [where the wheel turns, deltaMode, deltaY, the grid's scroll afterwards]
  it.each([
    ["over a card", 0, 120, 120],
    ["over the hint under the grid", 0, 120, 120],
    ["over a card, in lines", 1, 3, 48],
    ["over a card, in pages", 2, 1, 300],
    ["upwards", 0, -40, -40],
  ] as const)("%s (mode %i, %i) scrolls the card grid once", (where, mode, delta, scrolled) => {
    const gridRef = createRef<HTMLDivElement>();
    const { container } = render(
      <PagePicker pages={[page({ name: "One" }), page({ name: "Two" })]} currentIndex={0} highlighted={0} gridRef={gridRef} onChoose={() => undefined} />,
    );
    const grid = gridRef.current!;
    let top = 0;
    Object.defineProperties(grid, {
      clientHeight: { value: 300 },
      scrollTop: { get: () => top, set: (v: number) => (top = v) },
    });
    const target = where.startsWith("over a card") || where === "upwards" ? container.querySelector(".page-card")! : container.querySelector(".page-picker-hint")!;
    const wheel = new WheelEvent("wheel", { deltaY: delta, deltaMode: mode, bubbles: true, cancelable: true });
    target.dispatchEvent(wheel);
    expect(top).toBe(scrolled);
    // The engine's own scrolling of the grid under the pointer would come on top of ours.
    expect(wheel.defaultPrevented).toBe(true);
  });
});
