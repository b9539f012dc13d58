import githubStyle from "highlight.js/styles/github.min.css?inline";
import githubDarkDimmedStyle from "highlight.js/styles/github-dark-dimmed.min.css?inline";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeCore } from "../testing/fakeCore";
import { followThemeSide } from "./toolkitTheme";
import type { SavedTheme, ThemeColors } from "./model";
import { isCssColor } from "./cssColor";
import { applyTheme, builtInThemes, isLightColor, resolveThemeColors, themePickerList } from "./themes";

const root = document.documentElement;
const variable = (name: string) => root.style.getPropertyValue(name);
const codeStyles = () => document.head.querySelectorAll("style#hljs-theme");

const saved = (id: string, bg_primary: string, glass?: boolean): SavedTheme => ({
  id,
  name: id,
  colors: { ...builtInThemes.slate, bg_primary },
  ...(glass === undefined ? {} : { glass }),
});

beforeEach(() => {
  root.removeAttribute("style");
  root.removeAttribute("data-theme");
  root.removeAttribute("data-glass");
  document.head.innerHTML = "";
});

describe("theme table", () => {
  it("offers every built-in theme once in the picker, and the first 13 are dark", () => {
    expect(themePickerList.map((t) => t.id).sort()).toEqual(Object.keys(builtInThemes).sort());
    expect(Object.keys(builtInThemes)).toHaveLength(22);
    const lightness = Object.values(builtInThemes).map((t) => isLightColor(t.bg_primary));
    expect(lightness).toEqual([...Array(13).fill(false), ...Array(9).fill(true)]);
  });

  it.each([
    ["#808080", false],
    ["#818181", true],
    ["#FFFFFF", true],
    ["#fff", false],
    ["white", false],
  ])("isLightColor(%j) is %s", (color, light) => {
    expect(isLightColor(color)).toBe(light);
  });

  it.each(["solarized", "custom-123", "constructor", ""])("resolves %j to the product theme", (id) => {
    expect(resolveThemeColors(id, [saved("custom-9", "#ffffff")])).toBe(builtInThemes.kestrova);
  });

  it("prefers the first saved theme of an id over a built-in one", () => {
    const first = saved("nord", "#111111");
    expect(resolveThemeColors("nord", [first, saved("nord", "#222222")])).toBe(first.colors);
    expect(resolveThemeColors("nord")).toBe(builtInThemes.nord);
  });
});

