// The few theme-coloured marks that carry text: hint letters on their cells, the text of primary buttons on
// the accent, the danger red, and the accent itself as text (see accentShade). Where a theme leaves one of them under 3:1 against what lies beneath, it is
// drawn in the theme's own dark or light ink instead; everywhere else the theme's colour stays.
import type { ThemeColors } from "./model";

export const minimumContrast = 3;
/** Body text drawn in the accent. */
export const textContrast = 4.5;

/** The danger red of the settings window, and the white that buttons write on colour. */
export const dangerRed = "#f7768e";
const white = "#ffffff";

// Hint badges: the glass ink at 8 % over the cell, letters at 80 % opacity.
const badgeWash = 0.08;
const hintOpacity = 0.8;
// Glass cells show the card colour at 30 % over the page.
const glassCardShare = 0.3;
// Chips and selected rows lay the accent at up to 15 % under their accent text.
const accentTint = 0.15;

function channels(color: string): [number, number, number] | null {
  if (!/^#[0-9a-f]{6}$/i.test(color)) return null;
  return [1, 3, 5].map((i) => parseInt(color.slice(i, i + 2), 16)) as [number, number, number];
}

/** `share` of `over` drawn on `under`, as one opaque colour. */
export function mixColors(under: string, over: string, share: number): string {
  const a = channels(under);
  const b = channels(over);
  if (!a || !b) return under;
  return `#${a.map((v, i) => Math.round(v * (1 - share) + b[i] * share).toString(16).padStart(2, "0")).join("")}`;
}

function luminance(color: string): number {
  const c = channels(color) ?? [0, 0, 0];
  const [r, g, b] = c.map((v) => {
    const s = v / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

/** The WCAG contrast ratio of two "#rrggbb" colours, 1 to 21. */
export function contrastRatio(a: string, b: string): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

export interface ThemeInks {
  /** Hint letters (and their matched letters). */
  hint: string;
  /** Text on the accent: primary buttons, active chips. */
  onAccent: string;
  /** The danger red as text and border on the window's surfaces. */
  danger: string;
  /** Text on the danger red (a danger button under the pointer). */
  onDanger: string;
  /** Text and chips drawn in the accent on the window's surfaces: 4.5:1. */
  accentText: string;
  /** Large text, focus rings and controls drawn in the accent: 3:1. */
  accentControl: string;
}

export interface ThemeSurfaces {
  /** The hint badge's own colour, the cell under it washed with the glass ink. */
  hintBadge: string;
  /** The surfaces the danger red is drawn on. */
  window: readonly string[];
  /** The surfaces accent text is drawn on: the window's, and a chip's accent tint over its card. */
  accent: readonly string[];
}

export function themeSurfaces(theme: ThemeColors, light: boolean, glass: boolean): ThemeSurfaces {
  const cell = glass ? mixColors(theme.bg_primary, theme.bg_card, glassCardShare) : theme.bg_card;
  return {
    hintBadge: mixColors(cell, light ? "#000000" : white, badgeWash),
    window: [theme.bg_primary, theme.bg_secondary, theme.bg_card],
    accent: [theme.bg_primary, theme.bg_secondary, theme.bg_card, mixColors(theme.bg_card, theme.accent, accentTint)],
  };
}

/**
 * `color` when it reads at 3:1 on every one of `under`; else the theme's ink that reads best there (its text
 * and its background colour, one light and one dark); when neither reaches 3:1 either, black or white.
 */
function readable(color: string, under: readonly string[], theme: ThemeColors, opacity = 1): string {
  if (!channels(color) || under.some((u) => !channels(u))) return color;
  const reads = (c: string) => Math.min(...under.map((u) => contrastRatio(mixColors(u, c, opacity), u)));
  if (reads(color) >= minimumContrast) return color;
  const best = (inks: string[]) => inks.filter((c) => channels(c)).sort((a, b) => reads(b) - reads(a))[0];
  const ink = best([theme.text_primary, theme.bg_primary]);
  if (ink !== undefined && reads(ink) >= minimumContrast) return ink;
  return best(["#000000", white]);
}

const worstOn = (c: string, under: readonly string[]) => Math.min(...under.map((u) => contrastRatio(c, u)));

/**
 * The accent where it reads at `ratio` on every one of `under`; else the nearest shade of it that does, moved
 * toward the theme's text colour (then toward black or white) in small steps, so it stays recognisably the
 * theme's accent.
 */
export function accentShade(accent: string, under: readonly string[], theme: ThemeColors, ratio: number): string {
  if (!channels(accent) || under.some((u) => !channels(u))) return accent;
  if (worstOn(accent, under) >= ratio) return accent;
  const light = luminance(theme.bg_primary) > 0.18;
  for (const toward of [theme.text_primary, light ? "#000000" : white]) {
    if (!channels(toward)) continue;
    for (let share = 0.05; share <= 1.0001; share += 0.05) {
      const shade = mixColors(accent, toward, share);
      if (worstOn(shade, under) >= ratio) return shade;
    }
  }
  return light ? "#000000" : white;
}

/** What the marks are drawn in for one theme. */
export function themeInks(theme: ThemeColors, light: boolean, glass: boolean): ThemeInks {
  const surfaces = themeSurfaces(theme, light, glass);
  const danger = readable(dangerRed, surfaces.window, theme);
  return {
    hint: readable(theme.accent, [surfaces.hintBadge], theme, hintOpacity),
    onAccent: readable(white, [theme.accent, theme.accent_hover], theme),
    danger,
    onDanger: readable(white, [danger], theme),
    accentText: accentShade(theme.accent, surfaces.accent, theme, textContrast),
    accentControl: accentShade(theme.accent, surfaces.window, theme, minimumContrast),
  };
}
