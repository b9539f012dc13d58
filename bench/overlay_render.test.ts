// Render time of a full 8 × 8 overlay page (Markdown, highlighted code, every other type) after a page
// switch, in Chromium with the fake core. Each switch is timed with the Performance API from the key press
// to the end of the layout of the new page; the first visit of each page is reported apart, since it parses
// and highlights the contents that later visits reuse.
//   cd ui && npm run build && npm run bench:overlay
import { afterAll, beforeAll, expect, it } from "vitest";
import { startHarness, type Harness } from "../ui/browser-tests/harness";
import { fullPageConfig } from "../ui/browser-tests/fixtures/overlayPages";

const pages = 4;
const rounds = 15;
const targetMs = 16;

let harness: Harness;
beforeAll(async () => {
  harness = await startHarness();
});
afterAll(async () => harness?.close());

it("switches between full 8 × 8 pages within a frame", async () => {
  const page = await harness.open("/index.html", { config: fullPageConfig("slate", pages) });
  await page.waitForSelector(".page-grid");
  await page.evaluate(() => document.fonts.ready);

  const timings = await page.evaluate(
    async ({ pages, rounds }) => {
      const switchTo = async (index: number) => {
        const title = () => document.querySelector(".page-title")?.textContent;
        const before = title();
        performance.mark("switch-start");
        window.dispatchEvent(new KeyboardEvent("keydown", { code: `Digit${index + 1}`, key: String(index + 1) }));
        while (title() === before) await Promise.resolve();
        // Forces style and layout of the new page inside the measured span.
        void document.querySelector(".page-grid:not(.page-grid-kept)")!.getBoundingClientRect().height;
        performance.mark("switch-end");
        const m = performance.measure("switch", "switch-start", "switch-end");
        await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
        return m.duration;
      };
      const first: number[] = [];
      for (let i = 1; i < pages; i++) first.push(await switchTo(i));
      const later: number[] = [];
      for (let r = 0; r < rounds; r++) for (let i = 0; i < pages; i++) later.push(await switchTo(i));
      return { first, later };
    },
    { pages, rounds },
  );

  const sorted = [...timings.later].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  const figures = {
    firstVisitMs: timings.first.map((t) => +t.toFixed(1)),
    medianMs: +at(0.5).toFixed(1),
    p90Ms: +at(0.9).toFixed(1),
    maxMs: +sorted[sorted.length - 1].toFixed(1),
    switches: sorted.length,
  };
  console.log(`overlay page switch (8 × 8, ${pages} pages): ${JSON.stringify(figures)}`);
  expect(harness.pageErrors).toEqual([]);
  expect(figures.medianMs).toBeLessThanOrEqual(targetMs);
  await page.close();
});
