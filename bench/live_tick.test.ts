// Cost of the overlay's once-a-second redraw on a full 8 × 8 page of live cells, in Chromium with the fake
// core and the built overlay: 60 runs of the page's own 1 s timer, each timed with the Performance API (below).
//   cd ui && npm run build && npm run bench:live
import { afterAll, beforeAll, expect, it } from "vitest";
import { gridConfig } from "../ui/browser-tests/fixtures/overlayPages";
import { startHarness, type Harness } from "../ui/browser-tests/harness";

const ticks = 60;
const targetMs = 4;

declare global {
  interface Window {
    __liveTickMs?: number[];
    __liveTickWorkMs?: number[];
  }
}

let harness: Harness;
beforeAll(async () => {
  harness = await startHarness();
  // Each run of the page's seconds timer is timed twice: wall time from its callback to the end of the style
  // and layout that follow React's render (a message posted after React's render task marks the end), and the
  // work alone: the callback, React's scheduler tasks up to that end, and the layout, without the time the
  // renderer takes to wake up between them after a second of idling.
  await harness.context.addInitScript(() => {
    let work: number | null = null;
    const Channel = window.MessageChannel;
    window.MessageChannel = class extends Channel {
      constructor() {
        super();
        const port = this.port1;
        let handler: ((e: MessageEvent) => void) | null = null;
        Object.defineProperty(port, "onmessage", {
          get: () => handler,
          set: (h: (e: MessageEvent) => void) => {
            handler = h;
            port.addEventListener("message", (e) => {
              const start = performance.now();
              h.call(port, e);
              if (work !== null) work += performance.now() - start;
            });
            port.start();
          },
        });
      }
    };
    const setIntervalOf = window.setInterval.bind(window);
    window.__liveTickMs = [];
    window.__liveTickWorkMs = [];
    window.setInterval = ((handler: () => void, ms?: number) => {
      if (ms !== 1000) return setIntervalOf(handler, ms);
      return setIntervalOf(() => {
        const start = performance.now();
        handler();
        work = performance.now() - start;
        queueMicrotask(() =>
          queueMicrotask(() => {
            const channel = new Channel();
            channel.port1.onmessage = () => {
              const layout = performance.now();
              void document.querySelector(".page-grid:not(.page-grid-kept)")!.getBoundingClientRect().height;
              const end = performance.now();
              window.__liveTickMs!.push(end - start);
              window.__liveTickWorkMs!.push(work! + (end - layout));
              work = null;
            };
            channel.port2.postMessage(null);
          }),
        );
      }, ms);
    }) as typeof window.setInterval;
  });
});
afterAll(async () => harness?.close());

const formats = [
  { format: "number" },
  { format: "currency", currency: "eur" },
  { format: "cents_currency", currency: "usd" },
  { format: "text" },
];

function livePage() {
  const snippets = Array.from({ length: 64 }, (_, i) => ({
    id: `live-${i}`,
    name: `Live value ${i}`,
    content_type: "live",
    content: JSON.stringify({ preset: "custom", params: {}, url: `https://api.example.com/v/${i}`, json_path: "a.b", interval_min: 5, ...formats[i % 4] }),
    col: i % 8,
    row: Math.floor(i / 8),
  }));
  return gridConfig(64, snippets);
}

it("redraws a page of 64 live cells once a second within the budget", async () => {
  const page = await harness.open("/index.html", { config: livePage() });
  await page.waitForSelector(".live-cell");
  await page.evaluate(() => document.fonts.ready);
  await page.evaluate(() => {
    const now = Date.now();
    const values: Record<string, unknown> = {};
    for (let i = 0; i < 64; i++) {
      const kind = i % 8;
      values[`live-${i}`] = {
        value: i % 4 === 3 ? `state ${i}` : 1234.5678 * (i + 1),
        fetched_at: now - i * 61_000,
        error: kind === 5 ? "api.example.com answered 503 — try again later" : null,
        loading: kind === 6,
      };
    }
    window.__kestrovaFakeCore!.emit("live-updated", values);
  });
  await page.evaluate(() => {
    window.__liveTickMs = [];
    window.__liveTickWorkMs = [];
  });
  await page.waitForFunction((n) => window.__liveTickMs!.length >= n, ticks, { timeout: (ticks + 10) * 1000, polling: 2000 });
  const times = await page.evaluate(() => window.__liveTickMs!);
  const work = await page.evaluate(() => window.__liveTickWorkMs!.slice().sort((a, b) => a - b));
  expect(await page.locator(".snippet-live-value:not(.empty)").count()).toBe(64);

  const sorted = [...times].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  const figures = {
    minMs: +sorted[0].toFixed(2),
    medianMs: +at(0.5).toFixed(2),
    p90Ms: +at(0.9).toFixed(2),
    maxMs: +sorted[sorted.length - 1].toFixed(2),
    ticks: sorted.length,
    workMedianMs: +work[Math.floor(work.length / 2)].toFixed(2),
    workP90Ms: +work[Math.min(work.length - 1, Math.floor(0.9 * work.length))].toFixed(2),
  };
  console.log(`overlay tick (64 live cells): ${JSON.stringify(figures)}`);
  expect(harness.pageErrors).toEqual([]);
  expect(figures.workMedianMs).toBeLessThanOrEqual(targetMs);
  await page.close();
}, 120_000);
