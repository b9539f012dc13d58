// The export dialog, the import preview, share links and the Insights tab in Chromium with the fake core,
// mounted over the built settings page. Screenshots go to test-results/exchange/ to be looked at.
import { mkdir } from "node:fs/promises";
import { join, resolve } from "node:path";
import type { Page as BrowserPage } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { AppConfig, Page } from "../src/shared/model";
import { defaultConfig } from "../src/testing/fakeCore";
import { buildPageBundle, encodeShareData } from "../src/shared/pageBundle";
import { startHarness, testScript, type Harness } from "./harness";

const shotsDir = resolve(import.meta.dirname, "../test-results/exchange");
let harness: Harness;

const pageOf = (i: number, snippets: number): Page => ({
  id: `p${i}`,
  name: ["Dev Tools", "Support replies", "Links", "Design"][i % 4] + (i >= 4 ? ` ${i}` : ""),
  emoji: ["🔧", "💬", "🔗", "🎨"][i % 4],
  color: ["#7aa2f7", "#9ece6a", null, "#f7768e"][i % 4],
  cell_budget: 12,
  snippets: Array.from({ length: snippets }, (_, j) => ({
    id: `p${i}-s${j}`, name: j % 5 === 4 ? "" : `Snippet ${j + 1} of page ${i + 1}`, content: `content of ${j} with   some words`,
    description: "", content_type: "text", col: j % 4, row: Math.floor(j / 4), col_span: 1, row_span: 1,
  })),
});

const config = (): AppConfig => ({ ...defaultConfig(), onboarding_completed: true, pages: [0, 1, 2, 3].map((i) => pageOf(i, 3 + i * 2)) });

beforeAll(async () => {
  harness = await startHarness();
  await harness.context.grantPermissions(["clipboard-read", "clipboard-write"]);
  await mkdir(shotsDir, { recursive: true });
});
afterAll(async () => harness?.close());

async function openProbe(cfg: AppConfig = config()): Promise<BrowserPage> {
  const page = await harness.open("/settings.html", { config: cfg });
  // The bundled probe carries its own React, which reads process.env.NODE_ENV.
  await page.addScriptTag({ content: 'window.process = { env: { NODE_ENV: "development" } };' });
  await page.addScriptTag({ content: await testScript("browser-tests/fixtures/exchangeProbe.tsx") });
  await page.waitForFunction(() => window.kestrovaExchangeProbe?.api() != null);
  return page;
}

describe("share", () => {
  it("copies the service's url on a 200 and the fallback link on a 500", async () => {
    const page = await openProbe();
    const posted: string[] = [];
    const statuses = [200, 500];
    await page.route("http://127.0.0.1:9/api/share", async (route) => {
      posted.push(route.request().postData() ?? "");
      const status = statuses.shift()!;
      await route.fulfill({
        status,
        contentType: "application/json",
        headers: { "Access-Control-Allow-Origin": "*" },
        body: status === 200 ? JSON.stringify({ url: "https://share.example/s/abc123" }) : "{}",
      });
    });
    await page.evaluate(() => {
      window.__KESTROVA_SERVERS__ = { shareService: "http://127.0.0.1:9/api/share", shareAddress: "https://share.example/s" };
    });
    await page.evaluate(() => window.kestrovaExchangeProbe!.sharePages(["p0"]));
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe("https://share.example/s/abc123");
    await page.evaluate(() => window.kestrovaExchangeProbe!.sharePages(["p0", "p1"]));
    const fallback = await page.evaluate(() => navigator.clipboard.readText());
    expect(fallback.startsWith("https://share.example/s#")).toBe(true);
    expect(JSON.parse(posted[1]).pages.map((p: Page) => p.id)).toEqual(["p0", "p1"]);
    expect(await page.evaluate(() => window.kestrovaExchangeProbe!.toasts)).toEqual([
      ["Share link copied!", "success"],
      ["Share link copied!", "success"],
    ]);
  });
});

