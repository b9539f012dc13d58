import { act, fireEvent, render } from "@testing-library/react";
import { useContext } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { eventChannel } from "../shared/bridge";
import { formatLiveValue } from "../live/liveDisplay";
import type { LiveEntry } from "../shared/model";
import { configWith, page, snippet } from "../testing/overlayFixtures";
import { renderOverlay, settle } from "../testing/renderOverlay";
import { LiveCell } from "./LiveCell";
import { LiveTick, SecondsTick } from "./liveTick";

const spec = JSON.stringify({ preset: "github", params: {}, url: "https://api.github.com/repos/a/b", json_path: "stargazers_count", format: "number" });
const now = Date.now();

function entry(fields: Partial<LiveEntry>): LiveEntry {
  return { value: null, fetched_at: null, error: null, loading: false, ...fields };
}

function cellLines(content: string, e: LiveEntry | undefined, isLarge = false) {
  const { container } = render(<LiveCell snippet={snippet({ name: "Stars", content, content_type: "live" })} entry={e} isLarge={isLarge} />);
  const [name, value, status] = [...container.children] as HTMLElement[];
  return { name, value, status };
}

afterEach(() => vi.useRealTimers());

describe("LiveCell", () => {
  // content, entry, value text, value classes, status text, status classes
  it.each<[string, string, LiveEntry | undefined, string, string, string, string]>([
    ["no entry", spec, undefined, "—", "snippet-live-value empty", "Waiting for first update…", "snippet-live-status"],
    ["never fetched", spec, entry({}), "—", "snippet-live-value empty", "Waiting for first update…", "snippet-live-status"],
    ["first fetch under way", spec, entry({ loading: true }), "—", "snippet-live-value empty", "Fetching…", "snippet-live-status"],
    ["refetching a value", spec, entry({ value: 1234, fetched_at: now, loading: true }), formatLiveValue(1234, "number"), "snippet-live-value", "Updating…", "snippet-live-status"],
    ["fresh value", spec, entry({ value: 1234, fetched_at: now - 10_000 }), formatLiveValue(1234, "number"), "snippet-live-value", "updated just now", "snippet-live-status"],
    ["a value of 0", spec, entry({ value: 0, fetched_at: now - 300_000 }), "0", "snippet-live-value", "updated 5m ago", "snippet-live-status"],
    ["an error, no value", spec, entry({ error: "api.github.com answered 500" }), "—", "snippet-live-value empty", "api.github.com answered 500", "snippet-live-status live-status-error"],
    ["an error over a value", spec, entry({ value: 7, fetched_at: now - 7_200_000, error: "api.github.com answered 500" }), "7", "snippet-live-value stale", "api.github.com answered 500 · value from 2h ago", "snippet-live-status live-status-error"],
    ["an error while loading", spec, entry({ error: "No field “x” in the response", loading: true }), "—", "snippet-live-value empty", "Nothing found — check the details", "snippet-live-status live-status-error"],
    ["the core cannot read it", spec, entry({ error: "This live snippet's settings are incomplete — edit it in Settings" }), "—", "snippet-live-value empty", "This live snippet's settings are incomplete — edit it in Settings", "snippet-live-status live-status-error"],
    ["unreadable content", "{broken", entry({ value: 5, fetched_at: now, error: "x" }), "—", "snippet-live-value stale", "Settings incomplete — edit it in Settings", "snippet-live-status live-status-error"],
    ["unreadable content, no value", "", undefined, "—", "snippet-live-value empty", "Settings incomplete — edit it in Settings", "snippet-live-status live-status-error"],
  ])("%s", (_case, content, e, valueText, valueClasses, statusText, statusClasses) => {
    const { name, value, status } = cellLines(content, e);
    expect(name.textContent).toBe("Stars");
    expect(name.querySelector(".type-icon.live-dot")).not.toBeNull();
    expect(value.textContent).toBe(valueText);
    expect(value.className).toBe(valueClasses);
    expect(status.textContent).toBe(statusText);
    expect(status.className).toBe(statusClasses);
  });

  it("formats money with the live spec's currency and marks a large name", () => {
    const money = JSON.stringify({ url: "https://api.stripe.com/v1/balance", json_path: "a", format: "cents_currency", currency: "eur" });
    const { name, value } = cellLines(money, entry({ value: 123456, fetched_at: now }), true);
    expect(name.className).toBe("snippet-name large");
    expect(value.textContent).toBe(formatLiveValue(123456, "cents_currency", "eur"));
  });
});

