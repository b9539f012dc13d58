import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page as BrowserPage } from "playwright-core";
import { startHarness, type Harness } from "./harness";
import { fullPageConfig, gridConfig } from "./fixtures/overlayPages";

let harness: Harness;
beforeAll(async () => {
  harness = await startHarness();
});
afterAll(async () => harness?.close());

async function openOverlay(config: unknown): Promise<BrowserPage> {
  const page = await harness.open("/index.html", { config });
  await page.waitForSelector(".page-grid");
  await page.evaluate(() => document.fonts.ready);
  return page;
}

function cellBoxes(page: BrowserPage) {
  return page.evaluate(() =>
    [...document.querySelectorAll<HTMLElement>(".snippet-cell")].map((el) => {
      const r = el.getBoundingClientRect();
      return { id: el.dataset.snippetId, classes: el.className, x: r.x, y: r.y, w: r.width, h: r.height };
    }),
  );
}

describe("grid placement", () => {
  it("lays a 3 × 1 page out in three equal columns, with a medium cell over two of them", async () => {
    const page = await openOverlay(
      gridConfig(3, [
        { id: "a", col: 0, row: 0 },
        { id: "b", col: 1, row: 0, col_span: 2 },
      ]),
    );
    const [a, b] = await cellBoxes(page);
    expect(a.classes).toContain("size-small");
    expect(b.classes).toContain("size-medium");
    expect(b.w).toBeGreaterThan(a.w * 2);
    expect(Math.abs(a.y - b.y)).toBeLessThan(1);
    expect(Math.abs(a.h - b.h)).toBeLessThan(1);
    expect(b.x).toBeGreaterThan(a.x + a.w);
    expect(await page.locator(".grid-empty-cell").count()).toBe(0);
    await page.close();
  });

  it("places spans on an 8 × 8 page, with empty cells in the gaps and unplaced snippets left out", async () => {
    const page = await openOverlay(
      gridConfig(64, [
        { id: "big", col: 0, row: 0, col_span: 2, row_span: 2 },
        { id: "tall", col: 7, row: 4, row_span: 4 },
        { id: "one", col: 3, row: 3 },
        { id: "loose", col: null, row: null },
      ]),
    );
    const boxes = Object.fromEntries((await cellBoxes(page)).map((b) => [b.id, b]));
    expect(Object.keys(boxes).sort()).toEqual(["big", "one", "tall"]);
    expect(boxes.big.classes).toContain("size-large");
    expect(boxes.tall.classes).toContain("size-large");
    expect(boxes.one.classes).toContain("size-small");
    expect(await page.locator(".snippet-name.large").count()).toBe(2);
    expect(boxes.tall.h).toBeGreaterThan(boxes.one.h * 3.5);
    expect(Math.abs(boxes.big.w - boxes.big.h)).toBeLessThan(boxes.big.w * 0.6);
    expect(await page.locator(".grid-empty-cell").count()).toBe(64 - 4 - 4 - 1);
    await page.close();
  });
});

describe("pages shown again", () => {
  it("show only the shown grid, in the same place, and take clicks on it alone", async () => {
    const page = await openOverlay(fullPageConfig("slate", 3));
    const seen = () =>
      page.evaluate(() => {
        const shown = document.querySelector<HTMLElement>(".page-grid:not(.page-grid-kept)")!;
        const cells = [...document.querySelectorAll<HTMLElement>(".snippet-cell")];
        // A kept grid is an invisible layer (opacity 0).
        const visible = cells.filter((c) => c.checkVisibility({ opacityProperty: true })).map((c) => c.dataset.snippetId);
        const onTop = cells
          .filter((c) => shown.contains(c))
          .every((c) => {
            const r = c.getBoundingClientRect();
            return document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2)?.closest(".snippet-cell") === c;
          });
        const r = shown.getBoundingClientRect();
        return { page: shown.dataset.pageId, visible, onTop, box: [r.x, r.y, r.width, r.height] };
      });
    const before = await seen();
    await page.keyboard.press("2");
    await page.keyboard.press("3");
    await page.keyboard.press("1");
    const again = await seen();
    expect(await page.locator(".page-grid").count()).toBe(3);
    expect(again).toEqual(before);
    expect(again.visible.length).toBeGreaterThan(40);
    expect(again.visible.some((id) => /^p\d-/.test(id ?? ""))).toBe(false);
    expect(again.onTop).toBe(true);
    await page.keyboard.press("2");
    const second = await seen();
    expect(second.page).toBe("page-2");
    expect(second.visible.every((id) => id?.startsWith("p1-"))).toBe(true);
    expect(second.onTop).toBe(true);
    await page.close();
  });
});

