import { mkdir } from "node:fs/promises";
import { join, resolve } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startHarness, type Harness } from "./harness";

const shotsDir = resolve(import.meta.dirname, "../test-results/onboarding");
let harness: Harness;

beforeAll(async () => {
  harness = await startHarness();
  await mkdir(shotsDir, { recursive: true });
});
afterAll(async () => harness?.close());

describe("onboarding page", () => {
  it("lays out the roles in four columns and the suggested pages in three, with tooltips that stay inside", async () => {
    const page = await harness.open("/onboarding.html");
    await page.setViewportSize({ width: 1280, height: 860 });
    await page.getByRole("button", { name: /Backend Developer/ }).waitFor();
    const chunks = harness.scriptsOf(page).map((p) => p.replace(/^\/assets\/|-[\w-]{8}\.js$/g, ""));
    expect(chunks).toContain("library");

    const cards = page.locator(".persona-card");
    expect(await cards.count()).toBe(20);
    const tops = await cards.evaluateAll((els) => els.map((el) => Math.round(el.getBoundingClientRect().top)));
    expect(new Set(tops).size).toBe(5);
    await page.getByRole("button", { name: /Backend Developer/ }).click();
    await page.getByRole("button", { name: /Frontend Developer/ }).click();
    expect(await page.locator(".onboarding-summary").textContent()).toBe("17 pages suggested");
    await page.screenshot({ path: join(shotsDir, "roles.png") });

    await page.getByRole("button", { name: "Next" }).click();
    const rows = page.locator(".page-check-item");
    expect(await rows.count()).toBe(17);
    const lefts = await rows.evaluateAll((els) => els.map((el) => Math.round(el.getBoundingClientRect().left)));
    expect(new Set(lefts).size).toBe(3);

    // A tooltip of the first line opens below its row, any other above it; neither leaves the window.
    for (const index of [0, 5]) {
      const row = rows.nth(index);
      await row.hover();
      const box = await row.evaluate((el) => {
        const r = el.getBoundingClientRect();
        const t = el.querySelector(".page-check-desc")!.getBoundingClientRect();
        return { rowTop: r.top, rowBottom: r.bottom, top: t.top, bottom: t.bottom, left: t.left, right: t.right };
      });
      if (index === 0) expect(box.top).toBeGreaterThanOrEqual(box.rowBottom);
      else expect(box.bottom).toBeLessThanOrEqual(box.rowTop);
      expect(box.left).toBeGreaterThanOrEqual(0);
      expect(box.right).toBeLessThanOrEqual(1280);
    }
    await page.screenshot({ path: join(shotsDir, "configure.png") });
    // WebKitGTK would paint a native key list in light colours under the theme's text: the page draws it.
    const keyList = await page.locator(".key-select").evaluate((el) => {
      const s = getComputedStyle(el);
      return [s.appearance, s.backgroundImage.includes("gradient")];
    });
    expect(keyList).toEqual(["none", true]);
    const footer = await page.locator(".onboarding-footer").boundingBox();
    expect(footer!.y + footer!.height).toBeLessThanOrEqual(860);
    await page.getByRole("button", { name: "Nord" }).click();
    await page.screenshot({ path: join(shotsDir, "configure-nord.png"), fullPage: true });
    expect(harness.pageErrors).toEqual([]);
    await page.close();
  });
});
