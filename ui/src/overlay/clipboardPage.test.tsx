// The overlay on a page of the clipboard kind: the history it fetches and follows, the hint letters, and
// the restore with its copied marker.
import { act, fireEvent } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ClipboardItem } from "../shared/model";
import { configWith, page } from "../testing/overlayFixtures";
import { press, renderOverlay, settle } from "../testing/renderOverlay";

afterEach(() => vi.useRealTimers());

const clipPage = (budget = 12) => page({ name: "Clipboard", kind: "clipboard", cell_budget: budget });
const texts = (...t: string[]): ClipboardItem[] => t.map((text) => ({ type: "text", text }));
const cells = () => [...document.querySelectorAll<HTMLElement>(".clip-cell")];
const shown = () => cells().map((c) => c.querySelector(".clip-text")?.textContent);

async function onClipboardPage(history: ClipboardItem[], fields: Parameters<typeof configWith>[1] = {}, budget = 12) {
  const ui = await renderOverlay(configWith([clipPage(budget), page({ name: "Plain" })], fields));
  ui.core.clipboardHistory = history;
  act(() => ui.core.emit("clipboard-changed"));
  await settle();
  return ui;
}

describe("clipboard page", () => {
  it("fetches the history when shown and again on every clipboard-changed, not on other pages", async () => {
    const { core } = await onClipboardPage(texts("one", "two"));
    expect(shown()).toEqual(["one", "two"]);
    const fetches = core.callsOf("get_clipboard_history").length;

    core.clipboardHistory = texts("three", "one", "two");
    act(() => core.emit("clipboard-changed"));
    await settle();
    expect(shown()).toEqual(["three", "one", "two"]);  // the new copy at the top left
    expect(core.callsOf("get_clipboard_history").length).toBe(fetches + 1);

    act(() => core.emit("show-page-number", 2));
    await settle();
    act(() => core.emit("clipboard-changed"));
    await settle();
    expect(core.callsOf("get_clipboard_history").length).toBe(fetches + 1);
    expect(document.querySelector(".clipboard-grid")).toBeNull();
  });

  it("drops an answer that arrives after the page changed", async () => {
    const { core } = await onClipboardPage(texts("kept"));
    let answer: (items: ClipboardItem[]) => void = () => undefined;
    core.respond("get_clipboard_history", () => new Promise<ClipboardItem[]>((resolve) => (answer = resolve)));
    act(() => core.emit("clipboard-changed"));
    await settle();
    act(() => core.emit("show-page-number", 2));
    await settle();
    answer(texts("late"));
    await settle();
    act(() => core.emit("show-page-number", 1));
    core.respond("get_clipboard_history", () => new Promise(() => undefined));  // the new fetch never answers
    await settle();
    expect(shown()).toEqual(["kept"]);
  });

  it("leaves the shortcut letters out of the hints and restores the entry a hint names", async () => {
    // "A" is the search shortcut here, so the labels start at D.
    const shortcuts = { pin_toggle: "P", page_picker: "Tab", screenshot: "S", open_settings: "O", search: "A" };
    const { core } = await onClipboardPage(texts("first", "second", "third"), { overlay_shortcuts: shortcuts });
    expect(cells().map((c) => c.querySelector(".hint-badge")?.textContent)).toEqual(["D", "F", "G"]);
    await press("KeyF", "f");
    expect(core.callsOf("restore_clipboard_item")).toEqual([{ index: 1 }]);
    expect(core.callsOf("hide_overlay")).toEqual([]);
  });

  it("shows the copied look on the restored cell for 1000 ms, and nothing when the restore fails", async () => {
    const { core } = await onClipboardPage(texts("a", "b", "c"));
    vi.useFakeTimers();
    fireEvent.click(cells()[2]);
    await act(async () => await vi.advanceTimersByTimeAsync(0));
    expect(core.callsOf("restore_clipboard_item")).toEqual([{ index: 2 }]);
    expect(cells().map((c) => c.classList.contains("copied"))).toEqual([false, false, true]);
    await act(async () => await vi.advanceTimersByTimeAsync(999));
    expect(cells()[2]).toHaveClass("copied");
    await act(async () => await vi.advanceTimersByTimeAsync(1));
    expect(cells()[2]).not.toHaveClass("copied");

    const errors = vi.spyOn(console, "error");
    core.failNext("restore_clipboard_item", "clipboard busy");
    fireEvent.click(cells()[0]);
    await act(async () => await vi.advanceTimersByTimeAsync(0));
    expect(core.callsOf("restore_clipboard_item")).toHaveLength(2);
    expect(document.querySelector(".copied")).toBeNull();
    expect(errors).not.toHaveBeenCalled();
    expect(document.body.textContent).not.toContain("clipboard busy");
  });

  it("shows the empty text over empty cells of the page's own grid", async () => {
    await onClipboardPage([], {}, 10);
    const grid = document.querySelector(".clipboard-grid") as HTMLElement;
    expect(grid.querySelectorAll(".grid-empty-cell")).toHaveLength(12);  // a budget of 10 gives 4 × 3
    expect(grid.querySelector(".clipboard-empty")?.textContent).toBe("Copy anything and it lands here.");
  });
});
