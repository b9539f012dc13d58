// The Pages tab inside the settings window, against the fake core.
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppConfig, Page } from "../../shared/model";
import { installFakeCore, type FakeCore } from "../../testing/fakeCore";
import { configWith, snippet } from "../../testing/overlayFixtures";
import { SettingsApp } from "../SettingsApp";

const page = (id: string, name = id, extra: Partial<Page> = {}): Page => ({ id, name, cell_budget: 24, snippets: [], ...extra });

async function settle() {
  for (let i = 0; i < 8; i++) await act(async () => await Promise.resolve());
}

async function flush() {
  await act(async () => {
    vi.advanceTimersByTime(300);
  });
  await settle();
}

// The whole window renders in each test: give a busy machine time.
vi.setConfig({ testTimeout: 20_000 });

let core: FakeCore;
async function open(config: AppConfig) {
  core = installFakeCore(window, config);
  render(<SettingsApp />);
  await settle();
}
const written = () => core.config;

beforeEach(() => vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] }));
afterEach(() => vi.useRealTimers());

describe("the sidebar", () => {
  it("selects ranges with Shift from a Ctrl anchor, and Select All / Clear", async () => {
    await open(configWith(["A", "B", "C", "D", "E"].map((n) => page(`page-${n}`, n))));
    const row = (name: string) => screen.getByText(name, { selector: ".page-sidebar-name" });
    fireEvent.pointerDown(row("B"), { button: 0, ctrlKey: true });
    fireEvent.pointerDown(row("E"), { button: 0, shiftKey: true });
    expect(screen.getByText("4 selected")).toBeInTheDocument();
    fireEvent.click(screen.getByText("Clear"));
    expect(screen.getByText("Ctrl+Click to select multiple")).toBeInTheDocument();
    fireEvent.pointerDown(row("C"), { button: 0, ctrlKey: true });
    fireEvent.click(screen.getByText("Select All"));
    expect(screen.getByText("5 selected")).toBeInTheDocument();
    // A plain press selects one page and empties the bulk selection.
    fireEvent.pointerDown(row("D"), { button: 0 });
    expect(screen.getByText("Ctrl+Click to select multiple")).toBeInTheDocument();
    expect((document.querySelector(".page-field-name input") as HTMLInputElement).value).toBe("D");
  });

  it("shows a page without a name by its placeholder name, in the list and in the deletion question", async () => {
    await open(configWith([page("page-1", "Work"), page("page-2", " ")]));
    const row = screen.getByText("Page 2", { selector: ".page-sidebar-name" });
    expect(row).toHaveClass("page-name-placeholder");
    fireEvent.contextMenu(row, { clientX: 30, clientY: 40 });
    fireEvent.click(screen.getByRole("menuitem", { name: "Delete" }));
    expect(screen.getByRole("dialog").querySelector(".delete-confirm-question")).toHaveTextContent("Delete Page 2?");
  });

  it("duplicates from the page menu without a page hotkey, and selects the copy", async () => {
    await open(configWith([page("page-1", "Work", { snippets: [snippet({ id: "s" })] })], { page_hotkeys: { "page-1": "Ctrl+Shift+1" } }));
    fireEvent.contextMenu(screen.getByText("Work", { selector: ".page-sidebar-name" }), { clientX: 30, clientY: 40 });
    fireEvent.click(screen.getByRole("menuitem", { name: "Duplicate" }));
    await flush();
    expect(written().pages.map((p) => p.name)).toEqual(["Work", "Work (copy)"]);
    expect(written().page_hotkeys).toEqual({ "page-1": "Ctrl+Shift+1" });
    expect(core.callsOf("update_hotkey")).toHaveLength(0);
    expect((document.querySelector(".page-field-name input") as HTMLInputElement).value).toBe("Work (copy)");
  });

  it("adds the clipboard page at once, registers its hotkey, and then offers no second one", async () => {
    await open(configWith([page("page-1", "Work")]));
    fireEvent.click(screen.getByText("+ Clipboard History"));
    await settle();
    const clip = written().pages[1];
    expect(clip).toMatchObject({ name: "Clipboard", kind: "clipboard", cell_budget: 24, emoji: "📋" });
    expect(written().page_hotkeys).toEqual({ [clip.id]: "Ctrl+Shift+1" });
    expect(core.calls.map((c) => c.name).filter((n) => n === "save_config_cmd" || n === "update_hotkey")).toEqual([
      "save_config_cmd",
      "update_hotkey",
    ]);
    expect(screen.queryByText("+ Clipboard History")).toBeNull();

    // Its panel: the history size sets both numbers; a capture flag keeps the rest; clearing asks the core.
    const panel = document.querySelector(".clipboard-config") as HTMLElement;
    fireEvent.change(within(panel).getByRole("combobox"), { target: { value: "48" } });
    fireEvent.click(within(panel).getByLabelText("Images"));
    await flush();
    expect(written().pages[1]).toMatchObject({
      cell_budget: 48,
      clipboard_config: { buffer_size: 48, include_text: true, include_images: false },
    });
    fireEvent.click(within(panel).getByText("Clear history now"));
    await settle();
    expect(core.callsOf("clear_clipboard_history")).toHaveLength(1);
  });
});

