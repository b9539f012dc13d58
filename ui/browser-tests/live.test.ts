// Live values in Chromium with the fake core: the overlay's live cells in a dark and a light theme, and the
// live editor from picking a source to the checked value and the answer tree.
import { mkdir } from "node:fs/promises";
import { join, resolve } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { gridConfig } from "./fixtures/overlayPages";
import { smallConfig } from "./fixtures/settingsPages";
import { startHarness, testScript, type Harness } from "./harness";

const shotsDir = resolve(import.meta.dirname, "../test-results/live");
let harness: Harness;

beforeAll(async () => {
  harness = await startHarness();
  await mkdir(shotsDir, { recursive: true });
});
afterAll(async () => harness?.close());

const spec = (fields: Record<string, unknown>) => JSON.stringify({ url: "https://api.example.com/x", json_path: "a", ...fields });
const longName = "Monthly recurring revenue across every region";

function liveConfig(theme: string) {
  const live = [
    { id: "mrr", name: longName, content: spec({ format: "cents_currency", currency: "usd" }), col: 0, row: 0, col_span: 2, row_span: 2 },
    { id: "rate", name: "USD → EUR", content: spec({ format: "currency", currency: "eur" }), col: 2, row: 0 },
    { id: "stars", name: "react stars", content: spec({ format: "number" }), col: 3, row: 0 },
    { id: "long", name: "Build", content: spec({ format: "text" }), col: 2, row: 1 },
    { id: "down", name: "Status", content: spec({ format: "text" }), col: 3, row: 1 },
    { id: "wait", name: "Waiting", content: spec({}), col: 0, row: 2 },
    { id: "bad", name: "Broken", content: "{not json", col: 1, row: 2 },
  ];
  const config = gridConfig(16, live.map((s) => ({ ...s, content_type: "live" })));
  return { ...config, theme };
}

async function showLiveValues(page: Page) {
  await page.evaluate(() => {
    const now = Date.now();
    window.__kestrovaFakeCore!.emit("live-updated", {
      mrr: { value: 123456789, fetched_at: now - 5000, error: null, loading: false },
      rate: { value: 0.9234, fetched_at: now - 3_600_000, error: null, loading: true },
      stars: { value: 231042, fetched_at: now - 7_200_000, error: "api.github.com did not answer in time — check your connection", loading: false },
      long: { value: "a value far too long to fit on the one line of this cell", fetched_at: now, error: null, loading: false },
      down: { value: null, fetched_at: null, error: "Down · no answer from status.example.com — the request timed out after 10 seconds", loading: false },
    });
  });
}

