// The tabs inside the real settings window (its root, the fake core behind it): what only shows once they sit
// together — state kept across tab switches, the toast of the Library tab, the window's own form controls.
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { smallConfig } from "./fixtures/settingsPages";
import { startHarness, type Harness } from "./harness";

let harness: Harness;
beforeAll(async () => {
  harness = await startHarness();
});
afterAll(async () => harness?.close());

async function openSettings(): Promise<Page> {
  const page = await harness.open("/settings.html", { config: smallConfig("ember") });
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.waitForSelector(".ge-grid");
  return page;
}

const showTab = (page: Page, label: string) => page.getByRole("tab", { name: label, exact: true }).click();

describe("form controls of the settings window", () => {
  // WebKitGTK paints a native select field in light colours under the theme's text; the page draws its own.
  it("draws every select itself, on the theme's field colour with a chevron", async () => {
    const page = await openSettings();
    await page.locator(".page-sidebar-name", { hasText: "Clipboard" }).click();
    await page.waitForSelector(".clipboard-config select");
    await showTab(page, "Hotkey");
    await page.getByRole("button", { name: "Edit" }).first().click();
    const looks = await page.locator("select:visible").evaluateAll((els) =>
      els.map((el) => {
        const s = getComputedStyle(el);
        return { appearance: s.appearance, chevron: s.backgroundImage.includes("gradient"), bg: s.backgroundColor };
      }),
    );
    // The main key, five overlay shortcuts and the page hotkey editor's key.
    expect(looks).toHaveLength(7);
    const field = await page.evaluate(() => {
      const probe = document.createElement("div");
      probe.style.background = "var(--bg-primary)";
      document.body.append(probe);
      const colour = getComputedStyle(probe).backgroundColor;
      probe.remove();
      return colour;
    });
    for (const look of looks) expect(look).toEqual({ appearance: "none", chevron: true, bg: field });
    await showTab(page, "Pages");
    const history = await page.locator(".clipboard-config select").evaluate((el) => getComputedStyle(el).appearance);
    expect(history).toBe("none");
    await page.close();
  });
});
