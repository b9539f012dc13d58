// Two settings-window timings in Chromium with the fake core, the dialogs mounted over the built settings page:
// - importing a 5 MB bundle (100 pages with images): from the click's call of importPagesFromFile to the
//   preview laid out with its 100 rows (goal 300 ms);
// - the Insights tab drawing the statistics of 10,000 log lines: from the moment get_usage_stats answers to
//   the tab laid out (goal 50 ms).
// The first run of each is reported apart from the median and maximum of the later ones.
//   cd ui && npm run build && npx vitest run --config browser-tests/vitest.config.ts --dir ../bench exchange_insights
import { afterAll, beforeAll, expect, it } from "vitest";
import type { Page as BrowserPage } from "playwright-core";
import { resolve } from "node:path";
import { startHarness, type Harness } from "../ui/browser-tests/harness";
import type { AppConfig, Page } from "../ui/src/shared/model";
import { buildPageBundle } from "../ui/src/shared/pageBundle";
import { defaultConfig } from "../ui/src/testing/fakeCore";

const rounds = 10;
const uiRoot = resolve(import.meta.dirname, "../ui");

// The probe bundled as the program's pages are: React's production build, no development checks.
let probe: Promise<string> | null = null;
function probeScript(): Promise<string> {
  probe ??= (async () => {
    // The JSX transform follows the environment's mode, which vitest sets to "test".
    const mode = process.env.NODE_ENV;
    process.env.NODE_ENV = "production";
    const { build } = await import("vite");
    const out = await build({
      configFile: false,
      logLevel: "silent",
      root: uiRoot,
      mode: "production",
      define: { "process.env.NODE_ENV": '"production"' },
      build: { write: false, lib: { entry: resolve(uiRoot, "browser-tests/fixtures/exchangeProbe.tsx"), formats: ["iife"], name: "probe" } },
    });
    process.env.NODE_ENV = mode;
    const first = (Array.isArray(out) ? out : [out])[0];
    if (!("output" in first)) throw new Error("no probe bundle");
    return first.output[0].code;
  })();
  return probe;
}
let harness: Harness;
beforeAll(async () => {
  harness = await startHarness();
});
afterAll(async () => harness?.close());

function pages(n: number, snippetsEach: number, imageBytes: number): Page[] {
  const image = "data:image/png;base64," + "iVBORw0KGgoAAAANSUhEUgAA".repeat(Math.ceil(imageBytes / 24)).slice(0, imageBytes);
  return Array.from({ length: n }, (_, i) => ({
    id: `p${i}`, name: `Page ${i + 1}`, emoji: "📦", cell_budget: 24,
    snippets: Array.from({ length: snippetsEach }, (_, j) => ({
      id: `p${i}-s${j}`, name: `Snippet ${j}`, content: j === 0 ? image : `text ${i}-${j} `.repeat(8), description: "",
      content_type: j === 0 ? "image" : "text", col: j % 6, row: Math.floor(j / 6), col_span: 1, row_span: 1,
    })),
  }));
}

async function openProbe(config: AppConfig): Promise<BrowserPage> {
  const page = await harness.open("/settings.html", { config });
  await page.addScriptTag({ content: await probeScript() });
  await page.addScriptTag({ content: whenScript });
  await page.waitForFunction(() => window.kestrovaExchangeProbe?.api() != null);
  await page.evaluate(() => document.fonts.ready);
  return page;
}

const summary = (runs: number[]) => {
  const later = runs.slice(1).sort((a, b) => a - b);
  return { first: +runs[0].toFixed(1), median: +later[Math.floor(later.length / 2)].toFixed(1), max: +later[later.length - 1].toFixed(1) };
};

// Resolves as soon as the document changes so that `done` holds: no polling delay inside the measured span.
const whenScript = `window.kestrovaWhen = (done) => new Promise((resolve) => {
  if (done()) return resolve();
  const o = new MutationObserver(() => { if (done()) { o.disconnect(); resolve(); } });
  o.observe(document.body, { childList: true, subtree: true });
});`;
declare global {
  interface Window {
    kestrovaWhen(done: () => boolean): Promise<void>;
  }
}

it("opens a 5 MB bundle of 100 pages in the import preview", { timeout: 180_000 }, async () => {
  const text = JSON.stringify(buildPageBundle(pages(100, 12, 48_000)), null, 2);
  expect(text.length).toBeGreaterThan(5_000_000);
  const page = await openProbe({ ...defaultConfig(), pages: pages(3, 4, 100) });
  const runs: number[] = [];
  for (let r = 0; r < rounds; r++) {
    runs.push(
      await page.evaluate(async (bundleText) => {
        const core = window.__kestrovaFakeCore!;
        core.respond("import_pages_cmd", () => bundleText);
        const start = performance.now();
        await window.kestrovaExchangeProbe!.importPagesFromFile();
        await window.kestrovaWhen(() => document.querySelectorAll(".import-preview-modal .import-page-checkbox").length === 100);
        void document.querySelector(".import-preview-modal")!.getBoundingClientRect().height;
        const took = performance.now() - start;
        (document.querySelector(".import-actions .ge-btn-ghost") as HTMLButtonElement).click();
        await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
        return took;
      }, text),
    );
  }
  console.log("import preview of a 5 MB bundle (ms):", JSON.stringify(summary(runs)));
});

it("draws the Insights tab from the statistics of 10,000 log lines", { timeout: 180_000 }, async () => {
  const config = { ...defaultConfig(), pages: pages(20, 24, 10) };
  const page = await openProbe(config);
  const runs: number[] = [];
  for (let r = 0; r < rounds; r++) {
    runs.push(
      await page.evaluate(async (cfg) => {
        // 10,000 uses spread over 480 snippets, 20 pages and the last 90 days, as get_usage_stats counts them.
        const perSnippet: Record<string, number> = {};
        const perPage: Record<string, number> = {};
        const perDay: Record<string, number> = {};
        const today = new Date();
        for (let i = 0; i < 10_000; i++) {
          const p = cfg.pages[(i * 7) % cfg.pages.length];
          const s = p.snippets[(i * 13) % p.snippets.length];
          const d = new Date(today.getFullYear(), today.getMonth(), today.getDate() - ((i * 31) % 90));
          const key = `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
          perSnippet[s.id] = (perSnippet[s.id] ?? 0) + 1;
          perPage[p.id] = (perPage[p.id] ?? 0) + 1;
          perDay[key] = (perDay[key] ?? 0) + 1;
        }
        const stats = { total_uses: 10_000, uses_per_snippet: perSnippet, uses_per_page: perPage, uses_per_day: perDay, active_days: 90, current_streak: 90, first_use_date: "2025-01-01" };
        let answered = 0;
        const core = window.__kestrovaFakeCore!;
        core.respond("get_usage_stats", () => {
          answered = performance.now();
          return stats;
        });
        document.querySelector(".probe-content")!.replaceChildren();
        window.kestrovaExchangeProbe!.showInsights();
        await window.kestrovaWhen(() => document.querySelector(".insights-heatmap") !== null);
        void document.querySelector(".insights")!.getBoundingClientRect().height;
        return performance.now() - answered;
      }, config),
    );
    await page.reload();
    await page.addScriptTag({ content: await probeScript() });
    await page.addScriptTag({ content: whenScript });
    await page.waitForFunction(() => window.kestrovaExchangeProbe?.api() != null);
  }
  console.log("Insights tab from 10,000 lines' statistics (ms):", JSON.stringify(summary(runs)));
});
