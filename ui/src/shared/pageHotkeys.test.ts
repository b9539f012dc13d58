import { describe, expect, it } from "vitest";
import { defaultConfig } from "../testing/fakeCore";
import type { AppConfig, Page } from "./model";
import { combinationKey, hotkeyOwner, nextFreePageHotkey, withDefaultPageHotkeys } from "./pageHotkeys";

const page = (id: string, name = id): Page => ({ id, name, cell_budget: 12, snippets: [] });
const config = (over: Partial<AppConfig>): AppConfig => ({ ...defaultConfig(), ...over });

describe("page hotkeys", () => {
  it.each([
    ["Ctrl+Shift+1", " shift + ctrl + 1", true],
    ["Control+Alt+K", "Alt+Ctrl+k", true],
    ["Meta+Esc", "Super+Escape", true],
    ["Ctrl+Shift+1", "Ctrl+1", false],
    ["Ctrl+Shift+1", "Ctrl+Shift+2", false],
  ])("%j and %j name the same combination: %s", (a, b, same) => {
    expect(combinationKey(a) === combinationKey(b)).toBe(same);
  });

  it("finds the hotkey a combination already is, the main one or a page's, leaving out the page edited", () => {
    const c = config({ hotkey: "Ctrl+Space", pages: [page("a", "SQL")], page_hotkeys: { a: "Ctrl+Shift+1", gone: "Alt+G" } });
    expect(hotkeyOwner(c, "ctrl+space", "a")).toEqual({ kind: "main" });
    expect(hotkeyOwner(c, "Shift+Ctrl+1", "b")).toEqual({ kind: "page", pageId: "a", name: "SQL" });
    expect(hotkeyOwner(c, "Ctrl+Shift+1", "a")).toBeNull();
    expect(hotkeyOwner(c, "Alt+G", null)).toEqual({ kind: "page", pageId: "gone", name: "a deleted page" });
    expect(hotkeyOwner(c, "Ctrl+Shift+", null)).toBeNull();
  });

  it("gives pages added later the lowest free default, none once all nine are taken", () => {
    const c = config({
      hotkey: "Ctrl+Shift+1",
      pages: [page("a"), page("b")],
      page_hotkeys: { a: "ctrl+shift+2", b: "Ctrl+Alt+3" },
    });
    expect(nextFreePageHotkey(c)).toBe("Ctrl+Shift+3");
    const added = withDefaultPageHotkeys({ ...c, pages: [...c.pages, page("x"), page("y")] }, ["x", "y", "a"]);
    expect(added.page_hotkeys).toEqual({ a: "ctrl+shift+2", b: "Ctrl+Alt+3", x: "Ctrl+Shift+3", y: "Ctrl+Shift+4" });
    const full = config({
      hotkey: "Ctrl+Space",
      page_hotkeys: Object.fromEntries([1, 2, 3, 4, 5, 6, 7, 8, 9].map((n) => [`p${n}`, `Ctrl+Shift+${n}`])),
    });
    expect(nextFreePageHotkey(full)).toBeNull();
    expect(withDefaultPageHotkeys(full, ["new"]).page_hotkeys).toEqual(full.page_hotkeys);
  });
});
