import { fireEvent, render, screen, within } from "@testing-library/react";
import { useState } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { getLibraryPage } from "../../library";
import type { AppConfig } from "../../shared/model";
import { defaultConfig } from "../../testing/fakeCore";
import { SettingsContext, type SettingsApi } from "../settingsApi";
import { LibraryTab, libraryTabMemory } from "./LibraryTab";

function renderTab(initial: AppConfig = defaultConfig()) {
  const spies = { scheduleSave: vi.fn(), showToast: vi.fn(), selectPage: vi.fn() };
  const state = { config: initial };
  function Harness() {
    const [config, setConfig] = useState(initial);
    const api: SettingsApi = {
      config,
      scheduleSave: (next) => {
        state.config = next;
        spies.scheduleSave(next);
        setConfig(next);
      },
      saveNow: async (next) => {
        state.config = next;
        spies.scheduleSave(next);
        setConfig(next);
      },
      showToast: spies.showToast,
      selectedPageId: null,
      selectPage: spies.selectPage,
      switchTab: () => {},
      activeTab: "library",
    };
    return (
      <SettingsContext.Provider value={api}>
        <LibraryTab />
      </SettingsContext.Provider>
    );
  }
  const view = render(<Harness />);
  return { ...view, spies, state };
}

const card = (name: string) => screen.getByText(name, { selector: ".library-card-name" }).closest(".library-card") as HTMLElement;

beforeEach(() => {
  libraryTabMemory.tag = "all";
  libraryTabMemory.previewId = null;
});

// Ninety cards in jsdom take a while on a busy machine.
describe("Library tab", { timeout: 30_000 }, () => {
  it("names each card for assistive technology and previews it from the keyboard", () => {
    renderTab();
    const git = screen.getByRole("group", { name: "Git Essentials" });
    fireEvent.keyDown(git, { key: "Enter" });
    expect(document.querySelector(".library-card.previewing")).toBe(git);
    fireEvent.keyDown(within(git).getByRole("button", { name: "Add" }), { key: "Enter" });
    expect(document.querySelector(".library-card.previewing")).toBe(git);
  });

  it("adds a page twice as two copies with fresh ids, remembering the library id once", () => {
    vi.useFakeTimers();
    const { spies, state } = renderTab({ ...defaultConfig(), added_library_pages: null });
    const git = getLibraryPage("git")!;
    vi.setSystemTime(1_700_000_000_000);
    fireEvent.click(within(card("Git Essentials")).getByRole("button", { name: "Add" }));
    vi.setSystemTime(1_700_000_000_500);
    fireEvent.click(within(card("Git Essentials")).getByRole("button", { name: "Add Again" }));
    vi.useRealTimers();

    const [first, second] = state.config.pages;
    expect(state.config.added_library_pages).toEqual(["git"]);
    expect([first.id, second.id]).toEqual(["page-1700000000000-0", "page-1700000000500-0"]);
    expect(second.snippets.map((s) => s.id)).toEqual(git.page.snippets.map((_, j) => `snp-1700000000500-0-${j}`));
    for (const copy of [first, second]) {
      expect({ ...copy, id: "", snippets: copy.snippets.map((s) => ({ ...s, id: "" })) }).toEqual({
        ...git.page,
        id: "",
        snippets: git.page.snippets.map((s) => ({ ...s, id: "" })),
      });
    }
    // Each copy takes the next free default page hotkey.
    expect(state.config.page_hotkeys).toEqual({ "page-1700000000000-0": "Ctrl+Shift+1", "page-1700000000500-0": "Ctrl+Shift+2" });
    expect(spies.selectPage).toHaveBeenLastCalledWith("page-1700000000500-0");
    expect(spies.showToast).toHaveBeenCalledWith("Added Git Essentials", "success", "14 snippets added to your pages");
    expect(card("Git Essentials")).toHaveClass("added");
    expect(screen.queryByText("Click a page to preview its contents")).toBeInTheDocument();
  });

  it("filters by tag, toggles the preview from the card, and keeps a filtered-out preview", () => {
    const { unmount } = renderTab();
    expect(document.querySelectorAll(".library-card")).toHaveLength(89);
    fireEvent.click(card("HTTP Status Codes"));
    const preview = document.querySelector(".library-preview") as HTMLElement;
    expect(within(preview).getByText("6×5 grid · 15 snippets")).toBeInTheDocument();
    expect(preview.querySelectorAll(".library-preview-cell")).toHaveLength(15);
    expect(preview.querySelector(".library-preview-cell")).toHaveStyle({ gridColumn: "1 / span 2", gridRow: "1 / span 1" });

    // Tags read capitalised, "3d" too.
    expect([...document.querySelectorAll(".library-tag-chip")].slice(0, 4).map((c) => c.textContent)).toEqual(["All", "3D", "Audio", "Business"]);
    fireEvent.click(screen.getByRole("button", { name: "3D" }));
    expect(document.querySelectorAll(".library-card")).toHaveLength(6);
    expect(document.querySelector(".library-card-tag")?.textContent).toBe("3D");
    expect(within(preview).getByText("HTTP Status Codes")).toBeInTheDocument();

    // Switching tabs unmounts the tab; the tag and preview come back with it.
    unmount();
    renderTab();
    expect(screen.getByRole("button", { name: "3D" })).toHaveClass("active");
    expect(screen.getByText("HTTP Status Codes", { selector: ".library-preview-title" })).toBeInTheDocument();

    fireEvent.click(screen.getByRole("button", { name: "All" }));
    fireEvent.click(within(card("UTM Parameters")).getByRole("button", { name: "Add" }));
    expect(screen.getByText("HTTP Status Codes", { selector: ".library-preview-title" })).toBeInTheDocument();
    fireEvent.click(card("UTM Parameters"));
    expect(screen.getByText("5×3 grid · 8 snippets")).toBeInTheDocument();
    expect(document.querySelector(".library-preview-add")).toHaveTextContent("Add Again");
    fireEvent.click(card("UTM Parameters"));
    expect(screen.getByText("Click a page to preview its contents")).toHaveClass("library-preview-empty");
  });
});