describe("a typed hint", () => {
  it("leaves the dimmed cells out of the pointer's reach and the matching ones in it", async () => {
    const page = await openOverlay(fullPageConfig("slate"));
    await page.evaluate(() => {
      const w = window as Window & { __copied?: string[] };
      w.__copied = [];
      Object.defineProperty(navigator, "clipboard", {
        value: { writeText: async (text: string) => void w.__copied!.push(text) },
      });
    });
    await page.keyboard.press("KeyA");
    await page.waitForSelector(".hint-veil-on");
    const reach = await page.evaluate(() => {
      const reached = (c: Element) => {
        const r = c.getBoundingClientRect();
        return document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2)?.closest(".snippet-cell") === c;
      };
      const of = (selector: string) => [...document.querySelectorAll(selector)].map(reached);
      return { matching: of(".snippet-cell.hint-matching"), dimmed: of(".snippet-cell.hint-dimmed") };
    });
    expect(reach.matching.length).toBeGreaterThan(10);
    expect(reach.dimmed.length).toBeGreaterThan(10);
    expect(reach.matching.every(Boolean)).toBe(true);
    expect(reach.dimmed.some(Boolean)).toBe(false);

    // A click where a dimmed text cell lies uses nothing; one on a matching text cell uses it.
    const copied = () => page.evaluate(() => (window as Window & { __copied?: string[] }).__copied!);
    await page.locator('.snippet-cell.hint-dimmed[data-snippet-id^="fill-"]').first().click({ force: true });
    await page.locator('.snippet-cell.hint-matching[data-snippet-id^="fill-"]').first().click();
    await page.waitForSelector(".snippet-cell.copied");
    const used = await page.locator(".snippet-cell.copied").getAttribute("data-snippet-id");
    expect(used).toMatch(/^fill-/);
    expect(await copied()).toHaveLength(1);
    await page.close();
  });
});

describe("code highlighting follows the theme", () => {
  it.each([
    ["slate", "dark"],
    ["light", "light"],
  ])("%s", async (theme, kind) => {
    const page = await openOverlay(fullPageConfig(theme));
    const keywordColor = await page.evaluate(() => {
      const keyword = document.querySelector(".code-cell .hljs-keyword");
      return keyword ? getComputedStyle(keyword).color : null;
    });
    // GitHub's keyword red on light themes, GitHub Dark Dimmed's lighter red on dark ones.
    expect(keywordColor).toBe(kind === "light" ? "rgb(215, 58, 73)" : "rgb(244, 112, 103)");
    const pre = await page.evaluate(() => getComputedStyle(document.querySelector(".code-cell code.hljs")!).backgroundColor);
    expect(pre).toBe("rgba(0, 0, 0, 0)");
    await page.close();
  });
});

describe("screenshot", () => {
  // The shell takes the grid's own pixels (its fake here, a plain picture of the grid's size): the frame is
  // drawn around them at the screen's density, in the proportions it has at twice the CSS size.
  it("frames the grid's picture at the screen's density and puts one PNG on the clipboard", { timeout: 120_000 }, async () => {
    const page = await openOverlay(fullPageConfig("slate"));
    await page.evaluate(() => {
      const w = window as Window & { __pngs?: Blob[] };
      w.__pngs = [];
      Object.defineProperty(navigator, "clipboard", {
        value: {
          write: async (items: ClipboardItem[]) => {
            for (const item of items) w.__pngs!.push(await item.getType("image/png"));
          },
          writeText: async () => undefined,
        },
      });
    });
    const grid = await page.evaluate(() => {
      const r = document.querySelector(".page-grid")!.getBoundingClientRect();
      return { w: r.width, h: r.height, ratio: devicePixelRatio };
    });
    await page.keyboard.press("s");
    await page.waitForSelector(".header-icon-btn.active");
    await page.waitForFunction(() => ((window as Window & { __pngs?: Blob[] }).__pngs?.length ?? 0) > 0, null, { timeout: 100_000 });
    const size = await page.evaluate(async () => {
      const blob = (window as Window & { __pngs?: Blob[] }).__pngs![0];
      const bitmap = await createImageBitmap(blob);
      return { type: blob.type, w: bitmap.width, h: bitmap.height };
    });
    expect(size.type).toBe("image/png");
    // Margins of 24 and a header of 120 pixels at twice the CSS size: half of that per CSS pixel.
    expect(Math.abs(size.w - (grid.w + 24) * grid.ratio)).toBeLessThanOrEqual(2);
    expect(Math.abs(size.h - (grid.h + 72) * grid.ratio)).toBeLessThanOrEqual(2);
    await page.close();
  });
});

// Full pages in a dark and a light theme, written to the system's temporary folder for a look by eye.
it("draws a full page without errors", async () => {
  for (const theme of ["kestrova", "light"]) {
    const page = await openOverlay(fullPageConfig(theme));
    await page.waitForTimeout(300);
    await page.screenshot({ path: `${process.env.TMPDIR ?? "/tmp"}/kestrova-overlay-${theme}.png` });
    await page.close();
  }
  expect(harness.pageErrors).toEqual([]);
});
