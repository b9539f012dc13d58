// The deletion dialogs in a narrow window: a name without blanks wraps inside the dialog instead of running
// out of it and off the window.
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { settingsConfig, snippet } from "./fixtures/settingsPages";
import { startHarness, type Harness } from "./harness";

let harness: Harness;
beforeAll(async () => {
  harness = await startHarness();
});
afterAll(async () => harness?.close());

const longName = "x".repeat(240);

async function openSettings(): Promise<Page> {
  const page = await harness.open("/settings.html", {
    config: settingsConfig([{ id: "p1", name: longName, cell_budget: 24, snippets: [{ ...snippet("s1", 0, 0), name: longName }] }]),
  });
  await page.setViewportSize({ width: 800, height: 600 });
  await page.waitForSelector(".ge-grid");
  return page;
}

// The dialog inside the window, and nothing inside the dialog wider than it.
async function fits(page: Page) {
  return page.$eval(".delete-confirm-modal", (dialog) => {
    const box = dialog.getBoundingClientRect();
    const widest = Math.max(...[...dialog.querySelectorAll("*")].map((e) => e.getBoundingClientRect().right));
    return { inWindow: box.left >= 0 && box.right <= window.innerWidth, contained: widest <= box.right + 0.5, scrolls: dialog.scrollWidth > dialog.clientWidth };
  });
}

describe("deletion dialogs", () => {
  it("wrap a long page name inside the one-page dialog", async () => {
    const page = await openSettings();
    await page.click(".page-sidebar-name", { button: "right" });
    await page.click(".page-overflow-menu .menu-danger");
    expect(await fits(page)).toEqual({ inWindow: true, contained: true, scrolls: false });
    await page.close();
  });

  it("wrap a long snippet name inside the snippet dialog", async () => {
    const page = await openSettings();
    await page.click('.ge-snippet[data-snippet-id="s1"]');
    await page.click(".ge-form-buttons .ge-btn-danger");
    expect(await fits(page)).toEqual({ inWindow: true, contained: true, scrolls: false });
    await page.close();
  });
});
