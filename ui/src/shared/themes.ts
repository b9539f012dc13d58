// The built-in themes and how a theme reaches the page: eight colour variables, the ink for translucent
// surfaces, the glass look and the matching code-highlighting style.
import githubStyle from "highlight.js/styles/github.min.css?inline";
import githubDarkDimmedStyle from "highlight.js/styles/github-dark-dimmed.min.css?inline";
import { themeInks } from "./contrast";
import { cssColorOr, isCssColor } from "./cssColor";
import type { SavedTheme, ThemeColors } from "./model";
import { setOwnStyle } from "./styleElement";

const colors = (
  bg_primary: string,
  bg_secondary: string,
  bg_card: string,
  text_primary: string,
  text_secondary: string,
  accent: string,
  accent_hover: string,
  border: string,
): ThemeColors => ({ bg_primary, bg_secondary, bg_card, text_primary, text_secondary, accent, accent_hover, border });

/** The product theme: the configuration's default and the fallback for an id that names nothing. */
export const defaultThemeId = "kestrova";
const glassThemeId = "liquid-glass";

export const builtInThemes: Readonly<Record<string, ThemeColors>> = {
  kestrova: colors("#44403d", "#3a3634", "#544f4b", "#f5f0eb", "#cac2ba", "#f5a623", "#e8971a", "#645e59"),
  "tokyo-night": colors("#1a1b26", "#24283b", "#414868", "#c0caf5", "#7982ab", "#7aa2f7", "#89b4fa", "#525a7e"),
  midnight: colors("#0c0f1a", "#131729", "#1c2039", "#e2e8f0", "#64748b", "#7577f4", "#818cf8", "#1e293b"),
  slate: colors("#0f172a", "#1e293b", "#293548", "#f1f5f9", "#94a3b8", "#3b82f6", "#60a5fa", "#334155"),
  dracula: colors("#282a36", "#343746", "#44475a", "#f8f8f2", "#8490b5", "#bd93f9", "#ff79c6", "#585b70"),
  nord: colors("#2e3440", "#3b4252", "#434c5e", "#eceff4", "#9099ae", "#88c0d0", "#8fbcbb", "#4c566a"),
  "one-dark": colors("#282c34", "#21252b", "#3e4451", "#abb2bf", "#848b98", "#61afef", "#56b6c2", "#525866"),
  monokai: colors("#272822", "#1e1f1c", "#3e3d32", "#f8f8f2", "#9a9684", "#a6e22e", "#f92672", "#49483e"),
  gruvbox: colors("#282828", "#1d2021", "#3c3836", "#ebdbb2", "#928374", "#fabd2f", "#fe8019", "#504945"),
  catppuccin: colors("#1e1e2e", "#181825", "#313244", "#cdd6f4", "#8388a0", "#cba6f7", "#f5c2e7", "#45475a"),
  "github-dark": colors("#0d1117", "#161b22", "#21262d", "#c9d1d9", "#8b949e", "#58a6ff", "#79c0ff", "#30363d"),
  ember: colors("#0c0a09", "#1c1917", "#292524", "#fafaf9", "#a8a29e", "#f59e0b", "#fbbf24", "#44403c"),
  cocoa: colors("#231f1d", "#1c1917", "#292524", "#fafaf9", "#a8a29e", "#f59e0b", "#fbbf24", "#3d3835"),
  light: colors("#ffffff", "#f8fafc", "#ffffff", "#0f172a", "#64748b", "#f5a623", "#e8971a", "#e2e8f0"),
  pearl: colors("#fafaf9", "#f5f5f4", "#ffffff", "#1c1917", "#78716c", "#0d9488", "#0f766e", "#e7e5e4"),
  rose: colors("#fff1f2", "#ffe4e6", "#ffffff", "#1c1917", "#8a7f7a", "#e11d48", "#be123c", "#fecdd3"),
  sand: colors("#f5f0e8", "#ede7db", "#fefcf8", "#2c2418", "#7d7264", "#c2740e", "#a8620a", "#e0d8ca"),
  lavender: colors("#f8f5ff", "#f0ecf9", "#ffffff", "#1e1b2e", "#736b8a", "#7c3aed", "#6d28d9", "#e4dff0"),
  sky: colors("#f0f7ff", "#e6f0fa", "#ffffff", "#0f1d2e", "#5d7187", "#0b7dda", "#0969b8", "#d4e4f2"),
  sage: colors("#f2f7f2", "#e8f0e8", "#ffffff", "#1a2618", "#657863", "#2d8a4e", "#247a42", "#d4e2d4"),
  dusk: colors("#e8e4e0", "#ddd8d3", "#f0ece8", "#1c1917", "#6e665e", "#b45309", "#92400e", "#cfc8c1"),
  "liquid-glass": colors("#f5f5f7", "#e8e8ed", "#ffffff", "#1d1d1f", "#86868b", "#007aff", "#0063d1", "#c7c7cc"),
};

export interface ThemeChoice {
  id: string;
  name: string;
}

