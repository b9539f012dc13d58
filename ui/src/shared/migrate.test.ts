// The configuration's migration as a page loads it: older fields and sizes brought forward, what the user placed
// kept, broken texts repaired.
import { describe, expect, it } from "vitest";
import { defaultConfig } from "../testing/fakeCore";
import { migrateConfig, placeLegacySizes, snapBudget } from "./migrate";
import type { AppConfig, OverlayShortcuts, Page, Snippet, ThemeColors } from "./model";
import { builtInThemes } from "./themes";

const snippet = (id: string, extra: Partial<Snippet> = {}): Snippet => ({
  id,
  name: id,
  content: "",
  description: "",
  content_type: "text",
  col: null,
  row: null,
  col_span: 1,
  row_span: 1,
  ...extra,
});

const page = (id: string, extra: Partial<Page> = {}): Page => ({ id, name: id, cell_budget: 24, snippets: [], ...extra });

// A configuration as the core sends it for a new installation; the migration must leave it alone.
const fresh = (extra: Partial<AppConfig> = {}): AppConfig => ({ ...defaultConfig(), ...extra });

function deepFreeze<T>(value: T): T {
  if (value && typeof value === "object") {
    Object.values(value).forEach(deepFreeze);
    Object.freeze(value);
  }
  return value;
}

const customColors: ThemeColors = builtInThemes.nord;

// An older configuration touching every step at once.
const legacy = (): AppConfig => {
  const old = {
    ...fresh(),
    pages: [
      page("p1", { cell_budget: 10, snippets: [snippet("a", { size: "large", content_type: "" }), snippet("b", { size: "wide" })] }),
      page("p2", { cell_budget: 25 }),
    ],
    page_hotkeys: null,
    overlay_shortcuts: null,
    added_library_pages: null,
    saved_themes: null,
    theme: "custom",
    custom_theme: customColors,
  } as Partial<AppConfig>;
  delete old.pin_enabled;
  delete old.onboarding_completed;
  return old as AppConfig;
};

