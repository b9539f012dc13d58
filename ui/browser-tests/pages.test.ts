import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startHarness, type Harness } from "./harness";

let harness: Harness;
beforeAll(async () => {
  harness = await startHarness();
});
afterAll(async () => harness?.close());

const themeVariables = [
  "--bg-primary",
  "--bg-secondary",
  "--bg-card",
  "--text-primary",
  "--text-secondary",
  "--accent",
  "--accent-hover",
  "--border",
];

describe.each(["/index.html", "/settings.html", "/onboarding.html"])("%s", (path) => {
  it("loads with the Inter font and the theme variables", async () => {
    const page = await harness.open(path);
    await page.waitForLoadState("load");

    const state = await page.evaluate(async (names) => {
      const faces = await document.fonts.load('16px "Inter Variable"', "Kestrova");
      await document.fonts.ready;
      const root = getComputedStyle(document.documentElement);
      return {
        faces: faces.map((f) => `${f.family} ${f.status}`),
        interFaces: [...document.fonts].filter((f) => f.family.replace(/"/g, "") === "Inter Variable").length,
        fontFamily: getComputedStyle(document.body).fontFamily,
        colors: names.map((n) => root.getPropertyValue(n).trim()),
        glass: root.getPropertyValue("--glass").trim(),
        root: document.getElementById("root") !== null,
        core: JSON.parse((await window.webkit!.messageHandlers!.kestrova!.postMessage('{"cmd":"get_config"}')) as string)
          .hotkey,
      };
    }, themeVariables);

    expect(state.faces).toEqual(["Inter Variable loaded"]);
    expect(state.interFaces).toBe(7);
    expect(state.fontFamily.startsWith('"Inter Variable"')).toBe(true);
    for (const color of state.colors) expect(color).toMatch(/^#[0-9a-f]{6}$/i);
    expect(["255 255 255", "0 0 0"]).toContain(state.glass);
    expect(state.root).toBe(true);
    expect(state.core).toBe("Ctrl+Space");
    expect(harness.pageErrors).toEqual([]);
    await page.close();
  });
});

// The overlay opens on every hotkey press: it must not carry the settings window's library or live presets.
// The bundler's small module runtime is shared by every page that holds CommonJS dependencies, and the Markdown
// rules the overlay draws with are a module of their own, shared with the settings window's import preview
// (which loads them with its first opening).
it("the overlay loads only its own script, its Markdown rules and the shared module", async () => {
  const page = await harness.open("/index.html");
  await page.waitForLoadState("load");
  const chunks = harness.scriptsOf(page).map((p) => p.replace(/^\/assets\/|-[\w-]{8}\.js$/g, ""));
  expect(chunks.filter((c) => c !== "rolldown-runtime").sort()).toEqual(["main", "markdownLinks", "themes"]);
  await page.close();
});

// The settings window's page is made at its opening (a second start, the overlay's O key, a link): it fetches
// only its own script and the shared module, not the library's pages nor the import preview's Markdown reader.
it("the settings window loads only its own script and the shared module", async () => {
  const page = await harness.open("/settings.html");
  await page.waitForLoadState("load");
  await page.locator(".settings-container").waitFor();
  const chunks = harness.scriptsOf(page).map((p) => p.replace(/^\/assets\/|-[\w-]{8}\.js$/g, ""));
  expect(chunks.filter((c) => c !== "rolldown-runtime").sort()).toEqual(["settings", "themes"]);
  await page.close();
});