/** The order and names in which the pickers offer the built-in themes, light themes first. */
export const themePickerList: readonly ThemeChoice[] = [
  { id: "kestrova", name: "Kestrova" },
  { id: "light", name: "Light" },
  { id: "pearl", name: "Pearl" },
  { id: "sand", name: "Sand" },
  { id: "rose", name: "Rose" },
  { id: "lavender", name: "Lavender" },
  { id: "sky", name: "Sky" },
  { id: "sage", name: "Sage" },
  { id: "dusk", name: "Dusk" },
  { id: "liquid-glass", name: "Liquid Glass" },
  { id: "midnight", name: "Midnight" },
  { id: "slate", name: "Slate" },
  { id: "tokyo-night", name: "Tokyo Night" },
  { id: "dracula", name: "Dracula" },
  { id: "nord", name: "Nord" },
  { id: "one-dark", name: "One Dark" },
  { id: "monokai", name: "Monokai" },
  { id: "gruvbox", name: "Gruvbox Dark" },
  { id: "catppuccin", name: "Catppuccin Mocha" },
  { id: "github-dark", name: "GitHub Dark" },
  { id: "ember", name: "Ember" },
  { id: "cocoa", name: "Cocoa" },
];

export interface ThemeColorLabel {
  key: keyof ThemeColors;
  label: string;
}

/** The eight colours as the theme editor labels them, in record order. */
export const themeColorLabels: readonly ThemeColorLabel[] = [
  { key: "bg_primary", label: "Background" },
  { key: "bg_secondary", label: "Header / Panels" },
  { key: "bg_card", label: "Card / Cell" },
  { key: "text_primary", label: "Primary Text" },
  { key: "text_secondary", label: "Secondary Text" },
  { key: "accent", label: "Accent" },
  { key: "accent_hover", label: "Accent Hover" },
  { key: "border", label: "Borders" },
];

const cssVariables: readonly [keyof ThemeColors, string][] = [
  ["bg_primary", "--bg-primary"],
  ["bg_secondary", "--bg-secondary"],
  ["bg_card", "--bg-card"],
  ["text_primary", "--text-primary"],
  ["text_secondary", "--text-secondary"],
  ["accent", "--accent"],
  ["accent_hover", "--accent-hover"],
  ["border", "--border"],
];

/** YIQ brightness of "#rrggbb" above 128; anything not in that form counts as dark. */
export function isLightColor(color: string): boolean {
  if (!/^#[0-9a-f]{6}/i.test(color)) return false;
  const r = parseInt(color.slice(1, 3), 16);
  const g = parseInt(color.slice(3, 5), 16);
  const b = parseInt(color.slice(5, 7), 16);
  return (r * 299 + g * 587 + b * 114) / 1000 > 128;
}

function builtInTheme(id: string): ThemeColors | undefined {
  return Object.hasOwn(builtInThemes, id) ? builtInThemes[id] : undefined;
}

export function resolveThemeColors(id: string, savedThemes?: readonly SavedTheme[] | null): ThemeColors {
  const saved = savedThemes?.find((t) => t.id === id)?.colors;
  if (!saved) return builtInTheme(id) ?? builtInThemes[defaultThemeId];
  // A saved theme may come from elsewhere: a field that is no colour takes the product theme's.
  if (cssVariables.every(([key]) => isCssColor(saved[key]))) return saved;
  const product = builtInThemes[defaultThemeId];
  const colors = { ...product };
  for (const [key] of cssVariables) colors[key] = cssColorOr(saved[key], product[key]);
  return colors;
}

const hljsStyleId = "hljs-theme";

const sideReaders = new Set<(light: boolean) => void>();

/** Hears the side (light or not) of every theme applied from now on. */
export function onThemeSide(read: (light: boolean) => void): () => void {
  sideReaders.add(read);
  return () => sideReaders.delete(read);
}

export function applyTheme(id: string, savedThemes?: readonly SavedTheme[] | null): void {
  const theme = resolveThemeColors(id, savedThemes);
  const root = document.documentElement;
  // Only what differs is set: the same theme applied again (a saved theme renamed, an edit elsewhere in the
  // configuration) must not make the engine work out the whole page's style again.
  const setVariable = (variable: string, value: string) => {
    if (root.style.getPropertyValue(variable) !== value) root.style.setProperty(variable, value);
  };
  if (root.getAttribute("data-theme") !== id) root.setAttribute("data-theme", id);
  for (const [key, variable] of cssVariables) setVariable(variable, theme[key]);

  const light = isLightColor(theme.bg_primary);
  setVariable("--glass", light ? "0 0 0" : "255 255 255");
  // The engine's own controls (tick boxes, scroll bars) and GTK's pop-ups and dialogs take the same side.
  const scheme = light ? "light" : "dark";
  if (root.style.colorScheme !== scheme) root.style.colorScheme = scheme;
  for (const read of sideReaders) read(light);

  const glass = id === glassThemeId || savedThemes?.find((t) => t.id === id)?.glass === true;
  if (glass !== root.hasAttribute("data-glass")) {
    if (glass) root.setAttribute("data-glass", "");
    else root.removeAttribute("data-glass");
  }

  // Hint letters, text on the accent and the danger red, in the theme's ink where its colours read poorly.
  const inks = themeInks(theme, light, glass);
  setVariable("--hint-ink", inks.hint);
  setVariable("--on-accent", inks.onAccent);
  setVariable("--danger", inks.danger);
  setVariable("--on-danger", inks.onDanger);
  setVariable("--accent-text", inks.accentText);
  setVariable("--accent-control", inks.accentControl);

  // One style element, reused, so any number of theme changes leaves exactly one code style.
  setOwnStyle(hljsStyleId, light ? githubStyle : githubDarkDimmedStyle);
}