describe("migrateConfig", () => {
  it("leaves a new installation's configuration as it is", () => {
    const input = deepFreeze(fresh());
    const { config, migrated } = migrateConfig(input);
    const { custom_theme: _dropped, ...rest } = input;
    expect(migrated).toBe(false);
    expect(config).toStrictEqual(rest);
    expect(config.onboarding_completed).toBe(false);
  });

  it("migrates an older configuration without touching it, and a second run changes nothing", () => {
    const input = deepFreeze(legacy());
    const first = migrateConfig(input);
    expect(first.migrated).toBe(true);
    expect(first.config).toMatchObject({
      theme: "custom-migrated",
      saved_themes: [{ id: "custom-migrated", name: "Custom", colors: customColors }],
      page_hotkeys: { p1: "Ctrl+Shift+1", p2: "Ctrl+Shift+2" },
      overlay_shortcuts: { pin_toggle: "P", page_picker: "Tab", screenshot: "S", open_settings: "O", search: "/" },
      added_library_pages: [],
      pin_enabled: false,
      onboarding_completed: true,
    });
    expect(first.config.pages.map((p) => p.cell_budget)).toEqual([12, 35]);
    expect("custom_theme" in first.config).toBe(false);
    expect(first.config.saved_themes?.[0]).not.toHaveProperty("glass");

    const second = migrateConfig(first.config);
    expect(second.migrated).toBe(false);
    expect(second.config).toStrictEqual(first.config);
  });

  it("shares what it does not change", () => {
    const untouched = page("keep", { snippets: [snippet("s", { col: 0, row: 0 })] });
    const input = deepFreeze(fresh({ pages: [untouched, page("odd", { cell_budget: 7 })] }));
    const { config } = migrateConfig(input);
    expect(config).not.toBe(input);
    expect(config.pages[0]).toBe(untouched);
    expect(config.pages[1]).not.toBe(input.pages[1]);
    expect(config.overlay_shortcuts).toBe(input.overlay_shortcuts);
  });

  describe("page hotkeys", () => {
    const twelvePages = Array.from({ length: 12 }, (_, i) => page(`p${i}`));

    it("gives the first nine pages of a configuration without the map their hotkeys", () => {
      const { config, migrated } = migrateConfig(fresh({ pages: twelvePages, page_hotkeys: null }));
      expect(migrated).toBe(true);
      expect(config.page_hotkeys).toEqual(
        Object.fromEntries(twelvePages.slice(0, 9).map((p, i) => [p.id, `Ctrl+Shift+${i + 1}`])),
      );
    });

    it("keeps a present map, even an empty one", () => {
      const { config, migrated } = migrateConfig(fresh({ pages: twelvePages, page_hotkeys: {} }));
      expect(migrated).toBe(false);
      expect(config.page_hotkeys).toEqual({});
    });
  });

  it.each([
    ["page picker Enter and empty search", { page_picker: "Enter", search: "" }, { page_picker: "Tab", search: "/" }],
    ["empty open settings", { open_settings: "" }, { open_settings: "O" }],
    ["missing search", { search: undefined }, { search: "/" }],
  ])("overlay shortcuts: %s", (_, patch, fixed) => {
    const shortcuts = { pin_toggle: "X", page_picker: "Q", screenshot: "", open_settings: "K", search: "?", ...patch };
    const { config, migrated } = migrateConfig(fresh({ overlay_shortcuts: shortcuts as OverlayShortcuts }));
    expect(migrated).toBe(true);
    expect(config.overlay_shortcuts).toEqual({ ...shortcuts, ...fixed });
  });

  describe("pin_enabled and onboarding_completed", () => {
    it("keeps null values without reporting a change", () => {
      const { config, migrated } = migrateConfig(fresh({ pin_enabled: null, onboarding_completed: null }));
      expect(migrated).toBe(false);
      expect(config.pin_enabled).toBeNull();
      expect(config.onboarding_completed).toBeNull();
    });

    it.each([
      ["pin_enabled", false],
      ["onboarding_completed", true],
    ] as const)("fills a missing %s with %s", (key, value) => {
      const input = fresh();
      delete input[key];
      const { config, migrated } = migrateConfig(input);
      expect(migrated).toBe(true);
      expect(config[key]).toBe(value);
    });
  });

  it.each([
    ["added_library_pages", []],
    ["saved_themes", []],
  ] as const)("fills a null %s", (key, value) => {
    const { config, migrated } = migrateConfig(fresh({ [key]: null }));
    expect(migrated).toBe(true);
    expect(config[key]).toEqual(value);
  });

  it.each([
    [25, 35, true],
    [24, 24, false],
    [0, 3, true],
  ])("moves cell budget %i to %i", (budget, snapped, migrated) => {
    const result = migrateConfig(fresh({ pages: [page("p", { cell_budget: budget })] }));
    expect(result.config.pages[0].cell_budget).toBe(snapped);
    expect(result.migrated).toBe(migrated);
  });

  it("gives a snippet with an empty content type the type text", () => {
    const kinds = [snippet("empty", { content_type: "" }), snippet("code", { content_type: "code" })];
    const { config, migrated } = migrateConfig(fresh({ pages: [page("p", { snippets: kinds })] }));
    expect(migrated).toBe(true);
    expect(config.pages[0].snippets.map((s) => s.content_type)).toEqual(["text", "code"]);
  });

  describe("themes", () => {
    it.each([
      ["solarized", "github-dark", true],
      ["constructor", "constructor", false],
      ["kestrova", "kestrova", false],
    ])("theme %j becomes %j", (theme, expected, migrated) => {
      const result = migrateConfig(fresh({ theme }));
      expect(result.config.theme).toBe(expected);
      expect(result.migrated).toBe(migrated);
    });

    it("turns the older custom theme into a saved theme once", () => {
      const { config, migrated } = migrateConfig(fresh({ theme: "custom", custom_theme: customColors, saved_themes: null }));
      expect(migrated).toBe(true);
      expect(config.theme).toBe("custom-migrated");
      expect(config.saved_themes).toEqual([{ id: "custom-migrated", name: "Custom", colors: customColors }]);
      expect(migrateConfig(config)).toStrictEqual({ config, migrated: false });
    });

    it("appends the migrated theme after the saved ones and keeps a theme id other than custom", () => {
      const mine = { id: "custom-1", name: "Mine", colors: builtInThemes.sky, glass: true };
      const { config } = migrateConfig(fresh({ theme: "ember", custom_theme: customColors, saved_themes: [mine] }));
      expect(config.theme).toBe("ember");
      expect(config.saved_themes?.map((t) => t.id)).toEqual(["custom-1", "custom-migrated"]);
    });

    it("adds nothing when a migrated theme exists, and drops custom_theme without calling it a change", () => {
      const existing = { id: "custom-migrated", name: "Custom", colors: builtInThemes.dracula };
      const input = fresh({ theme: "custom", custom_theme: customColors, saved_themes: [existing] });
      const { config, migrated } = migrateConfig(input);
      expect(migrated).toBe(false);
      expect(config.theme).toBe("custom");
      expect(config.saved_themes).toEqual([existing]);
      expect("custom_theme" in config).toBe(false);
      expect("custom_theme" in input).toBe(true);
    });
  });
});

