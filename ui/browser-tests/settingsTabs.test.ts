// The Themes, Hotkey and General tabs in the built settings page: layout that jsdom cannot show, and
// screenshots to look at.
import { mkdir } from "node:fs/promises";
import { join, resolve } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { AppConfig } from "../src/shared/model";
import { builtInThemes } from "../src/shared/themes";
import { defaultConfig } from "../src/testing/fakeCore";
import { startHarness, testScript, type Harness } from "./harness";

const shotsDir = resolve(import.meta.dirname, "../test-results/settings-tabs");
let harness: Harness;
let page: Page;

const pages = ["Work", "Home", "Code snippets", "Clipboard"].map((name, i) => ({
  id: `p${i + 1}`, name, cell_budget: 12, snippets: [],
}));

const config = (over: Partial<AppConfig>): AppConfig => ({
  ...defaultConfig(),
  pages,
  page_hotkeys: { p1: "Ctrl+Shift+1", p2: "Ctrl+Shift+2" },
  saved_themes: [
    { id: "custom-1", name: "Midnight glass", colors: { ...builtInThemes.midnight }, glass: true },
    { id: "custom-2", name: "A theme with a name of thirty", colors: { ...builtInThemes.sand } },
  ],
  ...over,
});

beforeAll(async () => {
  harness = await startHarness();
  await mkdir(shotsDir, { recursive: true });
  page = await harness.open("/settings.html");
  await page.setViewportSize({ width: 900, height: 1400 });
  await page.waitForSelector(".settings-container, .settings-loading", { state: "attached" });
  await page.addScriptTag({ content: await testScript("browser-tests/fixtures/settingsTabs.tsx") });
});
afterAll(async () => harness?.close());

async function show(tab: string, c: AppConfig, shot: string) {
  await page.evaluate(([t, cfg]) => window.kestrovaSettingsTabs!.show(t as "themes", cfg as AppConfig), [tab, c] as const);
  await page.waitForSelector(`.${tab}-tab`);
  await settled();
  await page.screenshot({ path: join(shotsDir, `${shot}.png`), fullPage: true });
}

// Fonts loaded and the colour transitions from the page's first colours to the theme's run to their end.
async function settled() {
  await page.evaluate(async () => {
    await document.fonts.ready;
    await Promise.all(document.getAnimations().map((a) => a.finished));
  });
}

const boxes = (selector: string) =>
  page.$$eval(selector, (els) => els.map((e) => {
    const r = e.getBoundingClientRect();
    return { x: Math.round(r.x), y: Math.round(r.y), w: Math.round(r.width), h: Math.round(r.height) };
  }));

describe("Themes tab", () => {
  it.each([
    ["light", "sand"],
    ["glass", "liquid-glass"],
    ["glass saved", "custom-1"],
    ["dark", "ember"],
  ])("previews a %s theme (%s) in a grid of at least 140 px columns", async (kind, theme) => {
    await show("themes", config({ theme }), `themes-${kind.replace(" ", "-")}`);
    const cells = await boxes(".theme-preview-cell");
    // Three cells fill the first row; the accent cell begins the second, under the first.
    expect(new Set(cells.slice(0, 3).map((c) => c.y)).size).toBe(1);
    expect(cells[3].y).toBeGreaterThan(cells[0].y);
    expect(cells[3].x).toBe(cells[0].x);
    expect(cells[1].w).toBeGreaterThan(cells[0].w * 2.5);
    const buttons = await boxes(".theme-grid .theme-btn");
    expect(buttons).toHaveLength(22 + 2 + 1);
    expect(Math.min(...buttons.map((b) => b.w))).toBeGreaterThanOrEqual(140);
    const editorShown = (await page.$(".custom-theme-editor")) !== null;
    expect(editorShown).toBe(theme.startsWith("custom-"));
    const glass = await page.evaluate(() => document.documentElement.hasAttribute("data-glass"));
    expect(glass).toBe(kind.startsWith("glass"));
  });

  it("cuts a long saved theme name with an ellipsis on one line", async () => {
    await show("themes", config({ theme: "sand", saved_themes: [
      { id: "custom-9", name: "An extremely long theme name x", colors: { ...builtInThemes.nord } },
    ] }), "themes-long-name");
    const name = await page.$eval(".theme-btn-name", (e) => ({ scroll: e.scrollWidth, client: e.clientWidth, h: e.clientHeight }));
    expect(name.scroll).toBeGreaterThan(name.client);
    expect(name.h).toBeLessThan(24);
  });
});

describe("Hotkey tab", () => {
  it("lays out the editor, the overlay shortcuts and an open page editor", async () => {
    await show("hotkey", config({ theme: "tokyo-night" }), "hotkey");
    await page.click(".page-hotkey-row:nth-child(3) .ge-btn");
    await settled();
    await page.screenshot({ path: join(shotsDir, "hotkey-page-editor.png"), fullPage: true });
    const rows = await boxes(".overlay-shortcut-row");
    expect(rows).toHaveLength(5);
    const selects = await boxes(".overlay-shortcut-select");
    // The lists sit at the right end of their rows.
    for (let i = 0; i < 5; i++) expect(selects[i].x + selects[i].w).toBeGreaterThan(rows[i].x + rows[i].w - 24);
    const name = await boxes(".page-hotkey-name");
    expect(Math.min(...name.map((n) => n.w))).toBeGreaterThanOrEqual(140);
  });
});

describe("General tab", () => {
  it("slides the switch knob when on and shows the version line", async () => {
    await show("general", config({ theme: "light", pin_enabled: true, analytics_enabled: false }), "general-light");
    const knobs = await page.$$eval(".toggle-track", (els) => els.map((e) => {
      const track = e.getBoundingClientRect();
      return { w: Math.round(track.width), h: Math.round(track.height), left: getComputedStyle(e, "::after").left };
    }));
    expect(knobs).toEqual([{ w: 44, h: 24, left: "23px" }, { w: 44, h: 24, left: "3px" }]);
    expect(await page.textContent(".app-version")).toBe("Kestrova v0.3.2");
    await show("general", config({ theme: "dracula" }), "general-dark");
  });
});
