import { fireEvent, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { AppConfig, Page } from "../../shared/model";
import { defaultConfig } from "../../testing/fakeCore";
import { renderSettingsTab, settleTab } from "../../testing/renderSettingsTab";
import { HotkeyTab } from "./HotkeyTab";
import { recordStep } from "./hotkeyRecorder";

const press = (key: string, code: string, mods: Partial<Record<"ctrl" | "shift" | "alt" | "meta", boolean>> = {}) => ({
  key, code, ctrlKey: !!mods.ctrl, shiftKey: !!mods.shift, altKey: !!mods.alt, metaKey: !!mods.meta,
});

describe("recordStep", () => {
  it.each([
    // The letter typed, on any Latin layout: AZERTY's A sits where QWERTY has Q, QWERTZ's Z where it has Y.
    ["Ctrl+Alt+K", press("k", "KeyK", { ctrl: true, alt: true }), "Ctrl+Alt+K"],
    ["AZERTY's A", press("a", "KeyQ", { ctrl: true }), "Ctrl+A"],
    ["QWERTZ's Z", press("z", "KeyY", { meta: true }), "Super+Z"],
    // A letter of another script records the key's position.
    ["Russian ф", press("ф", "KeyA", { ctrl: true, shift: true }), "Ctrl+Shift+A"],
    // Digits by position: AZERTY's digit row types "&" unshifted.
    ["AZERTY's 1", press("&", "Digit1", { ctrl: true, shift: true }), "Ctrl+Shift+1"],
    ["Space", press(" ", "Space", { ctrl: true }), "Ctrl+Space"],
    ["F5", press("F5", "F5", { alt: true }), "Alt+F5"],
    ["Tab", press("Tab", "Tab", { meta: true }), "Super+Tab"],
    ["all four, in the tab's order", press("B", "KeyB", { meta: true, alt: true, shift: true, ctrl: true }),
      "Ctrl+Shift+Alt+Super+B"],
  ])("%s records %j", (_what, e, text) => {
    expect(recordStep(e)).toEqual({ kind: "combination", text });
  });

  it.each([
    ["a modifier alone waits silently", press("Control", "ControlLeft", { ctrl: true }), null],
    ["a key without a modifier", press("k", "KeyK"), "Hold Ctrl, Shift, Alt or Super with K."],
    ["a key no hotkey can hold", press("ArrowUp", "ArrowUp", { ctrl: true }), /cannot be a hotkey/],
    ["a sign", press("-", "Minus", { ctrl: true }), /cannot be a hotkey/],
  ])("%s keeps recording", (_what, e, words) => {
    const step = recordStep(e);
    expect(step.kind).toBe("wait");
    if (words instanceof RegExp) expect(step).toMatchObject({ words: expect.stringMatching(words) });
    else expect(step).toEqual({ kind: "wait", words });
  });

  it("counts Super held from its own key, as WebKitGTK sets no flag for it", () => {
    expect(recordStep(press("Super", "OSLeft"))).toEqual({ kind: "wait", words: null });
    expect(recordStep(press("k", "KeyK"), true)).toEqual({ kind: "combination", text: "Super+K" });
    expect(recordStep(press("k", "KeyK", { shift: true }), true)).toEqual({ kind: "combination", text: "Shift+Super+K" });
  });

  it("cancels on Escape, with or without modifiers", () => {
    expect(recordStep(press("Escape", "Escape"))).toEqual({ kind: "cancel" });
    expect(recordStep(press("Escape", "Escape", { ctrl: true }))).toEqual({ kind: "cancel" });
  });
});

const page = (id: string, name: string): Page => ({ id, name, cell_budget: 12, snippets: [] });
const config = (over: Partial<AppConfig> = {}): AppConfig => ({
  ...defaultConfig(),
  hotkey: "Ctrl+Space",
  pages: [page("p1", "Work"), page("p2", "Home")],
  page_hotkeys: { p1: "Ctrl+Shift+1" },
  ...over,
});
const writes = (tab: { core: { calls: readonly { name: string }[] } }) =>
  tab.core.calls.map((c) => c.name).filter((n) => n !== "get_hotkey_failures");

describe("Recording in the Hotkey tab", () => {
  it("takes the next combination, shows it in the editor and saves it as the lists would", async () => {
    const tab = renderSettingsTab(<HotkeyTab />, config());
    const record = screen.getByRole("button", { name: "Record Main Hotkey" });
    fireEvent.click(record);
    expect(record).toHaveAttribute("aria-pressed", "true");
    // Keys on the way are the recording's: a Tab moves no focus, a lone key says what is missing.
    expect(fireEvent.keyDown(record, press("Tab", "Tab"))).toBe(false);
    expect(screen.getByText("Hold Ctrl, Shift, Alt or Super with Tab.")).toBeInTheDocument();
    fireEvent.keyDown(record, press("Alt", "AltLeft", { alt: true }));
    expect(writes(tab)).toEqual([]);
    fireEvent.keyDown(record, press("j", "KeyJ", { ctrl: true, alt: true }));
    await settleTab();
    expect(writes(tab)).toEqual(["update_hotkey", "save_config_cmd"]);
    expect(tab.core.config.hotkey).toBe("Ctrl+Alt+J");
    expect(screen.getByLabelText("Main Key")).toHaveValue("J");
    expect(screen.getByRole("checkbox", { name: "Alt" })).toBeChecked();
    expect(screen.getByText("Ctrl+Alt+J", { selector: ".tab-note code" })).toBeInTheDocument();
    expect(record).toHaveAttribute("aria-pressed", "false");
    // Done: keys are the page's again.
    expect(fireEvent.keyDown(record, press("Tab", "Tab"))).toBe(true);
  });

  it("records Super as WebKitGTK reports it: the Super key's press, then the key with no flag, until its release", async () => {
    const tab = renderSettingsTab(<HotkeyTab />, config());
    const record = screen.getByRole("button", { name: "Record Main Hotkey" });
    fireEvent.click(record);
    fireEvent.keyDown(record, press("Super", "OSLeft"));
    fireEvent.keyUp(record, press("Super", "OSLeft"));
    fireEvent.keyDown(record, press("k", "KeyK"));
    expect(screen.getByText("Hold Ctrl, Shift, Alt or Super with K.")).toBeInTheDocument();
    fireEvent.keyDown(record, press("Super", "OSLeft"));
    fireEvent.keyDown(record, press("k", "KeyK"));
    await settleTab();
    expect(tab.core.config.hotkey).toBe("Super+K");
  });

  it.each([
    ["Escape", () => fireEvent.keyDown(document.body, press("Escape", "Escape"))],
    // A combination grabbed elsewhere (our own hotkey shows the overlay) takes the focus from the window.
    ["the window losing the focus", () => fireEvent.blur(window)],
  ])("%s ends a recording with nothing written", async (_what, end) => {
    const tab = renderSettingsTab(<HotkeyTab />, config());
    const record = screen.getByRole("button", { name: "Record Main Hotkey" });
    fireEvent.click(record);
    end();
    fireEvent.keyDown(record, press("k", "KeyK", { ctrl: true }));
    await settleTab();
    expect(record).toHaveAttribute("aria-pressed", "false");
    expect(writes(tab)).toEqual([]);
    expect(tab.core.config.hotkey).toBe("Ctrl+Space");
  });

  it("saves a recorded page hotkey, and refuses one another hotkey already is", async () => {
    const tab = renderSettingsTab(<HotkeyTab />, config());
    const home = screen.getByRole("group", { name: "2. Home" });
    fireEvent.click(within(home).getByRole("button", { name: "Edit" }));
    fireEvent.click(within(home).getByRole("button", { name: "Record Page Hotkey" }));
    fireEvent.keyDown(document.body, press("1", "Digit1", { ctrl: true, shift: true }));
    await settleTab();
    expect(within(home).getByRole("alert")).toHaveTextContent("Ctrl+Shift+1 is already the hotkey of the page “Work”.");
    expect(writes(tab)).toEqual([]);

    fireEvent.click(within(home).getByRole("button", { name: "Record Page Hotkey" }));
    fireEvent.keyDown(document.body, press("2", "Digit2", { ctrl: true, shift: true }));
    await settleTab();
    expect(writes(tab)).toEqual(["save_config_cmd", "update_hotkey"]);
    expect(tab.core.config.page_hotkeys).toEqual({ p1: "Ctrl+Shift+1", p2: "Ctrl+Shift+2" });
    expect(within(home).getByText("Ctrl+Shift+2")).toBeInTheDocument();
  });
});

describe("Typing into a key list", () => {
  afterEach(() => vi.useRealTimers());

  it.each([
    ["main key", "Main Key", [["s", "S"], ["p", "Space"]]],
    ["main key, F-keys", "Main Key", [["f", "F"], ["1", "F1"], ["2", "F12"]]],
    ["main key, a letter that starts a named key", "Main Key", [["e", "E"]]],
    ["overlay shortcut", "Screenshot", [["t", "T"], ["a", "Tab"]]],
  ])("%s: each letter typed quickly narrows the pick", (_what, list, steps) => {
    vi.useFakeTimers();
    renderSettingsTab(<HotkeyTab />, config({ hotkey: "Ctrl+T" }));
    const select = screen.getByLabelText(list);
    for (const [key, picked] of steps) {
      fireEvent.keyDown(select, { key });
      vi.advanceTimersByTime(300);
      expect(select).toHaveValue(picked);
    }
  });

  it("starts afresh after a pause, whatever entry is picked", () => {
    vi.useFakeTimers();
    renderSettingsTab(<HotkeyTab />, config({ hotkey: "Ctrl+Tab" }));
    const select = screen.getByLabelText("Main Key");
    fireEvent.keyDown(select, { key: "s" });
    expect(select).toHaveValue("S");
    vi.advanceTimersByTime(1500);
    fireEvent.keyDown(select, { key: "s" });
    expect(select).toHaveValue("S");
  });
});