describe("placeLegacySizes", () => {
  const placement = (p: Page) => p.snippets.map((s) => [s.id, s.col, s.row, s.col_span, s.row_span, "size" in s]);

  it("fills a 4 x 3 grid row by row and leaves what does not fit unplaced", () => {
    const input = deepFreeze(
      page("p", {
        cell_budget: 12,
        snippets: [
          snippet("A", { size: "large" }),
          snippet("B", { size: "wide" }),
          snippet("C", { size: "medium" }),
          snippet("D", { col_span: 3, row_span: 2 }),
          snippet("E", { size: "wide" }),
          snippet("F", { size: "large" }),
        ],
      }),
    );
    expect(placement(placeLegacySizes(input))).toEqual([
      ["A", 0, 0, 2, 2, false],
      ["B", 0, 2, 3, 1, false],
      ["C", 2, 0, 2, 1, false],
      ["D", 2, 1, 1, 1, false],
      ["E", null, null, 3, 1, false],
      ["F", null, null, 2, 2, false],
    ]);
  });

  it("uses the grid of the budget before snapping and lets a placed snippet claim cells only when reached", () => {
    // Budget 7 is 4 x 2 before snapping (8 after); the placed snippet comes after the unplaced one.
    const input = page("p", {
      cell_budget: 7,
      snippets: [
        snippet("new", { size: "odd-word" }),
        snippet("placed", { col: 0, row: 0, col_span: 4, row_span: 2, size: "small" }),
        snippet("late", { size: "small" }),
      ],
    });
    expect(placement(placeLegacySizes(input))).toEqual([
      ["new", 0, 0, 1, 1, false],
      ["placed", 0, 0, 4, 2, false],
      ["late", null, null, 1, 1, false],
    ]);
  });

  it("returns the page itself when no unplaced snippet has a size word", () => {
    const input = page("p", { snippets: [snippet("placed", { col: 1, row: 1, size: "large" }), snippet("bare")] });
    expect(placeLegacySizes(input)).toBe(input);
    expect(migrateConfig(fresh({ pages: [input] })).config.pages[0]).toBe(input);
  });
});

describe("snapBudget", () => {
  const totals = [3, 6, 8, 12, 15, 20, 24, 30, 35, 42, 48, 56, 64];
  // The table of results for budgets that are no total.
  const snapped: [number, number, number][] = [
    [0, 2, 3], [4, 5, 6], [7, 7, 8], [9, 10, 12], [11, 11, 15], [13, 14, 15], [16, 16, 20],
    [17, 19, 24], [21, 23, 24], [25, 29, 35], [31, 32, 35], [33, 34, 48], [36, 41, 48],
    [43, 47, 48], [49, 55, 56], [57, 63, 64], [65, 200, 64],
  ];
  const expected = (budget: number) =>
    totals.includes(budget) ? budget : snapped.find(([from, to]) => budget >= from && budget <= to)![2];

  it.each(Array.from({ length: 201 }, (_, budget) => budget))("budget %i", (budget) => {
    expect(snapBudget(budget)).toBe(expected(budget));
  });
});

describe("keeping what the user placed", () => {
  const max = 0xffffffff;
  const placed = (p: Page) => p.snippets.map((s) => [s.id, s.col, s.row, s.col_span, s.row_span]);

  it.each([
    // [name, cell_budget, snippet]: each stays as it is, whatever the grid.
    ["a place past the last column of a 3 x 1 page", 3, snippet("c5", { col: 5, row: 0 })],
    ["a place below the last row", 24, snippet("below", { col: 0, row: 4 })],
    ["a span past the edge", 24, snippet("sticks", { col: 5, row: 3, col_span: 2, row_span: 2 })],
    ["a span of the largest 32-bit number", 24, snippet("wide", { col: 0, row: 0, col_span: max, row_span: 1 })],
    ["a place of the largest 32-bit number", 24, snippet("far", { col: max, row: max })],
    ["an unplaced snippet with odd spans", 24, snippet("loose", { col_span: max, row_span: 0 })],
  ])("%s", (_, budget, kept) => {
    const input = page("p", { cell_budget: budget, snippets: [snippet("fits", { col: 1, row: 0 }), kept] });
    const result = migrateConfig(deepFreeze(fresh({ pages: [input] })));
    expect(result.migrated).toBe(false);
    expect(result.config.pages[0]).toBe(input);
  });

  it("keeps places outside the grid while the budget is snapped", () => {
    // Budget 2 snaps to 3 (3 x 1); the snippet at column 5 row 2 waits there for a larger page.
    const input = page("p", { cell_budget: 2, snippets: [snippet("far", { col: 5, row: 2, col_span: 2 })] });
    const { config, migrated } = migrateConfig(fresh({ pages: [input] }));
    expect(migrated).toBe(true);
    expect(config.pages[0].cell_budget).toBe(3);
    expect(placed(config.pages[0])).toEqual([["far", 5, 2, 2, 1]]);
  });
});

describe("repairing texts", () => {
  it("replaces lone surrogates anywhere in the configuration and reports a change", () => {
    const input = fresh({ pages: [page("p\ud800", { name: "a\udc00", snippets: [snippet("s", { content: "x\ud83d" })] })] });
    const { config, migrated } = migrateConfig(deepFreeze(input));
    expect(migrated).toBe(true);
    expect(config.pages[0].id).toBe("p\ufffd");
    expect(config.pages[0].name).toBe("a\ufffd");
    expect(config.pages[0].snippets[0].content).toBe("x\ufffd");
  });
});