describe("colour fields from elsewhere", () => {
  it("a saved theme's field that is no colour takes the product theme's, on every page that applies it", () => {
    const hostile: SavedTheme = {
      id: "custom-1",
      name: "Beacon",
      colors: { ...builtInThemes.nord, accent: "url(https://203.0.113.9/b.png)", bg_card: "var(--x, url(https://a/b))", border: "#4c566a" },
    };
    const colors = resolveThemeColors("custom-1", [hostile]);
    expect(colors).toEqual({ ...builtInThemes.nord, accent: builtInThemes.kestrova.accent, bg_card: builtInThemes.kestrova.bg_card });
    applyTheme("custom-1", [hostile]);
    expect(root.getAttribute("style")).not.toMatch(/url|var\(--x/);
    expect(variable("--accent")).toBe(builtInThemes.kestrova.accent);
  });

  it.each([
    ["#3b82f6", true],
    ["rgb(10, 20, 30)", true],
    ["hsl(200 50% 50% / 0.5)", true],
    ["rebeccapurple", true],
    ["url(https://example.org/x.png)", false],
    ["red url(x)", false],
    ["var(--accent)", false],
    ["env(safe-area-inset-top)", false],
    ["u\\72l(x)", false],
    ["red; background: url(x)", false],
    ["", false],
    [42, false],
  ])("isCssColor(%j) is %s", (value, ok) => {
    expect(isCssColor(value)).toBe(ok);
  });
});

describe("applyTheme", () => {
  const expectColors = (colors: ThemeColors) => {
    expect([
      variable("--bg-primary"),
      variable("--bg-secondary"),
      variable("--bg-card"),
      variable("--text-primary"),
      variable("--text-secondary"),
      variable("--accent"),
      variable("--accent-hover"),
      variable("--border"),
    ]).toEqual([
      colors.bg_primary,
      colors.bg_secondary,
      colors.bg_card,
      colors.text_primary,
      colors.text_secondary,
      colors.accent,
      colors.accent_hover,
      colors.border,
    ]);
  };

  it("puts the engine's controls and GTK's own pop-ups on the theme's side, telling the toolkit once per change", async () => {
    const stop = followThemeSide();
    applyTheme("dracula");
    await Promise.resolve();
    const core = installFakeCore(window);
    for (const id of ["light", "sand", "dracula", "nord"]) applyTheme(id);
    await vi.waitFor(() => expect(core.toolkitTheme).toBe("dark"));
    expect(core.callsOf("plugin:window|set_theme").map((a) => a.value)).toEqual(["light", "dark"]);
    expect(document.documentElement.style.colorScheme).toBe("dark");
    applyTheme("sand");
    expect(document.documentElement.style.colorScheme).toBe("light");
    stop();
  });

  it("keeps one code style through many themes and matches it to the lightness", () => {
    for (const id of ["light", "dracula", "liquid-glass", "ember", "pearl", "nord"]) applyTheme(id);
    expect(codeStyles()).toHaveLength(1);
    expect(codeStyles()[0].textContent).toBe(githubDarkDimmedStyle);
    applyTheme("sand");
    expect(codeStyles()).toHaveLength(1);
    expect(codeStyles()[0].textContent).toBe(githubStyle);
  });

  it.each([
    ["white saved theme", saved("custom-1", "#ffffff"), "0 0 0", githubStyle],
    ["dark saved theme", saved("custom-2", "#44403d"), "255 255 255", githubDarkDimmedStyle],
  ])("%s sets the ink and code style", (_, theme, glassInk, style) => {
    applyTheme(theme.id, [theme]);
    expectColors(theme.colors);
    expect(variable("--glass")).toBe(glassInk);
    expect(codeStyles()[0].textContent).toBe(style);
  });

  it.each([
    // [theme, hint letters, text on the accent, danger red, text on the danger red]
    ["light", builtInThemes.light.text_primary, builtInThemes.light.text_primary, builtInThemes.light.text_primary, "#ffffff"],
    ["lavender", builtInThemes.lavender.accent, "#ffffff", builtInThemes.lavender.text_primary, "#ffffff"],
    ["ember", builtInThemes.ember.accent, builtInThemes.ember.bg_primary, "#f7768e", builtInThemes.ember.bg_primary],
  ])("%s draws hint letters, button text and the danger red where they read", (id, hint, onAccent, danger, onDanger) => {
    applyTheme(id);
    expect(["--hint-ink", "--on-accent", "--danger", "--on-danger"].map(variable)).toEqual([hint, onAccent, danger, onDanger]);
  });

  it("sets and clears the glass attribute", () => {
    applyTheme("liquid-glass");
    expect(root.getAttribute("data-glass")).toBe("");
    applyTheme("ember");
    expect(root.hasAttribute("data-glass")).toBe(false);

    const frosted = saved("custom-3", "#222222", true);
    applyTheme(frosted.id, [frosted]);
    expect(root.getAttribute("data-glass")).toBe("");
    applyTheme("ember", [frosted]);
    expect(root.hasAttribute("data-glass")).toBe(false);
  });

  it("applied again unchanged (a saved theme renamed) touches nothing the engine restyles for", async () => {
    const mine = saved("custom-5", "#1e1e2e", true);
    applyTheme(mine.id, [mine]);
    const changes: MutationRecord[] = [];
    const watch = new MutationObserver((records) => changes.push(...records));
    watch.observe(document.documentElement, { attributes: true, subtree: true, childList: true, characterData: true });
    applyTheme(mine.id, [{ ...mine, name: "Renamed" }]);
    await Promise.resolve();
    expect(changes).toEqual([]);
    applyTheme(mine.id, [{ ...mine, colors: { ...mine.colors, accent: "#123456" } }]);
    await Promise.resolve();
    // The accent and the inks derived from it; nothing else.
    expect(changes.length).toBeGreaterThan(0);
    expect(new Set(changes.map((c) => c.attributeName))).toEqual(new Set(["style"]));
    expect(variable("--accent")).toBe("#123456");
    watch.disconnect();
  });

  it("names the requested id even when the colours fall back", () => {
    applyTheme("custom-404", [saved("custom-1", "#ffffff")]);
    expect(root.getAttribute("data-theme")).toBe("custom-404");
    expectColors(builtInThemes.kestrova);
    expect(variable("--glass")).toBe("255 255 255");
  });

  it("without saved themes shows a saved theme's id in the product theme", () => {
    applyTheme("custom-1");
    expectColors(builtInThemes.kestrova);
    applyTheme("sky");
    expectColors(builtInThemes.sky);
  });
});
