// The overlay's look where it is drawn in a cheaper way: shadows from pictures against the box-shadows they
// replace, and the background picture against its gradients, per theme, compared pixel for pixel in the
// same browser (the styles' own drawing is the reference, rendered afresh, so no picture is kept in the
// repository). And the styles the glass rule must
// leave alone, and one-cell texts on one line.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page as BrowserPage } from "playwright-core";
import { startHarness, type Harness } from "./harness";
import { fullPageConfig } from "./fixtures/overlayPages";

let harness: Harness;
beforeAll(async () => {
  harness = await startHarness();
});
afterAll(async () => harness?.close());

/** The full page without its countdown, whose text moves on between two screenshots. */
function stillPage(theme: string) {
  const config = fullPageConfig(theme);
  for (const p of config.pages as { snippets: { content_type: string }[] }[]) {
    p.snippets = p.snippets.filter((s) => s.content_type !== "countdown");
  }
  return config;
}

async function openOverlay(theme: string): Promise<BrowserPage> {
  const page = await harness.open("/index.html", { config: stillPage(theme) });
  await page.waitForSelector(theme === "liquid-glass" ? ":root[data-glass] .page-grid" : ":root[data-cell-shadows] .page-grid");
  await page.evaluate(() => document.fonts.ready);
  // Still pictures: no transition or animation half-way.
  await page.addStyleTag({ content: "*, *::before, *::after { transition: none !important; animation: none !important; }" });
  await page.mouse.move(0, 799);
  return page;
}

interface Difference {
  /** Pixels whose largest channel difference is above the threshold, as a share of all. */
  share: number;
  largest: number;
}

/** Compares two screenshots of the same size inside the page (the browser decodes them). */
function compare(page: BrowserPage, a: Buffer, b: Buffer, threshold: number): Promise<Difference> {
  return page.evaluate(
    async ([a64, b64, threshold]) => {
      const pixels = async (b64: string) => {
        const blob = await (await fetch(`data:image/png;base64,${b64}`)).blob();
        const bitmap = await createImageBitmap(blob);
        const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
        const ctx = canvas.getContext("2d")!;
        ctx.drawImage(bitmap, 0, 0);
        return ctx.getImageData(0, 0, bitmap.width, bitmap.height).data;
      };
      const [pa, pb] = await Promise.all([pixels(a64 as string), pixels(b64 as string)]);
      // Compared after a 3 × 3 mean: a cell edge at a fraction of a pixel is anti-aliased a little
      // differently by the two drawings (one row lighter, the next darker), which means nothing.
      const w = (await createImageBitmap(await (await fetch(`data:image/png;base64,${a64}`)).blob())).width;
      const h = pa.length / 4 / w;
      const mean = (p: Uint8ClampedArray, x: number, y: number, k: number) => {
        let sum = 0;
        for (let dy = -1; dy <= 1; dy++) for (let dx = -1; dx <= 1; dx++) sum += p[((y + dy) * w + (x + dx)) * 4 + k];
        return sum / 9;
      };
      let over = 0;
      let largest = 0;
      for (let y = 1; y < h - 1; y++) {
        for (let x = 1; x < w - 1; x++) {
          let d = 0;
          for (let k = 0; k < 3; k++) d = Math.max(d, Math.abs(mean(pa, x, y, k) - mean(pb, x, y, k)));
          largest = Math.max(largest, d);
          if (d > (threshold as number)) over++;
        }
      }
      return { share: over / (pa.length / 4), largest: Math.round(largest) };
    },
    [a.toString("base64"), b.toString("base64"), threshold] as const,
  );
}

/** Screenshots of the grid with the shadow pictures and with the box-shadows they stand for. */
async function bothDrawings(page: BrowserPage): Promise<[Buffer, Buffer]> {
  const grid = page.locator(".page-grid").first();
  const pictures = await grid.screenshot();
  await page.evaluate(() => document.documentElement.removeAttribute("data-cell-shadows"));
  const boxShadows = await grid.screenshot();
  await page.evaluate(() => document.documentElement.setAttribute("data-cell-shadows", ""));
  return [pictures, boxShadows];
}

describe("cell shadows drawn from pictures", () => {
  it.each([
    ["dark", "slate"],
    ["light", "sand"],
  ])("look as the box-shadows did in a %s theme (%s), at rest and with a hint letter typed", async (_kind, theme) => {
    const page = await openOverlay(theme);
    for (const state of ["at rest", "hint typed"]) {
      if (state === "hint typed") {
        await page.keyboard.press("KeyA");
        await page.waitForSelector(".snippet-cell.hint-matching");
      }
      const [pictures, boxShadows] = await bothDrawings(page);
      // Blur and anti-aliasing differ by a few levels at most (a cell edge at half a pixel may shift the
      // picture's row there by one); one missing, doubled or displaced shadow differs by 20 levels or more.
      const d = await compare(page, pictures, boxShadows, 6);
      if (process.env.KESTROVA_LOOK_DUMP) {
        const { writeFileSync } = await import("node:fs");
        writeFileSync(`/tmp/look-${theme}-${state}-pictures.png`, pictures);
        writeFileSync(`/tmp/look-${theme}-${state}-box.png`, boxShadows);
        console.log(theme, state, JSON.stringify(d));
      }
      expect({ state, share: d.share < 0.005, largest: d.largest <= 12 }).toEqual({ state, share: true, largest: true });
    }
    await page.close();
  });
});

