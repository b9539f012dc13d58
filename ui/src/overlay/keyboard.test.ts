import { describe, expect, it, vi } from "vitest";
import { defaultOverlayShortcuts, type OverlayShortcuts } from "../shared/model";
import { dispatchOverlayKey, type OverlayKeyActions, type OverlayKeyState } from "./keyboard";
import { shortcutLetters } from "./shortcuts";

function stateWith(fields: Partial<OverlayKeyState> = {}, shortcuts: OverlayShortcuts = defaultOverlayShortcuts): OverlayKeyState {
  return {
    hasConfig: true,
    pageCount: 3,
    dialogOpen: false,
    searchOpen: false,
    pickerOpen: false,
    hintBuffer: "",
    shortcuts,
    letters: shortcutLetters(shortcuts),
    ...fields,
  };
}

function spyActions(): OverlayKeyActions & Record<string, ReturnType<typeof vi.fn>> {
  const names = [
    "cancelDialog",
    "closeSearch",
    "togglePin",
    "togglePicker",
    "chooseHighlighted",
    "screenshot",
    "openSettings",
    "openSearch",
    "pickerKey",
    "clearHints",
    "showPage",
    "stepPage",
  ];
  const actions = Object.fromEntries(names.map((n) => [n, vi.fn()])) as Record<string, ReturnType<typeof vi.fn>>;
  actions.hintLetter = vi.fn(() => true);
  return actions as unknown as OverlayKeyActions & Record<string, ReturnType<typeof vi.fn>>;
}

function key(code: string, key: string, init: KeyboardEventInit = {}) {
  return new KeyboardEvent("keydown", { code, key, cancelable: true, ...init });
}

const ctrl = { ctrlKey: true };

// [what, state, event, the action expected (or null), its argument, default suppressed]
const cases: [string, Partial<OverlayKeyState>, KeyboardEvent, string | null, unknown, boolean][] = [
  ["pin with Ctrl held", {}, key("KeyP", "p", ctrl), "togglePin", undefined, true],
  ["picker key opens the picker", {}, key("Tab", "Tab", ctrl), "togglePicker", undefined, true],
  ["Enter in the picker chooses", { pickerOpen: true }, key("Enter", "Enter"), "chooseHighlighted", undefined, true],
  ["screenshot", {}, key("KeyS", "s", ctrl), "screenshot", undefined, true],
  ["settings", {}, key("KeyO", "o"), "openSettings", undefined, true],
  ["search by the typed slash", {}, key("Digit7", "/", { shiftKey: true }), "openSearch", undefined, true],
  ["picker takes digits", { pickerOpen: true }, key("Digit2", "2"), "pickerKey", undefined, false],
  ["pin key is ignored while the picker is open", { pickerOpen: true }, key("KeyP", "p"), "pickerKey", undefined, false],
  ["a hint letter with Ctrl held", {}, key("KeyA", "a", ctrl), "hintLetter", "A", true],
  ["Escape clears the hint buffer", { hintBuffer: "A" }, key("Escape", "Escape"), "clearHints", undefined, false],
  ["Escape without a buffer does nothing", {}, key("Escape", "Escape"), null, undefined, false],
  ["digit within the pages", {}, key("Digit3", "3", ctrl), "showPage", 2, false],
  ["digit beyond the pages", {}, key("Digit5", "5"), null, undefined, false],
  ["Digit0 does nothing", {}, key("Digit0", "0"), null, undefined, false],
  ["number pad does nothing", {}, key("Numpad1", "1"), null, undefined, false],
  // The number pad types "Enter" and, with Num Lock off, the arrows' key values: the physical key decides.
  ["number-pad Enter in the picker does not choose", { pickerOpen: true }, key("NumpadEnter", "Enter"), "pickerKey", undefined, false],
  ["number-pad 6 typing ArrowRight does not step", {}, key("Numpad6", "ArrowRight"), null, undefined, false],
  ["number-pad 8 typing ArrowUp does not step", {}, key("Numpad8", "ArrowUp"), null, undefined, false],
  ["ArrowDown goes to the next page", {}, key("ArrowDown", "ArrowDown"), "stepPage", 1, true],
  ["ArrowLeft goes to the previous page", {}, key("ArrowLeft", "ArrowLeft"), "stepPage", -1, true],
  ["dialog: Escape cancels", { dialogOpen: true }, key("Escape", "Escape"), "cancelDialog", undefined, false],
  ["dialog: letters are the dialog's", { dialogOpen: true }, key("KeyP", "p"), null, undefined, false],
  ["search: Escape closes", { searchOpen: true }, key("Escape", "Escape"), "closeSearch", undefined, false],
  ["search: the pin key is the palette's", { searchOpen: true }, key("KeyP", "p"), null, undefined, false],
  ["no pages: settings still works", { pageCount: 0 }, key("KeyO", "o"), "openSettings", undefined, true],
  ["no pages: pin still works", { pageCount: 0 }, key("KeyP", "p"), "togglePin", undefined, true],
  ["no pages: the picker does not open", { pageCount: 0 }, key("Tab", "Tab"), null, undefined, false],
  ["no configuration: nothing", { hasConfig: false }, key("KeyP", "p"), null, undefined, false],
];

