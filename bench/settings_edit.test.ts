// Typing in the settings window and dragging in its grid editor on a configuration of 100 pages × 64
// snippets, in Chromium with the fake core. Each step is timed with the Performance API from the event to
// the end of the layout it causes: a keystroke in the snippet form, a keystroke in the page name (which
// replaces the whole configuration copy and redraws the sidebar and the grid), and a drag step that moves
// the ghost to another cell. A burst of keystrokes must give one configuration write.
// Chromium does not paint as WebKitGTK does: what a key costs in the real window (most of it painting) is
// measured by bench/settings-typing.
//   cd ui && npm run build && npm run bench:settings
import { afterAll, beforeAll, expect, it } from "vitest";
import { startHarness, type Harness } from "../ui/browser-tests/harness";
import { largeConfig } from "../ui/browser-tests/fixtures/settingsPages";

const targetMs = 16;
const keystrokes = 40;
const dragSteps = 60;

let harness: Harness;
beforeAll(async () => {
  harness = await startHarness();
});
afterAll(async () => harness?.close());

function figures(samples: number[]) {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return {
    medianMs: +at(0.5).toFixed(2),
    p90Ms: +at(0.9).toFixed(2),
    maxMs: +sorted[sorted.length - 1].toFixed(2),
    samples: sorted.length,
  };
}

it("keeps typing and dragging within a frame on 100 pages × 64 snippets", async () => {
  const page = await harness.open("/settings.html", { config: largeConfig(100) });
  await page.waitForSelector(".ge-grid");
  await page.evaluate(() => document.fonts.ready);

  // Typing: the native value setter and an input event, as a keystroke reaches React.
  const typeInto = (selector: string, count: number) =>
    page.evaluate(
      async ({ selector, count }) => {
        const field = document.querySelector<HTMLInputElement>(selector)!;
        const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
        const times: number[] = [];
        for (let i = 0; i < count; i++) {
          const start = performance.now();
          setValue.call(field, field.value + String.fromCharCode(97 + (i % 26)));
          field.dispatchEvent(new InputEvent("input", { bubbles: true, data: "x", inputType: "insertText" }));
          void document.body.getBoundingClientRect().height;
          times.push(performance.now() - start);
          await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
        }
        return times;
      },
      { selector, count },
    );

  await page.locator(".page-sidebar-name", { hasText: /^Page 50$/ }).click();
  await page.waitForSelector('.ge-snippet[data-snippet-id="p49-s0"]');
  const writesBefore = await page.evaluate(() => window.__kestrovaFakeCore!.callsOf("save_config_cmd").length);
  const pageName = await typeInto(".page-field-name input", keystrokes);
  await page.waitForTimeout(400);
  const writes = (await page.evaluate(() => window.__kestrovaFakeCore!.callsOf("save_config_cmd").length)) - writesBefore;

  // The snippet form: open a snippet, type into its name.
  await page.locator('.ge-snippet[data-snippet-id="p49-s10"]').click();
  await page.waitForSelector(".ge-form");
  const form = await typeInto('.ge-form input[placeholder="Name"]', keystrokes);
  await page.keyboard.press("Escape");

  // Dragging: press a snippet and move the ghost from cell to cell along the grid.
  const grid = (await page.locator(".ge-grid").boundingBox())!;
  const from = (await page.locator('.ge-snippet[data-snippet-id="p49-s0"]').boundingBox())!;
  await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
  await page.mouse.down();
  await page.mouse.move(from.x + from.width / 2 + 8, from.y + from.height / 2);
  const drag = await page.evaluate(
    async ({ grid, steps }) => {
      const el = document.querySelector(".ge-grid")!;
      const ghost = () => (document.querySelector(".ge-move-ghost") as HTMLElement | null)?.style.gridArea ?? "";
      const times: number[] = [];
      const cellW = grid.width / 8;
      const cellH = grid.height / 8;
      for (let i = 0; i < steps; i++) {
        const col = (i % 7) + 1;
        const row = Math.floor(i / 7) % 8;
        const before = ghost();
        const start = performance.now();
        el.dispatchEvent(
          new MouseEvent("mousemove", {
            bubbles: true,
            clientX: grid.x + (col + 0.5) * cellW,
            clientY: grid.y + (row + 0.5) * cellH,
          }),
        );
        while (ghost() === before) await new Promise((r) => setTimeout(r, 0));
        void el.getBoundingClientRect().height;
        times.push(performance.now() - start);
        await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      }
      return times;
    },
    { grid, steps: dragSteps },
  );
  await page.mouse.up();

  const result = {
    pageNameKeystroke: figures(pageName),
    formKeystroke: figures(form),
    dragStep: figures(drag),
    writesForBurst: writes,
  };
  console.log(`settings editing (100 pages × 64 snippets): ${JSON.stringify(result)}`);
  expect(harness.pageErrors).toEqual([]);
  expect(writes).toBe(1);
  expect(result.formKeystroke.medianMs).toBeLessThanOrEqual(targetMs);
  expect(result.dragStep.medianMs).toBeLessThanOrEqual(targetMs);
  await page.close();
});