describe("overlay live cells", () => {
  it.each([
    ["dark", "slate"],
    ["light", "light"],
  ])("draw value, age and failures in a %s theme (%s)", async (kind, theme) => {
    const page = await harness.open("/index.html", { config: liveConfig(theme) });
    await page.waitForSelector(".live-cell");
    await page.evaluate(() => document.fonts.ready);
    await showLiveValues(page);
    await page.waitForFunction(() => document.querySelector('[data-snippet-id="mrr"] .snippet-live-value')?.textContent !== "—");

    const cells = await page.evaluate(() =>
      Object.fromEntries(
        [...document.querySelectorAll<HTMLElement>(".live-cell")].map((cell) => {
          const value = cell.querySelector<HTMLElement>(".snippet-live-value")!;
          const status = cell.querySelector<HTMLElement>(".snippet-live-status")!;
          const dot = cell.querySelector<HTMLElement>(".live-dot")!;
          const lineHeight = parseFloat(getComputedStyle(status).lineHeight) || parseFloat(getComputedStyle(status).fontSize) * 1.4;
          return [
            cell.dataset.snippetId,
            {
              value: value.textContent,
              valueOpacity: getComputedStyle(value).opacity,
              valueCut: value.scrollWidth > value.clientWidth && value.getBoundingClientRect().height < 60,
              status: status.textContent,
              statusColor: getComputedStyle(status).color,
              statusLines: Math.round(status.getBoundingClientRect().height / lineHeight),
              dot: `${dot.getBoundingClientRect().width}x${dot.getBoundingClientRect().height} ${getComputedStyle(dot).backgroundColor}`,
              title: cell.title,
            },
          ];
        }),
      ),
    );

    expect(cells.mrr).toMatchObject({ value: "$1,234,568", valueOpacity: "1", status: "updated just now", title: "Click to copy the value" });
    expect(cells.rate).toMatchObject({ value: "€0.9234", status: "Updating…" });
    expect(cells.stars).toMatchObject({ value: "231,042", valueOpacity: "0.6", statusColor: "rgb(239, 68, 68)" });
    expect(cells.stars.status).toBe("api.github.com did not answer in time — check your connection · value from 2h ago");
    expect(cells.long.valueCut).toBe(true);
    expect(cells.down).toMatchObject({ value: "—", valueOpacity: "0.35", statusColor: "rgb(239, 68, 68)" });
    expect(cells.down.statusLines).toBeLessThanOrEqual(2);
    expect(cells.stars.statusLines).toBeLessThanOrEqual(2);
    expect(cells.wait).toMatchObject({ value: "—", status: "Waiting for first update…" });
    expect(cells.bad).toMatchObject({ value: "—", status: "Settings incomplete — edit it in Settings", statusColor: "rgb(239, 68, 68)" });
    for (const cell of Object.values(cells) as { dot: string }[]) expect(cell.dot).toBe("7x7 rgb(34, 197, 94)");

    await page.screenshot({ path: join(shotsDir, `cells-${kind}-${theme}.png`) });
    expect(harness.pageErrors).toEqual([]);
    await page.close();
  });
});

async function openEditor(): Promise<Page> {
  // A blank page of the app's origin; the fixture draws the editor into it.
  await harness.context.route("**/live-editor", (route) =>
    route.fulfill({ contentType: "text/html", body: '<!doctype html><html lang="en"><body></body></html>' }),
  );
  const page = await harness.open("/live-editor");
  // The test bundle is built with the development JSX runtime, which React's development build provides.
  await page.addScriptTag({ content: "window.process = { env: { NODE_ENV: 'development' } };" });
  await page.addScriptTag({ content: await testScript("browser-tests/fixtures/liveEditorPage.tsx") });
  await page.getByText("Where does the value come from?").waitFor();
  await page.evaluate(() => document.fonts.ready);
  return page;
}

describe("the live editor", () => {
  it("picks a preset, takes a key, checks it on its own and shows what the cell will show", async () => {
    const page = await openEditor();
    await page.evaluate(() => {
      window.__kestrovaFakeCore!.respond("test_live_spec", () => ({
        raw: { available: [{ amount: 123456, currency: "usd" }] },
        value: 123456,
        error: null,
      }));
    });
    await page.screenshot({ path: join(shotsDir, "editor-picker.png"), fullPage: true });
    await page.getByPlaceholder("Search services…").fill("balance");
    await page.getByRole("button", { name: /^Stripe/ }).click();
    expect(await page.evaluate(() => window.kestrovaLiveForm!.name)).toBe("Stripe available balance");
    await expect.poll(() => page.getByText("Paste the API key and it will be checked.").isVisible()).toBe(true);

    await page.getByLabel("API key").pressSequentially("sk_test_4242");
    await page.getByText("Works — the cell will show").waitFor();
    expect(await page.locator(".ge-live-ok").textContent()).toBe("Works — the cell will show $1,235");
    const calls = await page.evaluate(() => window.__kestrovaFakeCore!.callsOf("test_live_spec"));
    // Typing a key sends one check after the last keystroke, not one per keystroke.
    expect(calls).toHaveLength(1);
    expect(calls[0].key).toBe("sk_test_4242");

    const form = await page.evaluate(() => window.kestrovaLiveForm!);
    expect(form.content).not.toContain("sk_test");
    expect(JSON.parse(form.content).key_id).toMatch(/^live-\d+$/);
    expect(await page.evaluate(() => localStorage.length + sessionStorage.length)).toBe(0);
    await page.screenshot({ path: join(shotsDir, "editor-stripe.png"), fullPage: true });

    expect(harness.pageErrors).toEqual([]);
    await page.close();
  });

  it("tests any address and takes the field clicked in the answer tree", async () => {
    const page = await openEditor();
    await page.evaluate(() => {
      window.__kestrovaFakeCore!.respond("test_live_spec", () => ({
        raw: { data: { items: [{ price: 19.5, name: "Pro" }, { price: 5, name: "Lite" }] }, ok: true },
        value: null,
        error: null,
      }));
    });
    await page.getByRole("button", { name: /^Any URL/ }).click();
    await page.getByLabel("Address", { exact: true }).fill("https://api.example.com/stats");
    await page.getByLabel("Show as", { exact: true }).selectOption("currency");
    await page.getByRole("button", { name: "Test" }).click();
    await page.getByText("Got an answer — click the value you want to show.").waitFor();
    await page.locator(".ge-live-json-leaf", { hasText: "19.5" }).click();
    expect(await page.locator(".ge-live-ok").textContent()).toBe("Works — the cell will show $19.50");
    expect(await page.getByLabel("Field to show", { exact: true }).inputValue()).toBe("data.items[0].price");
    const box = await page.locator(".ge-live-json").evaluate((el) => ({ h: el.getBoundingClientRect().height, font: getComputedStyle(el).fontFamily }));
    expect(box.h).toBeLessThanOrEqual(220);
    expect(box.font).toMatch(/mono/i);
    expect(await page.evaluate(() => window.__kestrovaFakeCore!.callsOf("test_live_spec").length)).toBe(1);
    await page.screenshot({ path: join(shotsDir, "editor-any-url.png"), fullPage: true });
    expect(harness.pageErrors).toEqual([]);
    await page.close();
  });
});