describe("import preview and export dialog", () => {
  it("opens a link's bundle with every page ticked and adds the ticked ones", async () => {
    const page = await openProbe();
    const bundle = buildPageBundle([pageOf(4, 6), pageOf(5, 2), pageOf(6, 9)], "Team starter kit", "Pages our team shares: replies, links and tools for a long working day.", "Ana");
    await page.evaluate((url) => window.kestrovaExchangeProbe!.openImportLink(url), "kestrova://import/" + encodeShareData(bundle));
    await page.waitForSelector(".import-preview-modal");
    expect(await page.textContent(".import-meta-info")).toBe("3 pages · 17 snippets · by Ana");
    await page.screenshot({ path: join(shotsDir, "import-preview.png") });
    await page.click("text=Support replies 5");
    expect(await page.textContent(".import-actions .ge-btn-primary")).toBe("Import 2 Pages");
    await page.click(".import-actions .ge-btn-primary");
    await page.waitForSelector(".import-preview-modal", { state: "detached" });
    const names = await page.evaluate(() => window.kestrovaExchangeProbe!.api().config.pages.map((p) => p.name));
    expect(names.slice(4)).toEqual(["Dev Tools 4", "Links 6"]);
  });

  it("draws the export dialog", async () => {
    const page = await openProbe();
    await page.evaluate(() => window.kestrovaExchangeProbe!.openExportDialog());
    await page.waitForSelector(".export-modal");
    await page.hover(".import-page-checkbox >> nth=1");
    await page.screenshot({ path: join(shotsDir, "export-dialog.png") });
    expect(await page.locator(".share-action-btn:disabled").count()).toBe(0);
  });
});

describe("Insights tab", () => {
  it("shows 90 days of use", async () => {
    const cfg = config();
    const today = new Date();
    const key = (d: Date) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
    const perDay: Record<string, number> = {};
    for (let i = 0; i < 90; i++) {
      const d = new Date(today.getFullYear(), today.getMonth(), today.getDate() - i);
      if (i % 7 !== 3) perDay[key(d)] = (i * 37) % 23;
    }
    const perSnippet: Record<string, number> = {};
    cfg.pages.forEach((p, i) => p.snippets.forEach((s, j) => (perSnippet[s.id] = (i + 1) * (j + 2) * 3)));
    perSnippet["gone-1"] = 40;
    const stats = {
      total_uses: Object.values(perDay).reduce((a, b) => a + b, 0),
      uses_per_snippet: perSnippet,
      uses_per_page: { p0: 120, p1: 88, p2: 40, p3: 12, "gone-page": 5 },
      uses_per_day: perDay,
      active_days: Object.values(perDay).filter((n) => n > 0).length,
      current_streak: 3,
      first_use_date: key(new Date(today.getFullYear(), today.getMonth() - 5, 1)),
    };
    const page = await openProbe(cfg);
    await page.evaluate((s) => {
      window.__kestrovaFakeCore!.usageStats = s;
      window.kestrovaExchangeProbe!.showInsights();
    }, stats);
    await page.waitForSelector(".insights-heatmap");
    expect(await page.locator(".insights-heatmap .insights-heat-cell:not(.insights-heat-empty)").count()).toBe(90);
    expect(await page.locator(".insights-rank-row").count()).toBe(10);
    // Each week is a column of seven: the heat map is 13 or 14 columns wide.
    const box = await page.locator(".insights-heatmap").boundingBox();
    expect(box!.height).toBeCloseTo(7 * 13 + 6 * 3 + 4, 0);
    await page.screenshot({ path: join(shotsDir, "insights.png"), fullPage: true });
    await page.setViewportSize({ width: 700, height: 900 });
    await page.screenshot({ path: join(shotsDir, "insights-narrow.png") });
    await page.setViewportSize({ width: 1280, height: 800 });
  });
});