describe("the background drawn from a picture", () => {
  it.each([
    ["dark", "slate"],
    ["light", "sand"],
    ["glass", "liquid-glass"],
  ])("looks as its gradients did in a %s theme (%s)", async (_kind, theme) => {
    const page = await openOverlay(theme);
    await page.waitForSelector(":root[data-page-backdrop]");
    const picture = await page.screenshot();
    await page.evaluate(() => document.documentElement.removeAttribute("data-page-backdrop"));
    const gradients = await page.screenshot();
    await page.evaluate(() => document.documentElement.setAttribute("data-page-backdrop", ""));
    // The glows fade over hundreds of pixels: the two drawings differ by a level or two where they round
    // apart; a glow missing, misplaced or of the wrong size differs by more over whole regions.
    const d = await compare(page, picture, gradients, 2);
    if (process.env.KESTROVA_LOOK_DUMP) console.log(theme, "backdrop", JSON.stringify(d));
    expect({ share: d.share < 0.001, largest: d.largest <= 4 }).toEqual({ share: true, largest: true });
    await page.close();
  });
});

describe("the dimming of a typed hint", () => {
  it.each([
    ["dark", "slate"],
    ["light", "sand"],
    ["glass", "liquid-glass"],
  ])("looks as the cells' own opacity did in a %s theme (%s)", async (_kind, theme) => {
    const page = await openOverlay(theme);
    await page.keyboard.press("KeyA");
    await page.waitForSelector(".hint-veil-on");
    const veil = await page.screenshot();
    // The drawing it replaces: each dimmed cell and its shadow at 30 %, no veil.
    const before = await page.addStyleTag({
      content:
        ".hint-veil { display: none !important; } .snippet-cell.hint-dimmed, .snippet-cell.hint-dimmed + .cell-shadow { opacity: 0.3; }",
    });
    const opacity = await page.screenshot();
    await before.evaluate((el) => (el as HTMLElement).remove());
    // Where a matching cell's glow reaches over a dimmed neighbour the two stack in the other order, a level
    // or two apart; a veil missing, misplaced or of another background differs by far more over whole cells.
    const d = await compare(page, veil, opacity, 4);
    if (process.env.KESTROVA_LOOK_DUMP) console.log(theme, "hint veil", JSON.stringify(d));
    expect({ share: d.share < 0.002, largest: d.largest <= 8 }).toEqual({ share: true, largest: true });
    await page.close();
  });
});

describe("the glass look of cells", () => {
  it("keeps its box-shadows: its translucent cells show the shadows of their neighbours", async () => {
    const page = await openOverlay("liquid-glass");
    expect(await page.evaluate(() => document.documentElement.hasAttribute("data-cell-shadows"))).toBe(false);
    expect(await page.locator(".snippet-cell").first().evaluate((el) => getComputedStyle(el).boxShadow)).toMatch(/32px/);
    await page.close();
  });

  it("leaves the command cells' accent bar, the hint-matching ring and the placeholder-active border", async () => {
    const page = await openOverlay("liquid-glass");
    const accent = await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue("--accent").trim());
    const command = await page.locator(".command-cell").first().evaluate((el) => {
      const s = getComputedStyle(el);
      return { width: s.borderLeftWidth, color: s.borderLeftColor };
    });
    expect(command.width).toBe("3px");
    const toRgb = (hex: string) => `rgb(${[1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)).join(", ")})`;
    expect(command.color).toBe(toRgb(accent));

    await page.keyboard.press("KeyA");
    const matching = await page.locator(".snippet-cell.hint-matching").first().evaluate((el) => getComputedStyle(el).boxShadow);
    // The ring of the accent at 30 %, not the glass cell's shadows.
    expect(matching).toMatch(/0px 0px 0px 1px/);
    expect(matching).not.toMatch(/inset/);

    await page.keyboard.press("Escape");
    await page.locator('[data-snippet-id="ph"]').click();
    await page.waitForSelector(".placeholder-modal");
    const active = await page.locator(".snippet-cell.placeholder-active").evaluate((el) => getComputedStyle(el).borderTopColor);
    expect(active).toBe(toRgb(accent));
    await page.close();
  });
});

describe("one-cell text snippets", () => {
  it("draw one line, whatever the text holds", async () => {
    const page = await openOverlay("slate");
    const heights = await page.evaluate(() =>
      [...document.querySelectorAll<HTMLElement>(".snippet-cell.size-small .snippet-content")].map((el) => ({
        id: el.closest<HTMLElement>(".snippet-cell")!.dataset.snippetId,
        lines: el.getBoundingClientRect().height / parseFloat(getComputedStyle(el).lineHeight),
      })),
    );
    // Among them the lists of three lines and the texts longer than their cell.
    expect(heights.length).toBeGreaterThan(20);
    for (const h of heights) expect({ id: h.id, lines: Math.round(h.lines) }).toEqual({ id: h.id, lines: 1 });
    await page.close();
  });
});
