import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { countdownText, joinDateTime, splitDateTime } from "./countdown";

// Local clock: 10 June 2025, 23:00:00.000 wherever the suite runs.
const now = new Date(2025, 5, 10, 23, 0, 0);
const at = (ms: number) => vi.setSystemTime(now.getTime() + ms);

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(now);
});
afterEach(() => vi.useRealTimers());

describe("countdownText", () => {
  it.each([
    ["date-only target tomorrow, read at 23:00", "2025-06-11", 0, "in 1h 0m 0s", "amber"],
    ["date-only target tomorrow, read at 23:30", "2025-06-11", 30 * 60_000, "in 30m 0s", "red"],
    ["90 seconds ahead", "2025-06-10T23:02", 30_000, "in 1m 30s", "red"],
    ["exactly now", "2025-06-10T23:00", 0, "in 0m 0s", "red"],
    ["400 ms past", "2025-06-10T23:00", 400, "0m 0s ago", "gray"],
    ["half a second past rounds up", "2025-06-10T23:00", 500, "0m 1s ago", "gray"],
    ["three days past", "2025-06-07T23:00", 0, "3d 0h 0m 0s ago", "gray"],
    ["a day, an hour, a minute and a second ahead", "2025-06-12T00:02", 59_000, "in 1d 1h 1m 1s", "amber"],
    ["one second under an hour", "2025-06-11T00:00", 1_000, "in 59m 59s", "red"],
    ["five hours exactly", "2025-06-11T04:00", 0, "in 5h 0m 0s", "amber"],
    ["exactly 7 days ahead", "2025-06-17T23:00", 0, "in 7d 0h 0m", "amber"],
    ["7 days and a second ahead", "2025-06-17T23:00", -1_000, "in 7d 0h 0m", "green"],
    ["twelve days and thirty minutes ahead", "2025-06-22T23:30", 0, "in 12d 0h 30m", "green"],
    ["a time after a second T is dropped", "2025-06-10T23:02T99", 30_000, "in 1m 30s", "red"],
  ])("%s", (_, content, offset, text, urgency) => {
    at(offset);
    expect(countdownText(content)).toEqual({ text, urgency });
  });

  it.each(["", "soon", "2025-02-30", "2025-06-10T25:00", "2025-6-1"])("%j is no date", (content) => {
    expect(countdownText(content)).toEqual({ text: "Invalid date", urgency: "gray" });
  });
});

describe("splitDateTime and joinDateTime", () => {
  it.each([
    ["2025-06-10T09:30", "2025-06-10", "09:30"],
    ["2025-06-10", "2025-06-10", ""],
    ["2025-06-10T09:30T11", "2025-06-10", "09:30"],
  ])("splits %j", (content, date, time) => {
    expect(splitDateTime(content)).toEqual({ date, time });
  });

  it.each([
    ["2025-06-10", "09:30", "2025-06-10T09:30"],
    ["2025-06-10", "", "2025-06-10"],
    ["", "09:30", "09:30"],
    ["", "", ""],
  ])("joins %j and %j", (date, time, joined) => {
    expect(joinDateTime(date, time)).toBe(joined);
  });
});
