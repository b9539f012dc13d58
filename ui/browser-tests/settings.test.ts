// The settings window's Pages tab in Chromium with the fake core: drawing a rectangle, the move threshold, the
// swap ghost, reordering pages by drag and the grid-size slider; and screenshots in a dark and a light theme.
import { mkdir } from "node:fs/promises";
import { join, resolve } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { smallConfig } from "./fixtures/settingsPages";
import { startHarness, type Harness } from "./harness";

interface SavedSnippet {
  id: string;
  name: string;
  content: string;
  col: number | null;
  row: number | null;
  col_span: number;
  row_span: number;
}
interface SavedPage {
  id: string;
  name: string;
  cell_budget: number;
  snippets: SavedSnippet[];
}

const shotsDir = resolve(import.meta.dirname, "../test-results/settings");
let harness: Harness;
beforeAll(async () => {
  harness = await startHarness();
  await mkdir(shotsDir, { recursive: true });
});
afterAll(async () => harness?.close());

async function openSettings(theme = "slate"): Promise<Page> {
  const page = await harness.open("/settings.html", { config: smallConfig(theme) });
  await page.waitForSelector(".ge-grid");
  await page.evaluate(() => document.fonts.ready);
  return page;
}

const saveCount = (page: Page) => page.evaluate(() => window.__kestrovaFakeCore!.callsOf("save_config_cmd").length);
const corePages = (page: Page) => page.evaluate(() => window.__kestrovaFakeCore!.config.pages as unknown as SavedPage[]);

async function waitForSaves(page: Page, count: number): Promise<SavedPage[]> {
  await page.waitForFunction((n) => window.__kestrovaFakeCore!.callsOf("save_config_cmd").length >= n, count);
  return corePages(page);
}

