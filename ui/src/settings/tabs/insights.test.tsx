// Pinned to a zone with summer time: the March change makes one local day 23 hours long.
process.env.TZ = "Europe/Berlin";

import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppConfig } from "../../shared/model";
import { defaultConfig, installFakeCore, type FakeCore } from "../../testing/fakeCore";
import { InsightsTab } from "./InsightsTab";
import { daysUsing, heatLevel, heatmapDays, localDateKey, parseLocalDate, snippetLabel, topEntries, type UsageStats } from "./insights";

describe("dates in local time", () => {
  it("runs in the pinned zone", () => {
    expect(new Date(2025, 2, 30, 12).getTimezoneOffset()).toBe(-120);
    expect(new Date(2025, 2, 29, 12).getTimezoneOffset()).toBe(-60);
  });

  it("localDateKey and parseLocalDate agree on local days, and a missing month or day counts as 1", () => {
    expect(localDateKey(new Date(2025, 0, 5, 23, 59))).toBe("2025-01-05");
    expect(parseLocalDate("2025-03-30").getTime()).toBe(new Date(2025, 2, 30).getTime());
    expect(localDateKey(parseLocalDate("2025"))).toBe("2025-01-01");
    expect(localDateKey(parseLocalDate("2025-00-00"))).toBe("2025-01-01");
  });

  it.each([
    ["today", "2025-03-31", new Date(2025, 2, 31, 0, 30), 1],
    ["yesterday", "2025-03-30", new Date(2025, 2, 31, 0, 30), 2],
    ["across the March change", "2025-03-29", new Date(2025, 2, 31, 23, 30), 3],
    ["across the October change", "2025-10-25", new Date(2025, 9, 27, 0, 10), 3],
    ["absent", null, new Date(2025, 2, 31), 1],
    ["in the future", "2026-01-01", new Date(2025, 2, 31), 1],
  ])("daysUsing %s", (_, first, now, expected) => {
    expect(daysUsing(first, now)).toBe(expected);
  });

  it("the heat map covers 90 local days ending today, the first aligned on its weekday from Sunday", () => {
    // Wednesday 2 April 2025: 89 days before is Friday 3 January, five placeholders before it.
    const cells = heatmapDays({ "2025-04-02": 4, "2025-03-30": 2, "2025-01-02": 9 }, new Date(2025, 3, 2, 23, 30));
    expect(cells.filter((c) => c.placeholder)).toHaveLength(5);
    const days = cells.filter((c) => !c.placeholder);
    expect(days).toHaveLength(90);
    expect(days[0]).toEqual({ placeholder: false, date: "2025-01-03", count: 0 });
    expect(days[89]).toEqual({ placeholder: false, date: "2025-04-02", count: 4 });
    // The 23-hour day is there once, and so is the day after it.
    expect(days.filter((d) => !d.placeholder && d.date === "2025-03-30")).toEqual([{ placeholder: false, date: "2025-03-30", count: 2 }]);
    expect(new Set(days.map((d) => (d.placeholder ? "" : d.date))).size).toBe(90);
  });

  it.each([
    [1, 8, 1], [2, 8, 1], [3, 8, 2], [8, 8, 4], [7, 8, 4], [6, 8, 3], [4, 8, 2], [0, 8, 0], [3, 0, 0],
  ])("heatLevel(%i, %i) is %i", (count, max, level) => {
    expect(heatLevel(count, max)).toBe(level);
  });
});

describe("labels and rankings", () => {
  it.each([
    ["  Deploy  ", "x", "Deploy"],
    ["", "  git   status\n --short  ", "git status --short"],
    ["", "a".repeat(33), "a".repeat(32) + "…"],
    ["", "a".repeat(32), "a".repeat(32)],
    [" ", "   ", "(untitled)"],
  ])("snippetLabel(%j, %j)", (name, content, label) => {
    expect(snippetLabel(name, content)).toBe(label);
  });

  it("ranks by count and keeps the first ones", () => {
    const counts = Object.fromEntries(Array.from({ length: 11 }, (_, i) => [`s${i}`, i + 1]));
    const top = topEntries(counts, 10);
    expect(top).toHaveLength(10);
    expect(top[0]).toEqual(["s10", 11]);
    expect(top.map(([id]) => id)).not.toContain("s0");
  });
});

const stats = (over: Partial<UsageStats> = {}): UsageStats => ({
  total_uses: 0, uses_per_snippet: {}, uses_per_page: {}, uses_per_day: {}, active_days: 0, current_streak: 0,
  first_use_date: localDateKey(new Date()), ...over,
});

function configWith(): AppConfig {
  return {
    ...defaultConfig(),
    pages: [
      { id: "p1", name: "Dev", emoji: "🔧", color: "#ff0000", cell_budget: 12, snippets: [
        { id: "s1", name: "", content: "echo   hello", description: "", content_type: "text", col: 0, row: 0, col_span: 1, row_span: 1 },
      ] },
      { id: "p2", name: "Plain", cell_budget: 12, snippets: [] },
    ],
  };
}

