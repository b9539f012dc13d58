import { fireEvent, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { AppConfig, SavedTheme } from "../../shared/model";
import { builtInThemes } from "../../shared/themes";
import { defaultConfig } from "../../testing/fakeCore";
import { renderSettingsTab } from "../../testing/renderSettingsTab";
import { ThemesTab } from "./ThemesTab";
import { deleteTheme, duplicateTheme, newTheme, renameTheme, setThemeColor, toggleGlass } from "./themeEdits";

const saved = (n: number, extra: Partial<SavedTheme> = {}): SavedTheme => ({
  id: `custom-${n}`,
  name: `Theme ${n}`,
  colors: { ...builtInThemes.nord },
  ...extra,
});

const configWith = (themes: SavedTheme[], theme = "kestrova"): AppConfig => ({
  ...defaultConfig(),
  theme,
  saved_themes: themes,
});

describe("theme edits", () => {
  it("makes new themes from the colours in use, never the glass look, up to 20", () => {
    const fromGlass = newTheme(configWith([], "liquid-glass"), 1000);
    expect(fromGlass.theme).toBe("custom-1000");
    expect(fromGlass.saved_themes).toEqual([
      { id: "custom-1000", name: "My Theme", colors: builtInThemes["liquid-glass"] },
    ]);
    expect(fromGlass.saved_themes![0].glass ?? false).toBe(false);

    const full = configWith(Array.from({ length: 20 }, (_, i) => saved(i)), "custom-3");
    expect(newTheme(full, 5)).toBe(full);
    expect(duplicateTheme(full, "custom-3", 5)).toBe(full);
  });

  it("duplicates colours and glass, cutting the name to 30 characters", () => {
    const name30 = "x".repeat(30);
    const config = configWith([saved(1, { name: name30, glass: true })], "custom-1");
    const next = duplicateTheme(config, "custom-1", 2000);
    expect(next.theme).toBe("custom-2000");
    expect(next.saved_themes![1]).toEqual({ id: "custom-2000", name: name30, colors: builtInThemes.nord, glass: true });
    expect(duplicateTheme(configWith([saved(1, { name: "Work" })]), "custom-1", 3).saved_themes![1].name).toBe("Work Copy");
    // Two themes made within one millisecond still get ids of their own.
    expect(duplicateTheme(next, "custom-2000", 2000).theme).toBe("custom-2001");
  });

  it("renames within 30 characters, allows an empty name, stores colours as typed and toggles glass", () => {
    const config = configWith([saved(1)], "custom-1");
    expect(renameTheme(config, "custom-1", "y".repeat(40)).saved_themes![0].name).toBe("y".repeat(30));
    expect(renameTheme(config, "custom-1", "").saved_themes![0].name).toBe("");
    expect(setThemeColor(config, "custom-1", "accent", "not a colour").saved_themes![0].colors.accent).toBe("not a colour");
    const once = toggleGlass(config, "custom-1");
    expect(once.saved_themes![0].glass).toBe(true);
    expect(toggleGlass(once, "custom-1").saved_themes![0].glass).toBe(false);
// The record not edited is shared, not copied.
    const two = configWith([saved(1), saved(2)]);
    expect(renameTheme(two, "custom-1", "a").saved_themes![1]).toBe(two.saved_themes![1]);
  });

  it("deletes at once and falls back to ember when the theme in use goes", () => {
    const inUse = deleteTheme(configWith([saved(1), saved(2)], "custom-2"), "custom-2");
    expect(inUse.theme).toBe("ember");
    expect(inUse.saved_themes!.map((t) => t.id)).toEqual(["custom-1"]);
    expect(deleteTheme(configWith([saved(1)], "nord"), "custom-1").theme).toBe("nord");
  });
});

describe("Themes tab", () => {
  it("offers the 22 built-in themes, marks the one in use and chooses on a click", () => {
    const tab = renderSettingsTab(<ThemesTab />, configWith([], "nord"));
    const buttons = tab.container.querySelectorAll(".theme-btn:not(.theme-btn-custom):not(.theme-btn-add)");
    expect(buttons).toHaveLength(22);
    expect(buttons[0]).toHaveTextContent("Kestrova");
    expect(tab.container.querySelector(".theme-btn.active")).toHaveTextContent("Nord");
    // Light themes show the sun; the first of them is "Light", the second button.
    expect(buttons[1].querySelector("circle")).not.toBeNull();
    expect(buttons[0].querySelector("circle")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Dracula" }));
    expect(tab.scheduled.at(-1)!.theme).toBe("dracula");
    expect(tab.container.querySelector(".custom-theme-editor")).toBeNull();
  });

  it("makes the twentieth theme, then hides + New Theme; the editor and preview follow every keystroke", () => {
    const tab = renderSettingsTab(<ThemesTab />, configWith(Array.from({ length: 19 }, (_, i) => saved(i)), "light"));
    fireEvent.click(screen.getByRole("button", { name: "+ New Theme" }));
    expect(tab.config().saved_themes).toHaveLength(20);
    expect(screen.queryByRole("button", { name: "+ New Theme" })).toBeNull();
    const editor = tab.container.querySelector(".custom-theme-editor")!;
    expect(editor).not.toBeNull();
    expect(screen.getByPlaceholderText("Theme name")).toHaveValue("My Theme");
    expect(tab.config().saved_themes![19].colors).toEqual(builtInThemes.light);

    fireEvent.change(screen.getByLabelText("Background"), { target: { value: "#123456" } });
    expect(tab.container.querySelector<HTMLElement>(".theme-preview")!.style.background).toBe("rgb(18, 52, 86)");
    expect(screen.getByLabelText("Background color")).toHaveValue("#123456");
    // Half-typed colours are not taken (#8b5c is one, with alpha, on the way to #8b5cf6); a field left on a
    // text that is no colour shows the colour in force again.
    const field = screen.getByLabelText("Background");
    const saves = tab.scheduled.length;
    for (const typed of ["#8", "#8b5", "#8b5c", "#8b5cf"]) fireEvent.change(field, { target: { value: typed } });
    expect(tab.scheduled).toHaveLength(saves);
    fireEvent.change(field, { target: { value: "#8b5cf6" } });
    expect(tab.config().saved_themes![19].colors.bg_primary).toBe("#8b5cf6");
    fireEvent.change(field, { target: { value: "#8b5cf6;" } });
    fireEvent.focusOut(field);
    expect(field).toHaveValue("#8b5cf6");
    fireEvent.change(field, { target: { value: "#abc" } });
    fireEvent.focusOut(field);
    expect(tab.config().saved_themes![19].colors.bg_primary).toBe("#abc");

    // At 20 "Duplicate" is off and says why.
    const duplicate = screen.getByRole("button", { name: "Duplicate" });
    expect(duplicate).toBeDisabled();
    expect(duplicate).toHaveAccessibleDescription(/20 saved themes is the most/);
    fireEvent.click(duplicate);
    expect(tab.config().saved_themes).toHaveLength(20);
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    expect(tab.config().theme).toBe("ember");
    expect(tab.config().saved_themes).toHaveLength(19);
    expect(tab.container.querySelector(".custom-theme-editor")).toBeNull();
    expect(screen.getByRole("button", { name: "+ New Theme" })).toBeInTheDocument();
  });

  it("shows no editor and the kestrova colours for a saved theme that no longer exists; ember when none is named", () => {
    const tab = renderSettingsTab(<ThemesTab />, configWith([saved(1)], "custom-gone"));
    expect(tab.container.querySelector(".theme-btn.active")).toBeNull();
    expect(tab.container.querySelector(".custom-theme-editor")).toBeNull();
    const preview = () => tab.container.querySelector<HTMLElement>(".theme-preview")!;
    expect(preview().style.background).toBe("rgb(68, 64, 61)");
  });

  it("previews ember while no theme is named", () => {
    const tab = renderSettingsTab(<ThemesTab />, configWith([], ""));
    expect(tab.container.querySelector<HTMLElement>(".theme-preview")!.style.background).toBe("rgb(12, 10, 9)");
  });
});
