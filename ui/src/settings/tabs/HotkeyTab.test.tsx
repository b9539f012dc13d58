import { fireEvent, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { AppConfig, Page } from "../../shared/model";
import { defaultConfig } from "../../testing/fakeCore";
import { renderSettingsTab, settleTab } from "../../testing/renderSettingsTab";
import { HotkeyTab } from "./HotkeyTab";
import { hotkeyKeys, overlayShortcutKeys, splitHotkeyText } from "./hotkeyText";

const page = (id: string, name: string): Page => ({ id, name, cell_budget: 12, snippets: [] });

const config = (over: Partial<AppConfig> = {}): AppConfig => ({
  ...defaultConfig(),
  pages: [page("p1", "Work"), page("p2", "Home"), page("p3", "Code")],
  page_hotkeys: { p1: "Ctrl+Shift+1", gone: "Ctrl+Shift+9" },
  ...over,
});

describe("splitHotkeyText", () => {
  it.each([
    ["Ctrl+Space", ["Ctrl"], "Space"],
    ["ctrl+space", ["Ctrl"], "space"],
    [" shift + CTRL + k ", ["Shift", "Ctrl"], "k"],
    ["Control+Alt+K", ["Alt"], "K"],
    ["Ctrl+Space+Meta", ["Ctrl"], "Meta"],
    ["Shift+Shift+Tab", ["Shift", "Shift"], "Tab"],
    ["Super+F5", ["Super"], "F5"],
    ["Space", [], "Space"],
    ["Ctrl+Shift+", ["Ctrl", "Shift"], ""],
    ["", [], ""],
  ])("%j gives %j and %j", (text, modifiers, key) => {
    expect(splitHotkeyText(text)).toEqual({ modifiers, key });
  });

  it("has the 52 hotkey keys and the 30 overlay keys", () => {
    expect(hotkeyKeys).toHaveLength(52);
    expect(hotkeyKeys.slice(0, 2)).toEqual(["A", "B"]);
    expect(hotkeyKeys.slice(36, 40)).toEqual(["Space", "Tab", "Enter", "Escape"]);
    expect(hotkeyKeys.at(-1)).toBe("F12");
    expect(overlayShortcutKeys).toHaveLength(30);
    expect(overlayShortcutKeys.slice(26)).toEqual(["Enter", "Space", "Tab", "/"]);
  });
});

// The calls that write or register; the tab also asks which hotkeys failed when it opens.
const callNames = (tab: { core: { calls: readonly { name: string }[] } }) =>
  tab.core.calls.map((c) => c.name).filter((n) => n !== "get_hotkey_failures");

const tick = (name: string, scope: HTMLElement = document.querySelector(".hotkey-editor")!) =>
  fireEvent.click(within(scope).getByRole("checkbox", { name }));

describe("Hotkey tab", () => {
  it("writes modifiers in the order ticked, registers first and saves after", async () => {
    const tab = renderSettingsTab(<HotkeyTab />, config({ hotkey: "Alt+F1" }));
    tick("Alt");
    const save = screen.getByRole("button", { name: "Save Hotkey" });
    fireEvent.change(screen.getByLabelText("Main Key"), { target: { value: "K" } });
    expect(save).toBeDisabled();
    tick("Shift");
    tick("Ctrl");
    fireEvent.click(save);
    await settleTab();
    expect(callNames(tab)).toEqual(["update_hotkey", "save_config_cmd"]);
    expect(tab.core.config.hotkey).toBe("Shift+Ctrl+K");
    expect(tab.core.callsOf("update_hotkey")).toEqual([{ hotkey: "Shift+Ctrl+K" }]);
    expect(screen.getByText("Shift+Ctrl+K", { selector: ".tab-note code" })).toBeInTheDocument();
  });

  it("opens a lower-case hotkey as written and follows a hotkey changed elsewhere", async () => {
    const tab = renderSettingsTab(<HotkeyTab />, config({ hotkey: "ctrl+space" }));
    expect(screen.getByRole("checkbox", { name: "Ctrl" })).toBeChecked();
    expect(screen.getByLabelText("Main Key")).toHaveValue("space");
    fireEvent.change(screen.getByLabelText("Main Key"), { target: { value: "Space" } });
    fireEvent.click(screen.getByRole("button", { name: "Save Hotkey" }));
    await settleTab();
    expect(tab.core.config.hotkey).toBe("Ctrl+Space");

    // An unsaved entry stays while the hotkey is unchanged, and gives way when another window changes it.
    tick("Alt");
    await tab.replaceConfig({ ...tab.config(), pin_enabled: true });
    expect(screen.getByRole("checkbox", { name: "Alt" })).toBeChecked();
    await tab.replaceConfig({ ...tab.config(), hotkey: "Super+F2" });
    expect(screen.getByRole("checkbox", { name: "Alt" })).not.toBeChecked();
    expect(screen.getByRole("checkbox", { name: "Super" })).toBeChecked();
    expect(screen.getByLabelText("Main Key")).toHaveValue("F2");
  });

  it("names a main hotkey the core could not register, and writes nothing: the stored one stays", async () => {
    const tab = renderSettingsTab(<HotkeyTab />, config());
    tab.core.failNext("update_hotkey", "The hotkey Alt+Space is already taken by another program");
    tick("Ctrl");
    tick("Alt");
    fireEvent.click(screen.getByRole("button", { name: "Save Hotkey" }));
    await settleTab();
    expect(callNames(tab)).toEqual(["update_hotkey"]);
    expect(tab.core.config.hotkey).toBe("Ctrl+Space");
    expect(screen.getByRole("alert")).toHaveTextContent(
      "Alt+Space is not working: The hotkey Alt+Space is already taken by another program. Ctrl+Space stays the hotkey.",
    );
    expect(screen.getByText("Ctrl+Space", { selector: ".tab-note code" })).toBeInTheDocument();
  });

  it("saves a page hotkey before registering, then closes the editor, also after a refusal", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const tab = renderSettingsTab(<HotkeyTab />, config());
    // Pages without an entry read "Not set"; entries of missing pages are not listed.
    const home = screen.getByRole("group", { name: "2. Home" });
    expect(within(home).getByText("Not set")).toBeInTheDocument();
    expect(within(home).queryByRole("button", { name: "Clear" })).toBeNull();
    expect(screen.queryByText("Ctrl+Shift+9")).toBeNull();

    fireEvent.click(within(home).getByRole("button", { name: "Edit" }));
    const save = within(home).getByRole("button", { name: "Save" });
    expect(save).toBeDisabled();
    tick("Alt", home);
    fireEvent.change(within(home).getByLabelText("Page key"), { target: { value: "H" } });
    tab.core.failNext("update_hotkey", "Failed to register page hotkey 'Alt+H': taken");
    // update_hotkey waits until the write has finished.
    let finishWrite = () => {};
    tab.core.respond("save_config_cmd", ({ config: next }, core) =>
      new Promise((done) => {
        finishWrite = () => {
          core.config = next as AppConfig;
          done(null);
        };
      }));
    fireEvent.click(save);
    await settleTab();
    expect(callNames(tab)).toEqual(["save_config_cmd"]);
    finishWrite();
    await settleTab();
    expect(callNames(tab)).toEqual(["save_config_cmd", "update_hotkey"]);
    expect(tab.core.config.page_hotkeys).toEqual({ p1: "Ctrl+Shift+1", gone: "Ctrl+Shift+9", p2: "Alt+H" });
    expect(tab.core.callsOf("update_hotkey")).toEqual([{ hotkey: "Ctrl+Space" }]);
    expect(error).toHaveBeenCalledWith("Failed to update shortcuts:", expect.anything());
    expect(within(home).getByText("Alt+H")).toBeInTheDocument();
    expect(home.querySelector(".page-hotkey-editor")).toBeNull();
    error.mockRestore();
  });

  it("clears a page hotkey: saves without the entry, registers, closes an editor open on another row", async () => {
    const tab = renderSettingsTab(<HotkeyTab />, config());
    const work = screen.getByRole("group", { name: "1. Work" });
    const code = screen.getByRole("group", { name: "3. Code" });
    fireEvent.click(within(code).getByRole("button", { name: "Edit" }));
    expect(code.querySelector(".page-hotkey-editor")).not.toBeNull();
    fireEvent.click(within(work).getByRole("button", { name: "Edit" }));
    // One editor at a time; it opens filled from the stored text.
    expect(code.querySelector(".page-hotkey-editor")).toBeNull();
    expect(within(work).getByRole("checkbox", { name: "Shift" })).toBeChecked();
    expect(within(work).getByLabelText("Page key")).toHaveValue("1");
    fireEvent.click(within(work).getByRole("button", { name: "Cancel" }));
    expect(callNames(tab)).toEqual([]);

    fireEvent.click(within(code).getByRole("button", { name: "Edit" }));
    fireEvent.click(within(work).getByRole("button", { name: "Clear" }));
    await settleTab();
    expect(callNames(tab)).toEqual(["save_config_cmd", "update_hotkey"]);
    expect(tab.core.config.page_hotkeys).toEqual({ gone: "Ctrl+Shift+9" });
    expect(code.querySelector(".page-hotkey-editor")).toBeNull();
    expect(within(work).getByText("Not set")).toBeInTheDocument();
  });

  it("schedules an overlay shortcut change from the defaults when none are stored", () => {
    const tab = renderSettingsTab(<HotkeyTab />, config({ overlay_shortcuts: null }));
    fireEvent.change(screen.getByLabelText("Search"), { target: { value: "P" } });
    expect(tab.scheduled.at(-1)!.overlay_shortcuts).toEqual({
      pin_toggle: "P", page_picker: "Tab", screenshot: "S", open_settings: "O", search: "P",
    });
    expect(callNames(tab)).toEqual([]);
  });
});