describe("the overlay's live values", () => {
  const live = snippet({ name: "Rate", content_type: "live", content: JSON.stringify({ url: "https://x.example/r", json_path: "a", format: "currency", currency: "usd" }) });

  it("takes the map from get_live_values, then from each live-updated, and copies the shown value", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "Date"], now: 1_000_000_000_000 });
    const config = configWith([page({ cell_budget: 3 }, [{ ...live, col: 0, row: 0 }])]);
    const { core, clipboard, container } = await renderOverlay({ ...config });
    core.liveValues = {};
    const value = () => container.querySelector(".snippet-live-value")!.textContent;
    const status = () => container.querySelector(".snippet-live-status")!.textContent;
    expect(core.callsOf("get_live_values")).toHaveLength(1);
    expect(core.callsOf("set_live_enabled")).toEqual([{ enabled: true }]);
    expect(status()).toBe("Waiting for first update…");

    // Clicking without a value copies nothing.
    fireEvent.click(container.querySelector(".live-cell")!);
    await settle();
    expect(clipboard.texts).toEqual([]);

    act(() => core.emit("live-updated", { [live.id]: { value: 12.5, fetched_at: Date.now(), error: null, loading: false } }));
    expect(value()).toBe(formatLiveValue(12.5, "currency", "usd"));
    expect(status()).toBe("updated just now");

    // The age moves on with the page's once-a-second redraw.
    await act(async () => vi.advanceTimersByTime(61_000));
    expect(status()).toBe("updated 1m ago");

    fireEvent.click(container.querySelector(".live-cell")!);
    await settle();
    expect(clipboard.texts).toEqual([formatLiveValue(12.5, "currency", "usd")]);
    expect(core.snippetUses).toEqual([{ pageId: config.pages[0].id, snippetId: live.id }]);

    // A later map replaces the whole map.
    act(() => core.emit("live-updated", {}));
    expect(status()).toBe("Waiting for first update…");

    // Every configuration the page takes switches live values on again.
    act(() => core.emit("config-changed", config));
    await settle();
    expect(core.callsOf("set_live_enabled")).toHaveLength(2);
  });

  it("moves countdowns on at each second, as it does live ages", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "Date"], now: new Date(2026, 11, 16, 12, 0, 0).getTime() });
    const countdown = snippet({ name: "Launch", content_type: "countdown", content: "2026-12-16T12:01" });
    const text = snippet({ name: "Plain", content: "plain text" });
    const config = configWith([page({ cell_budget: 3 }, [{ ...countdown, col: 0, row: 0 }, { ...text, col: 1, row: 0 }])]);
    const { container } = await renderOverlay({ ...config });
    const shown = () => container.querySelector(".snippet-countdown")!.textContent;
    const before = shown();
    await act(async () => vi.advanceTimersByTime(3_000));
    expect(shown()).not.toBe(before);
    expect(shown()).toMatch(/57s/);
  });
});

describe("SecondsTick", () => {
  function Reader() {
    return <span>{useContext(LiveTick)}</span>;
  }
  const windowShown = (shown: boolean) =>
    act(() => {
      window.dispatchEvent(new CustomEvent(eventChannel, { detail: { event: "window-shown", payload: shown } }));
    });

  it("stands still while the window is hidden and catches up as it is shown", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const { container } = render(<SecondsTick running={true}><Reader /></SecondsTick>);
    const tick = () => Number(container.textContent);
    await act(async () => vi.advanceTimersByTime(2_000));
    expect(tick()).toBe(2);
    windowShown(false);
    await act(async () => vi.advanceTimersByTime(5_000));
    expect(tick()).toBe(2);
    expect(vi.getTimerCount()).toBe(0);
    windowShown(true);
    expect(tick()).toBe(3);
    await act(async () => vi.advanceTimersByTime(1_000));
    expect(tick()).toBe(4);
  });

  it("does not start while the window was hidden before it was drawn", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    // A show and a hide before the overlay had its configuration, and so before the tick existed.
    windowShown(true);
    windowShown(false);
    const { container } = render(<SecondsTick running={true}><Reader /></SecondsTick>);
    await act(async () => vi.advanceTimersByTime(5_000));
    expect(Number(container.textContent)).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
    expect(document.documentElement.hasAttribute("data-window-hidden")).toBe(true);
    windowShown(true);
    expect(document.documentElement.hasAttribute("data-window-hidden")).toBe(false);
    expect(Number(container.textContent)).toBe(1);
    await act(async () => vi.advanceTimersByTime(1_000));
    expect(Number(container.textContent)).toBe(2);
  });
});