async function center(page: Page, selector: string) {
  const box = (await page.locator(selector).boundingBox())!;
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

const cell = (col: number, row: number) => `.ge-empty[data-col="${col}"][data-row="${row}"]`;
const tile = (id: string) => `.ge-snippet[data-snippet-id="${id}"]`;
const place = (s: SavedSnippet) => [s.name, s.col, s.row, s.col_span, s.row_span];

describe("the grid editor", () => {
  it("draws a rectangle over free cells and places the new snippet there", async () => {
    const page = await openSettings();
    await page.locator(".page-sidebar-name", { hasText: "Empty" }).click();
    await page.getByText("+ Add Snippet").click();
    await page.getByPlaceholder("Name").fill("Standup");
    await page.getByLabel("Content", { exact: true }).fill("Daily notes");
    await page.getByRole("button", { name: "Place on Grid" }).click();

    const from = await center(page, cell(1, 0));
    const to = await center(page, cell(2, 1));
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(to.x, to.y, { steps: 4 });
    expect(await page.locator(".ge-selection.valid").textContent()).toBe("Standup2x2");
    expect(await page.locator(".ge-empty.ge-sel-valid").count()).toBe(4);
    await page.mouse.up();

    const pages = await waitForSaves(page, 1);
    const empty = pages.find((p) => p.id === "page-b")!;
    expect(empty.snippets.map((s) => [...place(s), s.content])).toEqual([["Standup", 1, 0, 2, 2, "Daily notes"]]);
    expect(await page.locator(tile(empty.snippets[0].id)).isVisible()).toBe(true);
    await page.close();
  });

  it("shows a rectangle across a snippet in red and drops it on release, staying in the mode", async () => {
    const page = await openSettings();
    await page.locator(".ge-unplaced-item", { hasText: "Later" }).getByRole("button", { name: "Place" }).click();
    const from = await center(page, cell(2, 1));
    const to = await center(page, cell(2, 3));
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(to.x, to.y, { steps: 3 });
    expect(await page.locator(".ge-selection.valid").count()).toBe(1);
    // Over Deploy (0..1 × 1..2): invalid.
    const over = await center(page, tile("Deploy"));
    await page.mouse.move(over.x, over.y, { steps: 3 });
    expect(await page.locator(".ge-selection.invalid").count()).toBe(1);
    await page.mouse.up();
    expect(await page.locator(".ge-selection").count()).toBe(0);
    expect(await page.getByText("Re-placing:").isVisible()).toBe(true);
    await page.waitForTimeout(400); // past the autosave delay: nothing was written
    expect(await saveCount(page)).toBe(0);
    await page.close();
  });

  it("opens the form on a press that travels under 5 px and moves the snippet past it", async () => {
    const page = await openSettings();
    const start = await center(page, tile("Lonely"));
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    await page.mouse.move(start.x + 3, start.y + 2.5);
    expect(await page.locator(".ge-move-ghost").count()).toBe(0);
    await page.mouse.up();
    expect(await page.getByText("Edit Snippet").isVisible()).toBe(true);
    await page.keyboard.press("Escape");

    const target = await center(page, cell(4, 2));
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    await page.mouse.move(start.x + 6, start.y);
    await page.mouse.move(target.x, target.y, { steps: 5 });
    expect(await page.locator(".ge-move-ghost.valid").textContent()).toBe("Lonely");
    expect(await page.getByText("Move snippet — release to confirm").isVisible()).toBe(true);
    await page.mouse.up();
    const pages = await waitForSaves(page, 1);
    expect(place(pages[0].snippets.find((s) => s.id === "Lonely")!)).toEqual(["Lonely", 4, 2, 1, 1]);
    expect(await page.getByText("Edit Snippet").count()).toBe(0);
    await page.close();
  });

  it("shows the swap ghost and swaps two snippets on release", async () => {
    const page = await openSettings();
    const docs = await center(page, tile("Docs"));
    const brand = await center(page, tile("Brand"));
    await page.mouse.move(docs.x, docs.y);
    await page.mouse.down();
    await page.mouse.move(brand.x, brand.y, { steps: 6 });
    expect(await page.locator(".ge-move-ghost.ge-swap-ghost.valid").textContent()).toBe("Brand");
    expect(await page.locator(`${tile("Brand")}.ge-swap-target`).count()).toBe(1);
    expect(await page.getByText("Swap snippets — release to confirm").isVisible()).toBe(true);
    await page.screenshot({ path: join(shotsDir, "swap-ghost.png") });
    await page.mouse.up();
    const pages = await waitForSaves(page, 1);
    const byId = new Map(pages[0].snippets.map((s) => [s.id, s]));
    expect([place(byId.get("Docs")!), place(byId.get("Brand")!)]).toEqual([
      ["Docs", 3, 0, 1, 1],
      ["Brand", 2, 0, 1, 1],
    ]);
    await page.close();
  });
});

describe("the Pages tab", () => {
  it("reorders pages by dragging the handle, writing once", async () => {
    const page = await openSettings();
    const handle = await center(page, '.page-sidebar-item[data-page-id="page-a"] .page-drag-handle');
    const last = (await page.locator('.page-sidebar-item[data-page-id="page-c"]').boundingBox())!;
    await page.mouse.move(handle.x, handle.y);
    await page.mouse.down();
    await page.mouse.move(handle.x, last.y + last.height * 0.8, { steps: 8 });
    expect(await page.locator(".page-item-dragging").count()).toBe(1);
    expect(await page.locator(".pages-sidebar-list > .page-drop-indicator").count()).toBe(1);
    await page.mouse.up();
    const pages = await waitForSaves(page, 1);
    expect(pages.map((p) => p.id)).toEqual(["page-b", "page-c", "page-a"]);
    expect(await page.locator(".page-sidebar-name").allTextContents()).toEqual(["Empty", "Clipboard", "Work"]);
    await page.waitForTimeout(400);
    expect(await saveCount(page)).toBe(1);
    await page.close();
  });

  it("sweeping the grid-size slider loses no placement; a committed smaller size unplaces what sticks out", async () => {
    const page = await openSettings();
    const before = (await corePages(page))[0].snippets.map(place);
    const slider = (await page.locator(".page-grid-slider").boundingBox())!;
    // Rows 3 (4 × 3, the lowest the placed snippets allow) to 12 (8 × 8); the thumb's travel is the box
    // less its width, so the ends are found by sweeping past them.
    const y = slider.y + slider.height / 2;
    const at = (fraction: number) => slider.x + slider.width * fraction;
    const thumb = await page.evaluate(() => {
      const input = document.querySelector<HTMLInputElement>(".page-grid-slider")!;
      return (Number(input.value) - Number(input.min)) / (Number(input.max) - Number(input.min));
    });
    await page.mouse.move(at(0.01 + thumb * 0.98), y);
    await page.mouse.down();
    await page.mouse.move(at(0), y, { steps: 10 });
    expect(await page.locator(".page-grid-size .page-field-label").textContent()).toBe("Grid Size (4 × 3 = 12 cells)");
    // Lonely (5, 3) and Deploy's lower row stick out: drawn clipped, still placed.
    expect(await page.locator(tile("Lonely")).count()).toBe(0);
    expect(await page.getByText("Unplaced snippets:").locator("..").getByText("Lonely").count()).toBe(0);
    await page.mouse.move(at(1), y, { steps: 10 });
    expect(await page.locator(".page-grid-size .page-field-label").textContent()).toBe("Grid Size (8 × 8 = 64 cells)");
    await page.mouse.move(at(0.01 + thumb * 0.98), y, { steps: 10 });
    expect(await page.locator(".page-grid-size .page-field-label").textContent()).toBe("Grid Size (6 × 4 = 24 cells)");
    await page.mouse.up();
    await page.waitForTimeout(400);
    const swept = (await corePages(page))[0];
    expect(swept.snippets.map(place)).toEqual(before);
    expect(await page.locator(tile("Lonely")).count()).toBe(1);

    // Commit 5 × 4: the snippet in the sixth column is taken off, keeping its span.
    const row5 = 0.01 + ((5 - 3) / 9) * 0.98;
    await page.mouse.move(at(0.01 + thumb * 0.98), y);
    await page.mouse.down();
    await page.mouse.move(at(row5), y, { steps: 5 });
    await page.mouse.up();
    await page.waitForFunction(() => (window.__kestrovaFakeCore!.config.pages[0].cell_budget as number) === 20);
    const shrunk = (await corePages(page))[0];
    expect(shrunk.snippets.find((s) => s.id === "Lonely")).toMatchObject({ col: null, row: null, col_span: 1 });
    expect(await page.locator(".ge-unplaced-item", { hasText: "Lonely" }).count()).toBe(1);
    await page.close();
  });
});

describe.each(["slate", "light"])("the Pages tab in %s", (theme) => {
  it("is drawn in the theme without errors", async () => {
    const page = await openSettings(theme);
    await page.screenshot({ path: join(shotsDir, `pages-${theme}.png`) });
    await page.getByText("+ Add Snippet").click();
    await page.getByPlaceholder("Name").fill("Brand blue");
    await page.getByRole("button", { name: "Color" }).click();
    await page.locator(".page-sidebar-row", { hasText: "Empty" }).click({ button: "right" });
    await page.screenshot({ path: join(shotsDir, `form-menu-${theme}.png`) });
    expect(await page.locator(".page-overflow-menu .menu-item").allTextContents()).toEqual([
      "Duplicate",
      "Export as File",
      "Share",
      "Select",
      "Delete",
    ]);
    await page.locator(".menu-danger").click();
    expect(await page.locator(".delete-confirm-modal").textContent()).toContain("Delete Empty?");
    await page.screenshot({ path: join(shotsDir, `confirm-${theme}.png`) });
    expect(harness.pageErrors).toEqual([]);
    await page.close();
  });
});
