import { fireEvent, render, screen } from "@testing-library/react";
import { createRef } from "react";
import { describe, expect, it, vi } from "vitest";
import type { ClipboardItem } from "../shared/model";
import { ClipboardGrid, clipPreview, clipPreviewChars, emptyClipboardText, type ClipboardGridProps } from "./ClipboardGrid";

const text = (t: string): ClipboardItem => ({ type: "text", text: t });
const imageUrl = "data:image/png;base64,iVBORw0KGgo=";
const image: ClipboardItem = { type: "image", data_url: imageUrl, width: 2, height: 1 };

function renderGrid(props: Partial<ClipboardGridProps> = {}) {
  const onRestore = vi.fn();
  const gridRef = createRef<HTMLDivElement>();
  const view = render(
    <ClipboardGrid gridRef={gridRef} items={[]} cols={4} rows={3} cellScale={1.22} copiedIndex={null} hints={[]}
      hintBuffer="" onRestore={onRestore} {...props} />,
  );
  const grid = view.container.querySelector(".clipboard-grid") as HTMLElement;
  return { grid, gridRef, onRestore, cells: () => [...grid.querySelectorAll<HTMLElement>(".clip-cell")] };
}

describe("ClipboardGrid", () => {
  it("lays the newest entry at the top left and the rest row by row, empty cells after them", () => {
    const items = [text("a"), text("b"), text("c"), text("d"), text("e")];
    const { grid, gridRef, cells } = renderGrid({ items });
    expect(gridRef.current).toBe(grid);
    expect(grid).toHaveClass("page-grid");
    expect(grid.style.getPropertyValue("--grid-cols")).toBe("4");
    expect(grid.style.getPropertyValue("--grid-rows")).toBe("3");
    expect(grid.style.getPropertyValue("--cell-scale")).toBe("1.22");
    expect(cells().map((c) => [c.textContent, c.style.gridColumn, c.style.gridRow])).toEqual([
      ["a", "1", "1"], ["b", "2", "1"], ["c", "3", "1"], ["d", "4", "1"], ["e", "1", "2"],
    ]);
    const empties = [...grid.querySelectorAll<HTMLElement>(".grid-empty-cell")];
    expect(empties).toHaveLength(7);
    expect([empties[0].style.gridColumn, empties[0].style.gridRow]).toEqual(["2", "2"]);
    expect([empties[6].style.gridColumn, empties[6].style.gridRow]).toEqual(["4", "3"]);
    expect(screen.queryByText(emptyClipboardText)).toBeNull();
  });

  it("shows only as many entries as the grid has cells", () => {
    const items = Array.from({ length: 5 }, (_, i) => text(`t${i}`));
    const { cells } = renderGrid({ items, cols: 3, rows: 1, hints: ["A", "D", "F"] });
    expect(cells().map((c) => c.querySelector(".clip-text")?.textContent)).toEqual(["t0", "t1", "t2"]);
  });

  it("shows text as plain text with its line breaks and images as thumbnails", () => {
    const markup = "<b>bold</b> **not markdown**\nsecond line";
    const { cells } = renderGrid({ items: [text(markup), image] });
    const [textCell, imageCell] = cells();
    expect(textCell.querySelector(".clip-text")?.textContent).toBe(markup);
    expect(textCell.querySelector("b")).toBeNull();
    expect(textCell.querySelectorAll(".clip-cell-icon line")).toHaveLength(3);
    const thumb = imageCell.querySelector("img.clip-thumb") as HTMLImageElement;
    expect(thumb.getAttribute("src")).toBe(imageUrl);
    expect(thumb).toHaveAttribute("alt", "Clipboard image");
    expect(thumb).toHaveAttribute("draggable", "false");
    expect(imageCell.querySelector(".clip-cell-icon")).toHaveAttribute("aria-hidden", "true");
    expect(imageCell.querySelector(".clip-cell-icon rect")).not.toBeNull();
    for (const cell of cells()) expect(cell).toHaveAttribute("title", "Click to copy back to the clipboard");
  });

  it("restores the clicked cell's position and marks the copied one", () => {
    const { cells, onRestore } = renderGrid({ items: [text("a"), text("b"), text("c")], copiedIndex: 1 });
    fireEvent.click(cells()[2]);
    expect(onRestore).toHaveBeenCalledWith(2);
    expect(cells().map((c) => c.classList.contains("copied"))).toEqual([false, true, false]);
  });

  it("labels the cells with their hints and follows the typed letters", () => {
    const items = [text("a"), text("b"), text("c")];
    const { cells, grid } = renderGrid({ items, hints: ["AD", "AF", "DA"], hintBuffer: "A" });
    const badges = cells().map((c) => c.querySelector(".hint-badge") as HTMLElement);
    expect(badges.map((b) => b.textContent)).toEqual(["AD", "AF", "DA"]);
    expect(badges.map((b) => b.classList.contains("hint-badge-active"))).toEqual([true, true, false]);
    expect([...badges[0].children].map((ch) => ch.className)).toEqual(["hint-char-matched", ""]);
    expect(badges[2].querySelector(".hint-char-matched")).toBeNull();
    expect(cells().map((c) => [c.classList.contains("hint-matching"), c.classList.contains("hint-dimmed")])).toEqual([
      [true, false], [true, false], [false, true],
    ]);
    expect(grid.querySelector(".hint-veil")).toHaveClass("hint-veil-on");
  });

  it("tells an empty history what to do, over empty cells without hints", () => {
    const { grid } = renderGrid({ items: [], cols: 3, rows: 2 });
    expect(grid.querySelectorAll(".grid-empty-cell")).toHaveLength(6);
    expect(grid.querySelector(".hint-badge")).toBeNull();
    expect(grid.querySelector(".clipboard-empty")?.textContent).toBe("Copy anything and it lands here.");
  });

  it("draws only the start of a huge text", () => {
    const huge = "x".repeat(10 * 1024 * 1024);
    const { cells } = renderGrid({ items: [text(huge)] });
    expect(cells()[0].querySelector(".clip-text")?.textContent).toHaveLength(clipPreviewChars);
  });

  it("keeps the cells of entries a new copy only moves", () => {
    const onRestore = vi.fn();
    const gridRef = createRef<HTMLDivElement>();
    const props = { gridRef, cols: 4, rows: 1, cellScale: 1, copiedIndex: null, hints: [], hintBuffer: "", onRestore };
    const view = render(<ClipboardGrid {...props} items={[text("b"), image, text("a"), text("b")]} />);
    const before = [...view.container.querySelectorAll(".clip-cell")];
    view.rerender(<ClipboardGrid {...props} items={[text("new"), text("b"), image, text("a"), text("b")]} />);
    const after = [...view.container.querySelectorAll<HTMLElement>(".clip-cell")];
    expect(after.map((c) => c.textContent)).toEqual(["new", "b", "", "a"]);
    // The same elements, one cell further on; the entry pushed out of the grid is gone.
    expect(after.slice(1)).toEqual(before.slice(0, 3));
    expect(after.slice(1).map((c) => c.style.gridColumn)).toEqual(["2", "3", "4"]);
  });
});

describe("clipPreview", () => {
  const lines = (n: number) => Array.from({ length: n }, (_, i) => `line ${i + 1}`).join("\n");
  it.each([
    ["a short text stays whole", "hello", "hello"],
    ["an empty text", "", ""],
    ["six lines stay whole", lines(6), lines(6)],
    ["seven lines keep six, one more than a cell shows", lines(7), lines(6)],
    ["a long line is cut at the limit", "y".repeat(clipPreviewChars + 5), "y".repeat(clipPreviewChars)],
    ["a pair of surrogates is never split", "a".repeat(clipPreviewChars - 1) + "😀tail", "a".repeat(clipPreviewChars - 1)],
    ["line breaks of Windows", "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng", "a\r\nb\r\nc\r\nd\r\ne\r\nf\r"],
  ])("%s", (_what, input, expected) => {
    expect(clipPreview(input)).toBe(expected);
  });
});
