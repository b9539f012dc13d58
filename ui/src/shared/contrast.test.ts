import { describe, expect, it } from "vitest";
import {
  accentShade,
  contrastRatio,
  dangerRed,
  minimumContrast,
  mixColors,
  textContrast,
  themeInks,
  themeSurfaces,
} from "./contrast";
import { builtInThemes, isLightColor } from "./themes";

// Per built-in theme, the marks drawn in the theme's ink because its own colour reads under 3:1 there.
const inked: Record<string, string> = {
  kestrova: "hint onAccent onDanger",
  "tokyo-night": "hint onAccent onDanger",
  midnight: "hint onAccent onDanger",
  slate: "hint onAccent onDanger",
  dracula: "hint onAccent onDanger",
  nord: "hint onAccent onDanger",
  "one-dark": "hint onAccent onDanger",
  monokai: "onAccent onDanger",
  gruvbox: "onAccent onDanger",
  catppuccin: "onAccent onDanger",
  "github-dark": "onAccent onDanger",
  ember: "onAccent onDanger",
  cocoa: "onAccent onDanger",
  light: "hint onAccent danger",
  pearl: "hint danger",
  rose: "danger",
  sand: "hint danger",
  lavender: "danger",
  sky: "hint danger",
  sage: "hint danger",
  dusk: "hint danger",
  "liquid-glass": "hint danger",
};

const own = { hint: "accent", onAccent: "#ffffff", danger: dangerRed, onDanger: "#ffffff" } as const;

describe("marks that carry text, in every built-in theme", () => {
  it.each(Object.entries(builtInThemes))("%s reads at 3:1 and keeps its own colours where they read", (id, theme) => {
    const light = isLightColor(theme.bg_primary);
    const inks = themeInks(theme, light, id === "liquid-glass");
    const { hintBadge, window } = themeSurfaces(theme, light, id === "liquid-glass");
    const ratios = {
      // The badge is drawn at 80 % opacity.
      hint: contrastRatio(mixColors(hintBadge, inks.hint, 0.8), hintBadge),
      onAccent: Math.min(contrastRatio(inks.onAccent, theme.accent), contrastRatio(inks.onAccent, theme.accent_hover)),
      danger: Math.min(...window.map((w) => contrastRatio(inks.danger, w))),
      onDanger: contrastRatio(inks.onDanger, inks.danger),
    };
    for (const [mark, ratio] of Object.entries(ratios)) expect(ratio, `${id} ${mark}`).toBeGreaterThanOrEqual(minimumContrast);

    const changed = (Object.keys(own) as (keyof typeof own)[]).filter((mark) => {
      const original = mark === "hint" ? theme.accent : own[mark];
      return inks[mark] !== original;
    });
    expect(changed.join(" "), id).toBe(inked[id]);
    // An ink is the theme's text or background colour; black or white only where neither reads (One Dark's
    // dim text on its hint badges).
    const allowed = id === "one-dark" ? [theme.text_primary, theme.bg_primary, "#ffffff"] : [theme.text_primary, theme.bg_primary];
    for (const mark of changed) expect(allowed, `${id} ${mark}`).toContain(inks[mark]);
  });

  it("measures contrast as WCAG does and leaves colours it cannot read alone", () => {
    expect(contrastRatio("#000000", "#ffffff")).toBeCloseTo(21, 5);
    expect(contrastRatio("#ffffff", "#f5a623")).toBeCloseTo(2.03, 2);
    expect(contrastRatio("#777777", "#777777")).toBe(1);
    const odd = { ...builtInThemes.light, accent: "tomato", bg_card: "#fff" };
    expect(themeInks(odd, true, false).hint).toBe("tomato");
  });
});

describe("the accent as text and as a control, in every built-in theme", () => {
  const worst = (c: string, under: readonly string[]) => Math.min(...under.map((u) => contrastRatio(c, u)));

  it("covers all 22 themes", () => expect(Object.keys(builtInThemes)).toHaveLength(22));

  it.each(Object.entries(builtInThemes))("%s: 4.5:1 for text, 3:1 for controls, its own accent where that reads", (id, theme) => {
    const light = isLightColor(theme.bg_primary);
    const glass = id === "liquid-glass";
    const inks = themeInks(theme, light, glass);
    const surfaces = themeSurfaces(theme, light, glass);
    expect(worst(inks.accentText, surfaces.accent)).toBeGreaterThanOrEqual(textContrast);
    expect(worst(inks.accentControl, surfaces.window)).toBeGreaterThanOrEqual(minimumContrast);
    if (worst(theme.accent, surfaces.accent) >= textContrast) expect(inks.accentText).toBe(theme.accent);
    if (worst(theme.accent, surfaces.window) >= minimumContrast) expect(inks.accentControl).toBe(theme.accent);
  });

  it("shades Light's amber darker, not into another colour", () => {
    const { light } = builtInThemes;
    const shade = themeInks(light, true, false).accentText;
    expect(shade).not.toBe(light.accent);
    const [r, g, b] = [1, 3, 5].map((i) => parseInt(shade.slice(i, i + 2), 16));
    expect(r).toBeGreaterThan(g);
    expect(g).toBeGreaterThan(b);
  });

  it("leaves a colour it cannot read alone", () => {
    expect(accentShade("tomato", ["#ffffff"], builtInThemes.light, textContrast)).toBe("tomato");
  });
});
