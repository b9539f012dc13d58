// Brings a configuration written by an older version up to the current model. The input is never modified:
// whatever changes is a new copy, whatever does not is shared with the input.
import { gridLayouts, isPlaced, layoutForBudget } from "./grid";
import { defaultOverlayShortcuts, type AppConfig, type OverlayShortcuts, type Page, type SavedTheme, type Snippet } from "./model";
import { repairTexts } from "./text";

export interface MigrationResult {
  config: AppConfig;
  migrated: boolean;
}

const migratedThemeId = "custom-migrated";
const legacyCustomThemeId = "custom";
// Maps, not object literals: a theme id or size word such as "constructor" must find nothing.
const retiredThemes = new Map([["solarized", "github-dark"]]);
const pageHotkeyPrefix = "Ctrl+Shift+";
const pagesWithHotkeys = 9;

// Spans of the older size words; any other word is 1 x 1, and no word at all counts as "small".
const smallSpans = { col_span: 1, row_span: 1 };
const legacySpans = new Map([
  ["small", smallSpans],
  ["medium", { col_span: 2, row_span: 1 }],
  ["large", { col_span: 2, row_span: 2 }],
  ["wide", { col_span: 3, row_span: 1 }],
]);

function withoutSize(snippet: Snippet): Snippet {
  const { size: _size, ...rest } = snippet;
  return rest;
}

function hasSize(snippet: Snippet): boolean {
  return snippet.size !== undefined && snippet.size !== null;
}

/** Gives unplaced snippets of an older page grid places by their size words; the same page when none needs it. */
export function placeLegacySizes(page: Page): Page {
  if (!page.snippets.some((s) => hasSize(s) && !isPlaced(s))) return page;

  const { cols, rows } = layoutForBudget(page.cell_budget);
  const taken = Array.from({ length: rows }, () => Array<boolean>(cols).fill(false));
  const mark = (col: number, row: number, colSpan: number, rowSpan: number) => {
    for (let r = row; r < Math.min(row + rowSpan, rows); r++) {
      for (let c = col; c < Math.min(col + colSpan, cols); c++) taken[r][c] = true;
    }
  };
  const isFree = (col: number, row: number, colSpan: number, rowSpan: number) => {
    for (let r = row; r < row + rowSpan; r++) {
      for (let c = col; c < col + colSpan; c++) if (taken[r][c]) return false;
    }
    return true;
  };

  // One pass in list order: a placed snippet claims its cells only when the pass reaches it.
  const snippets = page.snippets.map((snippet): Snippet => {
    if (isPlaced(snippet)) {
      mark(snippet.col as number, snippet.row as number, snippet.col_span, snippet.row_span);
      return withoutSize(snippet);
    }
    const spans = legacySpans.get(snippet.size || "small") ?? smallSpans;
    for (let row = 0; row <= rows - spans.row_span; row++) {
      for (let col = 0; col <= cols - spans.col_span; col++) {
        if (isFree(col, row, spans.col_span, spans.row_span)) {
          mark(col, row, spans.col_span, spans.row_span);
          return { ...withoutSize(snippet), col, row, ...spans };
        }
      }
    }
    return { ...withoutSize(snippet), col: null, row: null, ...spans };
  });
  return { ...page, snippets };
}

/** Moves a cell budget onto the layout table, preferring a grid about 1.5 times as wide as it is tall. */
export function snapBudget(budget: number): number {
  if (gridLayouts.some((l) => l.total === budget)) return budget;
  const cols = Math.min(8, Math.max(3, Math.ceil(Math.sqrt(1.5 * budget))));
  const rows = Math.ceil(budget / cols);
  return gridLayouts.find((l) => l.cols >= cols && l.rows >= rows)?.total ?? 64;
}

/**
 * One page brought up to the current model: legacy sizes placed, the budget on the layout table, a content
 * type for each snippet. Places and spans stay as the user set them, also outside the grid: what the grid
 * cannot show is left out where it is drawn (placedSnippets), never cut or unplaced in the file. Pages of an
 * imported bundle take the same steps.
 */
export function migratePage(page: Page): { page: Page; changed: boolean } {
  let changed = false;
  let next = placeLegacySizes(page);
  if (next !== page) changed = true;

  const budget = snapBudget(next.cell_budget);
  if (budget !== next.cell_budget) {
    next = { ...next, cell_budget: budget };
    changed = true;
  }

  if (next.snippets.some((s) => !s.content_type)) {
    next = { ...next, snippets: next.snippets.map((s) => (s.content_type ? s : { ...s, content_type: "text" })) };
    changed = true;
  }
  return { page: next, changed };
}

function migrateShortcuts(shortcuts: OverlayShortcuts | null | undefined): { value: OverlayShortcuts; changed: boolean } {
  let value = shortcuts ?? { ...defaultOverlayShortcuts };
  let changed = shortcuts === null || shortcuts === undefined;
  const fix = (patch: Partial<OverlayShortcuts>) => {
    value = { ...value, ...patch };
    changed = true;
  };
  if (!value.open_settings) fix({ open_settings: "O" });
  if (value.page_picker === "Enter") fix({ page_picker: "Tab" });
  if (!value.search) fix({ search: "/" });
  return { value, changed };
}

export function migrateConfig(given: AppConfig): MigrationResult {
  // Half a surrogate pair anywhere would make the core refuse every later save of this configuration.
  const input = repairTexts(given);
  let migrated = input !== given;
  const config: AppConfig = { ...input };

  const pages = input.pages.map(migratePage);
  if (pages.some((p) => p.changed)) {
    config.pages = pages.map((p) => p.page);
    migrated = true;
  }

  if (config.page_hotkeys === undefined || config.page_hotkeys === null) {
    config.page_hotkeys = Object.fromEntries(
      config.pages.slice(0, pagesWithHotkeys).map((page, i) => [page.id, `${pageHotkeyPrefix}${i + 1}`]),
    );
    migrated = true;
  }

  const shortcuts = migrateShortcuts(config.overlay_shortcuts);
  if (shortcuts.changed) {
    config.overlay_shortcuts = shortcuts.value;
    migrated = true;
  }

  // A null pin_enabled or onboarding_completed is a value the core reads (off, done); only a missing key
  // marks a configuration from before these fields existed.
  if (!("pin_enabled" in input)) {
    config.pin_enabled = false;
    migrated = true;
  }

  if (config.added_library_pages === undefined || config.added_library_pages === null) {
    config.added_library_pages = [];
    migrated = true;
  }

  if (!("onboarding_completed" in input)) {
    config.onboarding_completed = true;
    migrated = true;
  }

  const renamed = retiredThemes.get(config.theme);
  if (renamed !== undefined) {
    config.theme = renamed;
    migrated = true;
  }

  const custom = input.custom_theme;
  if (custom && !(config.saved_themes ?? []).some((t) => t.id === migratedThemeId)) {
    const theme: SavedTheme = { id: migratedThemeId, name: "Custom", colors: custom };
    config.saved_themes = [...(config.saved_themes ?? []), theme];
    if (config.theme === legacyCustomThemeId) config.theme = migratedThemeId;
    migrated = true;
  }

  if (config.saved_themes === undefined || config.saved_themes === null) {
    config.saved_themes = [];
    migrated = true;
  }

  // Dropping the older custom theme alone is no reason to write: it goes with the next write of any kind.
  delete config.custom_theme;

  return { config, migrated };
}