describe("a live snippet made in the settings window", () => {
  it("takes a preset and a key, checks it, stores the key before the page, and saves no key in the page", async () => {
    const page = await harness.open("/settings.html", { config: smallConfig("slate") });
    await page.waitForSelector(".ge-grid");
    await page.evaluate(() => {
      window.__kestrovaFakeCore!.respond("test_live_spec", () => ({ raw: { available: [{ amount: 123456 }] }, value: 123456, error: null }));
    });
    await page.locator(".page-sidebar-name", { hasText: "Empty" }).click();
    await page.getByText("+ Add Snippet").click();
    await page.getByRole("button", { name: "Live value" }).click();
    await page.getByRole("button", { name: /^Stripe/ }).click();
    expect(await page.getByPlaceholder("Name").inputValue()).toBe("Stripe available balance");
    await page.getByLabel("API key").pressSequentially("sk_live_99");
    await page.getByText("Works — the cell will show").waitFor();
    expect(await page.locator(".ge-live-ok").textContent()).toBe("Works — the cell will show $1,235");
    await page.screenshot({ path: join(shotsDir, "settings-live-snippet.png"), fullPage: true });

    await page.getByRole("button", { name: "Place on Grid" }).click();
    const box = (await page.locator('.ge-empty[data-col="0"][data-row="0"]').boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.up();
    await page.waitForFunction(() => window.__kestrovaFakeCore!.callsOf("save_config_cmd").length >= 1);

    const { calls, config } = await page.evaluate(() => ({
      calls: window.__kestrovaFakeCore!.calls.map((c) => c.name).filter((n) => n === "set_live_key" || n === "save_config_cmd"),
      config: JSON.stringify(window.__kestrovaFakeCore!.config),
    }));
    expect(calls.slice(0, 2)).toEqual(["set_live_key", "save_config_cmd"]);
    expect(config).not.toContain("sk_live_99");
    const snippet = (JSON.parse(config).pages as { snippets: { content_type: string; content: string; name: string }[] }[])
      .flatMap((p) => p.snippets)
      .find((s) => s.content_type === "live")!;
    expect(snippet.name).toBe("Stripe available balance");
    const keyId = JSON.parse(snippet.content).key_id as string;
    expect(await page.evaluate((id) => window.__kestrovaFakeCore!.liveKeys.get(id), keyId)).toBe("sk_live_99");
    expect(harness.pageErrors).toEqual([]);
    await page.close();
  });
});
