// The Themes tab's edits: each takes the window's copy and gives the whole new configuration (the changed
// records copied, the rest shared). The saved themes in use are looked up by `theme`.
import type { AppConfig, SavedTheme, ThemeColors } from "../../shared/model";
import { cutText } from "../../shared/text";
import { resolveThemeColors } from "../../shared/themes";

export const maxSavedThemes = 20;
export const maxThemeNameLength = 30;
/** What the tab shows and falls back to when no theme is named or the saved one in use is deleted. */
export const fallbackThemeId = "ember";

const savedThemesOf = (config: AppConfig): SavedTheme[] => config.saved_themes ?? [];

/** The saved theme in use, when `theme` names one. */
export function activeSavedTheme(config: AppConfig): SavedTheme | undefined {
  return savedThemesOf(config).find((t) => t.id === config.theme);
}

/** Cuts a name to 30 UTF-16 code units, as the name field's limit counts them, between characters. */
export function cutThemeName(name: string): string {
  return cutText(name, maxThemeNameLength);
}

export function chooseTheme(config: AppConfig, id: string): AppConfig {
  return { ...config, theme: id };
}

/** "custom-" and the creation time; a later time when that id is taken (two themes made in one millisecond). */
function newThemeId(config: AppConfig, now: number): string {
  const taken = new Set(savedThemesOf(config).map((t) => t.id));
  while (taken.has(`custom-${now}`)) now += 1;
  return `custom-${now}`;
}

function appendTheme(config: AppConfig, theme: SavedTheme): AppConfig {
  return { ...config, saved_themes: [...savedThemesOf(config), theme], theme: theme.id };
}

/** "+ New Theme": the colours of the theme in use, never its glass look. Nothing at 20 saved themes. */
export function newTheme(config: AppConfig, now: number): AppConfig {
  if (savedThemesOf(config).length >= maxSavedThemes) return config;
  const colors: ThemeColors = { ...resolveThemeColors(config.theme, config.saved_themes) };
  return appendTheme(config, { id: newThemeId(config, now), name: "My Theme", colors });
}

/** "Duplicate": colours and glass look of the saved theme in use. Nothing at 20 saved themes. */
export function duplicateTheme(config: AppConfig, id: string, now: number): AppConfig {
  const source = savedThemesOf(config).find((t) => t.id === id);
  if (!source || savedThemesOf(config).length >= maxSavedThemes) return config;
  const copy: SavedTheme = {
    id: newThemeId(config, now),
    name: cutThemeName(`${source.name} Copy`),
    colors: { ...source.colors },
    glass: source.glass,
  };
  return appendTheme(config, copy);
}

function editTheme(config: AppConfig, id: string, edit: (t: SavedTheme) => SavedTheme): AppConfig {
  const themes = savedThemesOf(config);
  if (!themes.some((t) => t.id === id)) return config;
  return { ...config, saved_themes: themes.map((t) => (t.id === id ? edit(t) : t)) };
}

export function renameTheme(config: AppConfig, id: string, name: string): AppConfig {
  return editTheme(config, id, (t) => ({ ...t, name: cutThemeName(name) }));
}

/** One colour, stored as given: the text field is not checked. */
export function setThemeColor(config: AppConfig, id: string, key: keyof ThemeColors, value: string): AppConfig {
  return editTheme(config, id, (t) => ({ ...t, colors: { ...t.colors, [key]: value } }));
}

export function toggleGlass(config: AppConfig, id: string): AppConfig {
  return editTheme(config, id, (t) => ({ ...t, glass: !(t.glass === true) }));
}

/** Removes the saved theme at once; the one in use gives way to "ember". */
export function deleteTheme(config: AppConfig, id: string): AppConfig {
  const themes = savedThemesOf(config);
  if (!themes.some((t) => t.id === id)) return config;
  return {
    ...config,
    saved_themes: themes.filter((t) => t.id !== id),
    theme: config.theme === id ? fallbackThemeId : config.theme,
  };
}