describe("InsightsTab", () => {
  let core: FakeCore;
  beforeEach(() => {
    core = installFakeCore(window, configWith());
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  async function renderTab(saveConfig = vi.fn()) {
    const view = render(<InsightsTab config={core.config} saveConfig={saveConfig} />);
    await act(async () => {});
    return { ...view, saveConfig };
  }

  it("an empty history: the clear button disabled and every empty text", async () => {
    core.usageStats = stats();
    const { container } = await renderTab();
    expect(screen.getByRole("button", { name: "Clear history" })).toBeDisabled();
    expect(screen.getByText("day using Kestrova").previousElementSibling).toHaveTextContent("1");
    expect(container.querySelector(".insights-streak-unit")).toHaveTextContent("days");
    expect(screen.getByText("Use a snippet today to start a streak.")).toBeInTheDocument();
    expect(screen.getByText("0 active days total")).toBeInTheDocument();
    expect(screen.getByText("No snippet usage recorded yet.")).toBeInTheDocument();
    expect(screen.getByText("No page usage recorded yet.")).toBeInTheDocument();
    expect(screen.getByText("Your activity will appear here as you use snippets.")).toBeInTheDocument();
  });

  it("names entries from the configuration and marks what is gone", async () => {
    core.usageStats = stats({
      total_uses: 9, uses_per_snippet: { s1: 6, gone: 3 }, uses_per_page: { p1: 6, p2: 2, old: 1 },
      uses_per_day: { [localDateKey(new Date())]: 9 }, active_days: 1, current_streak: 1,
    });
    const { container } = await renderTab();
    expect(screen.getByText("echo hello")).toBeInTheDocument();
    expect(screen.getByText("Deleted snippet")).toHaveClass("insights-deleted");
    expect(screen.getByText("—")).toBeInTheDocument();
    expect(screen.getByText("🔧 Dev")).toBeInTheDocument();
    expect(screen.getByText("Plain")).toBeInTheDocument();
    expect(screen.getByText("Deleted page")).toBeInTheDocument();
    expect(screen.getByText("You’re on the board — keep it going!")).toBeInTheDocument();
    expect(screen.getByText("1 active day total")).toBeInTheDocument();
    const fills = [...container.querySelectorAll<HTMLElement>(".insights-bar-fill")].map((f) => f.style.width);
    expect(fills).toEqual(["100%", `${(2 / 6) * 100}%`, `${(1 / 6) * 100}%`]);
    expect(container.querySelectorAll(".insights-heat-l4")).toHaveLength(2); // today and the legend
  });

  it("refreshes once, 200 ms after a burst of uses", async () => {
    core.usageStats = stats();
    vi.useFakeTimers();
    render(<InsightsTab config={core.config} saveConfig={vi.fn()} />);
    await act(async () => {});
    core.usageStats = stats({ total_uses: 3 });
    for (let i = 0; i < 3; i++) act(() => core.emit("usage-recorded"));
    await act(async () => vi.advanceTimersByTime(199));
    expect(core.callsOf("get_usage_stats")).toHaveLength(1);
    await act(async () => vi.advanceTimersByTime(1));
    expect(core.callsOf("get_usage_stats")).toHaveLength(2);
    expect(screen.getAllByText("3")[0]).toBeInTheDocument();
  });

  it("clears after the confirmation and reloads whatever the outcome", async () => {
    core.usageStats = stats({ total_uses: 2, uses_per_day: { [localDateKey(new Date())]: 2 } });
    await renderTab();
    fireEvent.click(screen.getByRole("button", { name: "Clear history" }));
    expect(screen.getByText("Clear all usage history?")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    fireEvent.click(screen.getByRole("button", { name: "Clear history" }));
    core.failNext("clear_usage_history", "Permission denied (os error 13)");
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Clear" })));
    expect(console.error).toHaveBeenCalledWith("Failed to clear history:", expect.anything());
    expect(core.callsOf("get_usage_stats")).toHaveLength(2);
    expect(screen.getByRole("button", { name: "Clear history" })).toBeInTheDocument();
  });

  it("a failed first load stays on Loading…", async () => {
    core.failNext("get_usage_stats", "unreadable");
    await renderTab();
    expect(screen.getByText("Loading…")).toBeInTheDocument();
    expect(screen.queryByText("Track snippets used")).toBeNull();
  });

  it("the switch writes usage_tracking_enabled false, then true", async () => {
    core.usageStats = stats();
    const { saveConfig, rerender } = await renderTab();
    const box = screen.getByRole("checkbox");
    expect(box).toBeChecked();
    fireEvent.click(box);
    expect(saveConfig.mock.calls[0][0].usage_tracking_enabled).toBe(false);
    rerender(<InsightsTab config={saveConfig.mock.calls[0][0]} saveConfig={saveConfig} />);
    fireEvent.click(screen.getByRole("checkbox"));
    expect(saveConfig.mock.calls[1][0].usage_tracking_enabled).toBe(true);
  });
});