describe("the page's settings", () => {
  it("stores a typed emoji trimmed, a palette entry whole, and Clear removes it", async () => {
    await open(configWith([page("page-1", "Work")]));
    fireEvent.change(screen.getByLabelText("Emoji"), { target: { value: " 🚀" } });
    await flush();
    expect(written().pages[0].emoji).toBe("🚀");
    fireEvent.click(screen.getByTitle("Pick emoji"));
    fireEvent.click(screen.getByText("🛠️"));
    await flush();
    expect(written().pages[0].emoji).toBe("🛠️");
    fireEvent.click(screen.getByTitle("Pick emoji"));
    fireEvent.click(screen.getByText("Clear"));
    await flush();
    expect("emoji" in written().pages[0]).toBe(false);

    // Leaving the tab closes an open palette.
    fireEvent.click(screen.getByTitle("Pick emoji"));
    fireEvent.click(screen.getByRole("tab", { name: "Themes" }));
    fireEvent.click(screen.getByRole("tab", { name: "Pages" }));
    expect(screen.queryByText("🛠️")).toBeNull();
  });

  it("keeps a new name through a later edit in the grid, which draws the grid without the name", async () => {
    await open(configWith([page("page-1", "Work", { snippets: [snippet({ id: "s", name: "Alpha" })] })]));
    fireEvent.change(document.querySelector(".page-field-name input")!, { target: { value: "Home" } });
    const tile = screen.getByText("Alpha").closest(".ge-snippet")!;
    fireEvent.mouseDown(tile, { button: 0, clientX: 10, clientY: 10 });
    fireEvent.mouseUp(window, { clientX: 11, clientY: 10 });
    fireEvent.change(screen.getByLabelText("Content"), { target: { value: "new body" } });
    fireEvent.click(screen.getByText("Save", { selector: "button" }));
    await settle();
    await flush();
    expect(written().pages[0]).toMatchObject({ name: "Home", snippets: [{ id: "s", content: "new body" }] });
  });

  it("sets and removes the page colour", async () => {
    await open(configWith([page("page-1", "Work")]));
    fireEvent.click(screen.getByTitle("Teal"));
    await flush();
    expect(written().pages[0].color).toBe("#14b8a6");
    expect(screen.getByTitle("Teal")).toHaveClass("active");
    fireEvent.click(screen.getByTitle("Theme default"));
    await flush();
    expect("color" in written().pages[0]).toBe(false);
  });

  it("previews a keyboard change of the grid size and applies it at the next pointer release", async () => {
    const snippets = [snippet({ id: "edge", name: "Edge", col: 5, row: 0 })];
    await open(configWith([page("page-1", "Work", { snippets })]));
    const slider = screen.getByLabelText("Grid size");
    fireEvent.change(slider, { target: { value: "5" } });
    await flush();
    expect(screen.getByText("Grid Size (5 × 4 = 20 cells)")).toBeInTheDocument();
    expect(core.callsOf("save_config_cmd")).toHaveLength(0);
    expect(written().pages[0].snippets[0].col).toBe(5);
    fireEvent.pointerUp(slider);
    await flush();
    expect(written().pages[0]).toMatchObject({ cell_budget: 20, snippets: [{ id: "edge", col: null, row: null }] });
    expect(screen.getByText("Unplaced snippets:")).toBeInTheDocument();
  });
});
