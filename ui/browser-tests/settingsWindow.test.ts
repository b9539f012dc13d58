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
const card = (page: Page, name: string) =>
  page.locator(".library-card", { has: page.locator(".library-card-name", { hasText: name }) });

describe("the Library tab in the settings window", () => {
  it("filters by tag, previews, and adds a page with a toast, its added mark and one write", async () => {
    const page = await openSettings();
    await showTab(page, "Library");
    expect(await page.locator(".settings-content").getAttribute("class")).toContain("settings-content-no-scroll");
    // List and preview side by side; only the list scrolls, inside the tab.
    const list = (await page.locator(".library-list").boundingBox())!;
    const preview = (await page.locator(".library-preview").boundingBox())!;
    expect(preview.x).toBeGreaterThanOrEqual(list.x + list.width - 1);
    expect(preview.width).toBeGreaterThanOrEqual(320);
    const scrolls = await page.locator(".library-list").evaluate((el) => el.scrollHeight > el.clientHeight);
    expect(scrolls).toBe(true);

    await page.locator(".library-tag-chip", { hasText: "Devops" }).click();
    expect(await page.locator(".library-card").count()).toBe(8);
    await card(page, "Docker").click();
    expect(await page.locator(".library-preview-title").textContent()).toBe("Docker");

    // Tag and preview outlive a visit to another tab.
    await showTab(page, "Themes");
    await showTab(page, "Library");
    expect(await page.locator(".library-tag-chip.active").textContent()).toBe("Devops");
    expect(await page.locator(".library-preview-title").textContent()).toBe("Docker");

    await card(page, "Kubernetes").getByRole("button", { name: "Add" }).click();
    const toast = page.locator(".toast.toast-success");
    expect(await toast.locator(".toast-message").textContent()).toBe("Added Kubernetes");
    expect(await toast.locator(".toast-detail").textContent()).toBe("12 snippets added to your pages");
    expect(await card(page, "Kubernetes").getAttribute("class")).toContain("added");
    expect(await card(page, "Kubernetes").locator(".library-card-add").textContent()).toBe("Add Again");
    // The add button leaves the preview alone.
    expect(await page.locator(".library-preview-title").textContent()).toBe("Docker");

    await page.waitForFunction(() => window.__kestrovaFakeCore!.callsOf("save_config_cmd").length === 1);
    const saved = await page.evaluate(() => window.__kestrovaFakeCore!.config);
    expect(saved.pages.map((p) => p.name)).toEqual(["Work", "Empty", "Clipboard", "Kubernetes"]);
    expect(saved.added_library_pages).toEqual(["kubernetes"]);

    // The Pages tab opens on the added page.
    await showTab(page, "Pages");
    expect(await page.locator(".page-sidebar-item-selected .page-sidebar-name").textContent()).toBe("Kubernetes");
    expect(harness.pageErrors).toEqual([]);
    await page.close();
  });
});

describe("the shared content area", () => {
  it("opens each tab at its own scroll position, the top at first", async () => {
    const page = await openSettings();
    await page.setViewportSize({ width: 1280, height: 600 });
    const content = page.locator(".settings-content");
    const scrollTop = () => content.evaluate((el) => el.scrollTop);
    await showTab(page, "Hotkey");
    await content.evaluate((el) => el.scrollTo(0, 400));
    await page.waitForFunction(() => document.querySelector(".settings-content")!.scrollTop === 400);
    await showTab(page, "Themes");
    expect(await scrollTop()).toBe(0);
    await showTab(page, "Pages");
    await showTab(page, "Hotkey");
    expect(await scrollTop()).toBe(400);
    await page.close();
  });
});

describe("form controls of the settings window", () => {
  // WebKitGTK paints a native select field in light colours under the theme's text; the page draws its own.
  it("draws every select and the grid-size slider itself, selects on the theme's field colour with a chevron", async () => {
    const page = await openSettings();
    const slider = await page.locator(".page-grid-slider").evaluate((el) => getComputedStyle(el).appearance);
    expect(slider).toBe("none");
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

  // WebKitGTK paints an unticked box white on every theme; the page draws its own in the theme's colours.
  it("draws every tick box itself: unticked on the theme's field, ticked in the accent", async () => {
    const page = await openSettings();
    await showTab(page, "Hotkey");
    await page.getByRole("button", { name: "Edit" }).first().click();
    const colour = (value: string) =>
      page.evaluate((css) => {
        const probe = document.createElement("div");
        probe.style.background = css;
        document.body.append(probe);
        const computed = getComputedStyle(probe).backgroundColor;
        probe.remove();
        return computed;
      }, value);
    const [field, accent] = [await colour("var(--bg-primary)"), await colour("var(--accent)")];
    const looks = await page.locator("input[type=checkbox]:visible").evaluateAll((els) =>
      els.map((el) => {
        const s = getComputedStyle(el);
        return { appearance: s.appearance, ticked: (el as HTMLInputElement).checked, bg: s.backgroundColor };
      }),
    );
    // The main hotkey's four modifiers and the page hotkey editor's.
    expect(looks.length).toBeGreaterThanOrEqual(8);
    expect(looks.some((l) => l.ticked) && looks.some((l) => !l.ticked)).toBe(true);
    for (const look of looks) expect(look).toEqual({ ...look, appearance: "none", bg: look.ticked ? accent : field });
    await page.close();
  });
});
