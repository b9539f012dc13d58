// Texts from outside and texts cut by the window never carry half a surrogate pair into a save: the fake
// core, like the real one, refuses a message that holds one, and one refused save must not be followed by
// more.
import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppConfig, Page } from "../shared/model";
import { encodeShareData, buildPageBundle } from "../shared/pageBundle";
import { installFakeCore, type FakeCore } from "../testing/fakeCore";
import { configWith } from "../testing/overlayFixtures";
import { SettingsApp } from "./SettingsApp";
import { loadImportReports, resetExchange } from "./exchange";

vi.setConfig({ testTimeout: 20_000 });

async function settle() {
  for (let i = 0; i < 8; i++) await act(async () => await Promise.resolve());
}

async function advance(ms: number) {
  await act(async () => {
    vi.advanceTimersByTime(ms);
  });
  await settle();
}

let core: FakeCore;
const failures: unknown[][] = [];

async function open(config: AppConfig) {
  core = installFakeCore(window, config);
  render(<SettingsApp />);
  await settle();
}

// The import preview opens as the link comes, its reader loaded.
beforeAll(() => loadImportReports());

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
  failures.length = 0;
  vi.spyOn(console, "error").mockImplementation((...args) => void failures.push(args));
  resetExchange();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("the fake core", () => {
  it("refuses a message with a lone surrogate, as the core's reader does, and takes the next one", async () => {
    core = installFakeCore(window, configWith([]));
    const post = (text: string) => window.webkit!.messageHandlers!.kestrova!.postMessage(text);
    await expect(post(JSON.stringify({ cmd: "get_config", args: { x: "\ud800" } }))).rejects.toThrow("invalid IPC message");
    await expect(post(JSON.stringify({ cmd: "get_config", args: { x: "😀" } }))).resolves.toBeTruthy();
  });
});

describe("saving after texts from outside", () => {
  it("an imported page with lone surrogates is repaired, saved, and later edits save too", async () => {
    await open(configWith([{ id: "home", name: "Home", cell_budget: 24, snippets: [] }]));
    const bad: Page = {
      id: "x",
      name: "Bad\ud800name",
      cell_budget: 24,
      snippets: [{ id: "s", name: "\udc00", content: "half \ud83d", description: "", content_type: "text", col: 0, row: 0, col_span: 1, row_span: 1 }],
    };
    await act(async () => core.emit("deep-link-open", `kestrova://import/${encodeShareData(buildPageBundle([bad]))}`));
    fireEvent.click(screen.getByRole("button", { name: "Import 1 Page" }));
    await advance(300);

    const imported = core.config.pages[1];
    expect(imported.name).toBe("Bad\ufffdname");
    expect(imported.snippets[0]).toMatchObject({ name: "\ufffd", content: "half \ufffd" });

    const name = document.querySelector(".page-field-name input") as HTMLInputElement;
    fireEvent.change(name, { target: { value: "Bad name" } });
    await advance(300);
    expect(core.config.pages[1].name).toBe("Bad name");
    expect(failures).toEqual([]);
  });

  it("theme names cut at 30 code units inside an emoji save", async () => {
    const colors = { bg_primary: "#000000", bg_secondary: "#111111", bg_card: "#222222", text_primary: "#ffffff",
      text_secondary: "#cccccc", accent: "#ff0000", accent_hover: "#ff3333", border: "#333333" };
    // 31 code units, as a name field that counts characters rather than code units lets through.
    const long = `${"b".repeat(29)}😀`;
    await open(configWith([], { theme: "custom-1", saved_themes: [{ id: "custom-1", name: long, colors }] }));
    fireEvent.click(screen.getByRole("tab", { name: "Themes" }));
    fireEvent.click(screen.getByRole("button", { name: "Duplicate" }));
    await advance(300);
    expect(core.config.saved_themes?.map((t) => t.name)).toEqual([long, "b".repeat(29)]);

    fireEvent.change(screen.getByLabelText("Theme name"), { target: { value: `${"c".repeat(29)}😀` } });
    await advance(300);
    expect(core.config.saved_themes?.map((t) => t.name)).toEqual([long, "c".repeat(29)]);
    expect(failures).toEqual([]);
  });
});