describe("Hotkey tab, what does not work", () => {
  it("names a hotkey the core could not register beside it, never as current, and follows each registration", async () => {
    const tab = renderSettingsTab(<HotkeyTab />, config({ hotkey: "Ctrl+Space" }));
    tab.core.emit("hotkey-failures", { main: "taken by another program", pages: { p1: "'Ctrl+Shift+1' clash" } });
    await settleTab();
    expect(screen.getByText(/Not working:/, { selector: ".hotkey-failure" })).toHaveTextContent(
      "Not working: Ctrl+Space — taken by another program",
    );
    expect(screen.queryByText(/Current:/)).toBeNull();
    const work = screen.getByRole("group", { name: "1. Work" });
    expect(within(work).getByRole("alert")).toHaveTextContent("Not working: 'Ctrl+Shift+1' clash");
    tab.core.emit("hotkey-failures", { main: null, pages: {} });
    await settleTab();
    expect(screen.getByText(/Current:/)).toBeInTheDocument();
    expect(within(work).queryByRole("alert")).toBeNull();
  });

  it("refuses a combination another hotkey already is, saying whose, and writes nothing", async () => {
    const tab = renderSettingsTab(<HotkeyTab />, config());
    const home = screen.getByRole("group", { name: "2. Home" });
    fireEvent.click(within(home).getByRole("button", { name: "Edit" }));
    tick("Shift", home);
    tick("Ctrl", home);
    fireEvent.change(within(home).getByLabelText("Page key"), { target: { value: "1" } });
    fireEvent.click(within(home).getByRole("button", { name: "Save" }));
    await settleTab();
    expect(within(home).getByRole("alert")).toHaveTextContent("Shift+Ctrl+1 is already the hotkey of the page “Work”.");
    expect(callNames(tab)).toEqual([]);

    // The main hotkey (Ctrl ticked already) is refused in the same way when a page has it.
    tick("Shift");
    fireEvent.change(screen.getByLabelText("Main Key"), { target: { value: "1" } });
    fireEvent.click(screen.getByRole("button", { name: "Save Hotkey" }));
    await settleTab();
    expect(screen.getByText(/is already the hotkey of the page “Work”/, { selector: ".hotkey-editor .hotkey-refused" }))
      .toBeInTheDocument();
    expect(callNames(tab)).toEqual([]);
  });
});
