import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppConfig, Page, Snippet } from "../shared/model";
import { defaultConfig, installFakeCore, type FakeCore } from "../testing/fakeCore";
import { buildUsageReport, isReportDue, reportOs, useUsageReport } from "./usageReport";

const NOW = Date.parse("2025-06-15T10:00:00Z");
const day = 86_400_000;
const dateOf = (t: number) => new Date(t).toISOString().slice(0, 10);

let core: FakeCore;
let fetch: ReturnType<typeof vi.fn>;
let answers: (number | "down")[];

beforeEach(() => {
  vi.useFakeTimers({ now: NOW });
  core = installFakeCore();
  answers = [];
  fetch = vi.fn(async () => {
    const a = answers.shift() ?? 200;
    if (a === "down") throw new TypeError("Load failed");
    return new Response(null, { status: a });
  });
  vi.stubGlobal("fetch", fetch);
  window.__KESTROVA_SERVERS__ = { reportAddress: "http://127.0.0.1:9/api/ping" };
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  delete window.__KESTROVA_SERVERS__;
});

function schedule(config: AppConfig) {
  let current: AppConfig | null = config;
  const hook = renderHook(({ c }) => useUsageReport(c, () => current), { initialProps: { c: config as AppConfig | null } });
  return {
    change(next: AppConfig) {
      current = next;
      hook.rerender({ c: next });
    },
    setCurrent(next: AppConfig) {
      current = next;
    },
    unmount: hook.unmount,
  };
}

const settle = () => act(async () => {});

describe("the schedule", () => {
  it.each([
    ["never sent", null, 5_000],
    ["sent seven days ago", dateOf(NOW - 7 * day), 60_000],
    ["not a date", "someday", 60_000],
  ])("%s: the report goes out after the delay", async (_, last, delay) => {
    schedule({ ...defaultConfig(), last_ping_date: last });
    await act(async () => vi.advanceTimersByTime(delay - 1));
    expect(fetch).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(1));
    expect(fetch).toHaveBeenCalledTimes(1);
  });

  it("six days after the last report: nothing is due", () => {
    expect(isReportDue(dateOf(NOW - 6 * day), NOW)).toBe(false);
    expect(isReportDue(dateOf(NOW - 7 * day), NOW)).toBe(true);
    expect(isReportDue("", NOW)).toBe(true);
  });

  it("a change of the copy restarts the wait, and tearing down cancels it", async () => {
    const s = schedule({ ...defaultConfig(), last_ping_date: null });
    await act(async () => vi.advanceTimersByTime(4_000));
    s.change({ ...defaultConfig(), last_ping_date: null, theme: "other" });
    await act(async () => vi.advanceTimersByTime(4_000));
    expect(fetch).not.toHaveBeenCalled();
    s.unmount();
    await act(async () => vi.advanceTimersByTime(60_000));
    expect(fetch).not.toHaveBeenCalled();
  });

  it("an accepted report writes its dates into the copy of that moment, and schedules nothing more", async () => {
    const start = { ...defaultConfig(), last_ping_date: null, install_date: "" };
    const s = schedule(start);
    // An edit from the settings window arrives while the report is on its way.
    let release!: () => void;
    fetch.mockImplementationOnce(() => new Promise((r) => (release = () => r(new Response(null, { status: 204 })))));
    await act(async () => vi.advanceTimersByTime(5_000));
    const edited = { ...start, hotkey: "Alt+K" };
    s.setCurrent(edited);
    await act(async () => release());
    await settle();
    const saved = core.callsOf("save_config_cmd").map((a) => a.config as AppConfig);
    expect(saved).toHaveLength(1);
    expect(saved[0]).toMatchObject({ hotkey: "Alt+K", last_ping_date: "2025-06-15", install_date: "2025-06-15" });
    s.change(saved[0]);
    await act(async () => vi.advanceTimersByTime(120_000));
    expect(fetch).toHaveBeenCalledTimes(1);
  });

  it.each([[500], ["down" as const]])("an answer of %s stores nothing and is not tried again", async (answer) => {
    answers = [answer];
    schedule({ ...defaultConfig(), last_ping_date: null });
    await act(async () => vi.advanceTimersByTime(5_000));
    await settle();
    await act(async () => vi.advanceTimersByTime(600_000));
    expect(fetch).toHaveBeenCalledTimes(1);
    expect(core.callsOf("save_config_cmd")).toEqual([]);
  });

  it("switched off, or with no report address in the build, nothing is sent", async () => {
    schedule({ ...defaultConfig(), last_ping_date: null, analytics_enabled: false });
    await act(async () => vi.advanceTimersByTime(5_000));
    delete window.__KESTROVA_SERVERS__;
    schedule({ ...defaultConfig(), last_ping_date: null, analytics_enabled: true });
    await act(async () => vi.advanceTimersByTime(5_000));
    expect(fetch).not.toHaveBeenCalled();
  });
});

describe("the report", () => {
  const s = (content_type: string): Snippet => ({ id: "x", name: "n", content: "secret", description: "", content_type, col: 0, row: 0, col_span: 1, row_span: 1 });
  const p = (cell_budget: number, snippets: Snippet[]): Page => ({ id: "p", name: "Private", cell_budget, snippets });

  it("counts pages, snippets, types and grid sizes and carries no content", () => {
    const config: AppConfig = {
      ...defaultConfig(),
      install_id: "",
      install_date: null,
      saved_themes: null,
      personas_selected: null,
      pages: [p(24, [s("text"), s("text"), s("link")]), p(24, [s("text"), s(""), s("link")]), p(12, [])],
    };
    const r = buildUsageReport(config, "2025-06-15");
    expect(r).toMatchObject({
      install_id: "unknown", install_date: "2025-06-15", version: "0.3.2", page_count: 3, snippet_count: 6,
      content_types: { text: 4, link: 2 }, grid_sizes: { "24": 2, "12": 1 }, custom_theme_count: 0,
      onboarding_completed: false, personas_selected: [],
    });
    expect(Object.keys(r)).toEqual(["install_id", "install_date", "version", "os", "locale", "timezone", "screen", "page_count",
      "snippet_count", "content_types", "grid_sizes", "theme", "custom_theme_count", "onboarding_completed", "personas_selected"]);
    expect(JSON.stringify(r)).not.toMatch(/secret|Private/);
  });

  it.each([
    ["Mozilla/5.0 (Windows NT 10.0; Win64; x64)", "windows"],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)", "macos"],
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)", "linux"],
    ["Mozilla/5.0 (X11; FreeBSD amd64)", "unknown"],
  ])("os of %s", (ua, os) => {
    expect(reportOs(ua)).toBe(os);
  });
});