describe("overlay keyboard", () => {
  it.each(cases)("%s", (_what, fields, event, expected, argument, suppressed) => {
    const actions = spyActions();
    dispatchOverlayKey(event, stateWith(fields), actions);
    const called = Object.entries(actions).filter(([, fn]) => fn.mock.calls.length > 0).map(([n]) => n);
    expect(called).toEqual(expected ? [expected] : []);
    if (expected && argument !== undefined) expect(actions[expected]).toHaveBeenCalledWith(argument);
    expect(event.defaultPrevented).toBe(suppressed);
  });

  it("follows shortcuts moved to other keys", () => {
    const shortcuts = { ...defaultOverlayShortcuts, pin_toggle: "Enter", search: "F" };
    for (const [event, expected] of [
      [key("Enter", "Enter"), "togglePin"],
      [key("KeyF", "f"), "openSearch"],
      [key("KeyF", "F", { shiftKey: true }), "openSearch"],
      [key("KeyP", "p"), "hintLetter"],
    ] as const) {
      const actions = spyActions();
      dispatchOverlayKey(event, stateWith({}, shortcuts), actions);
      expect(actions[expected]).toHaveBeenCalledTimes(1);
    }
  });

  it("never hands a shortcut letter to the hints, and keeps a letter that starts nothing unsuppressed", () => {
    const shortcuts = { ...defaultOverlayShortcuts, pin_toggle: "A" };
    const actions = spyActions();
    dispatchOverlayKey(key("KeyA", "a"), stateWith({}, shortcuts), actions);
    expect(actions.togglePin).toHaveBeenCalled();
    expect(actions.hintLetter).not.toHaveBeenCalled();

    const unused = spyActions();
    (unused.hintLetter as unknown as ReturnType<typeof vi.fn>).mockReturnValue(false);
    const event = key("KeyZ", "z");
    dispatchOverlayKey(event, stateWith(), unused);
    expect(unused.hintLetter).toHaveBeenCalledWith("Z");
    expect(event.defaultPrevented).toBe(false);
  });
});

describe("letters on other keyboard layouts", () => {
  // [layout, physical key, what it types, the hint letter it gives (null: none)]
  const layouts: [string, string, string, string | null][] = [
    ["AZERTY: the key labelled A", "KeyQ", "a", "A"],
    ["AZERTY: the key labelled Q", "KeyA", "q", "Q"],
    ["AZERTY: M sits beside L", "Semicolon", "m", "M"],
    ["AZERTY: the comma where QWERTY has M", "KeyM", ",", null],
    ["AZERTY: é on a digit key", "Digit2", "é", null],
    ["QWERTZ: the key labelled Z", "KeyY", "z", "Z"],
    ["QWERTZ: the key labelled Y", "KeyZ", "y", "Y"],
    ["QWERTZ: ü is no hint letter", "BracketLeft", "ü", null],
    ["Russian: the key at A by its position", "KeyA", "ф", "A"],
    ["Greek: the key at Z by its position", "KeyZ", "ζ", "Z"],
    ["Shift held types upper case", "KeyY", "Z", "Z"],
  ];

  it.each(layouts)("%s", (_what, code, typed, letter) => {
    const actions = spyActions();
    dispatchOverlayKey(key(code, typed, ctrl), stateWith(), actions);
    if (letter) expect(actions.hintLetter).toHaveBeenCalledWith(letter);
    else expect(actions.hintLetter).not.toHaveBeenCalled();
  });

  it("shortcut letters follow the typed letter too", () => {
    const shortcuts = { ...defaultOverlayShortcuts, pin_toggle: "Y" };
    for (const [event, expected] of [
      [key("KeyZ", "y"), "togglePin"], // QWERTZ: the key labelled Y
      [key("KeyY", "z"), "hintLetter"],
      [key("KeyY", "н"), "togglePin"], // Russian: by position
      [key("KeyO", "щ"), "openSettings"],
    ] as const) {
      const actions = spyActions();
      dispatchOverlayKey(event, stateWith({}, shortcuts), actions);
      expect(actions[expected]).toHaveBeenCalledTimes(1);
    }
  });
});
