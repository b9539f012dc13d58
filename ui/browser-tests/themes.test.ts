import { mkdir } from "node:fs/promises";
import { join, resolve } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { builtInThemes } from "../src/shared/themes";
import { startHarness, testScript, type Harness } from "./harness";

const shotsDir = resolve(import.meta.dirname, "../test-results/themes");
let harness: Harness;
let page: Page;

beforeAll(async () => {
  harness = await startHarness();
  await mkdir(shotsDir, { recursive: true });
  page = await harness.open("/index.html");
  await page.addScriptTag({ content: await testScript("browser-tests/fixtures/themeProbe.ts") });
  await page.evaluate(() => window.kestrovaThemeProbe!.showSample());
});
afterAll(async () => harness?.close());

async function apply(id: string) {
  return page.evaluate(async (themeId) => {
    window.kestrovaThemeProbe!.applyTheme(themeId);
    await document.fonts.ready;
    const root = document.documentElement;
    const css = getComputedStyle(root);
    const code = document.querySelector(".probe pre")!;
    return {
      theme: root.getAttribute("data-theme"),
      glass: root.hasAttribute("data-glass"),
      ink: css.getPropertyValue("--glass").trim(),
      bgPrimary: css.getPropertyValue("--bg-primary").trim(),
      codeBackground: getComputedStyle(code).backgroundColor,
      codeStyles: document.querySelectorAll("style#hljs-theme").length,
      background: getComputedStyle(document.querySelector(".probe")!).backgroundColor,
    };
  }, id);
}

const rgb = (hex: string) =>
  `rgb(${[1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)).join(", ")})`;

describe("applyTheme in the built page", () => {
  it.each([
    // github's code background is white, github-dark-dimmed's is #22272e.
    ["light", "sand", false, "0 0 0", "rgb(255, 255, 255)"],
    ["dark", "dracula", false, "255 255 255", "rgb(34, 39, 46)"],
    ["glass", "liquid-glass", true, "0 0 0", "rgb(255, 255, 255)"],
  ])("%s theme (%s)", async (kind, id, glass, ink, codeBackground) => {
    const state = await apply(id);
    expect(state).toEqual({
      theme: id,
      glass,
      ink,
      bgPrimary: builtInThemes[id].bg_primary,
      codeBackground,
      codeStyles: 1,
      background: rgb(builtInThemes[id].bg_primary),
    });
    await page.screenshot({ path: join(shotsDir, `${kind}-${id}.png`) });
  });

  it("leaves the glass look when a plain theme follows", async () => {
    await apply("liquid-glass");
    expect((await apply("ember")).glass).toBe(false);
    expect(harness.pageErrors).toEqual([]);
  });
});
