// The Insights tab's figures, all in local time: calendar days, the 90-day heat map and the labels of entries.
import { cutText } from "../../shared/text";

/** What get_usage_stats answers. Its maps list their keys in no defined order. */
export interface UsageStats {
  total_uses: number;
  uses_per_snippet: Record<string, number>;
  uses_per_page: Record<string, number>;
  uses_per_day: Record<string, number>;
  active_days: number;
  current_streak: number;
  first_use_date: string;
}

const pad = (n: number) => String(n).padStart(2, "0");

/** "%Y-%m-%d" of a date's local calendar day. */
export function localDateKey(date: Date): string {
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

/** Local midnight of a "%Y-%m-%d" text; a missing or zero month or day counts as 1. */
export function parseLocalDate(text: string): Date {
  const [y, m, d] = text.split("-").map((part) => Number(part));
  return new Date(y || 0, (m || 1) - 1, d || 1);
}

/** Calendar days from `from` to `to` (both local midnights), counted on the calendar so a change between winter and
 * summer time (a 23- or 25-hour day) counts as one day. */
function calendarDaysBetween(from: Date, to: Date): number {
  const utc = (d: Date) => Date.UTC(d.getFullYear(), d.getMonth(), d.getDate());
  return Math.round((utc(to) - utc(from)) / 86_400_000);
}

/** Days since the first use, that day and today included; at least 1. */
export function daysUsing(firstUseDate: string | null | undefined, now: Date = new Date()): number {
  if (!firstUseDate) return 1;
  const today = new Date(now.getFullYear(), now.getMonth(), now.getDate());
  const days = calendarDaysBetween(parseLocalDate(firstUseDate), today) + 1;
  return Number.isFinite(days) ? Math.max(1, days) : 1;
}

export type HeatCell = { placeholder: true } | { placeholder: false; date: string; count: number };

/** The heat map: placeholders up to the first day's weekday (from Sunday), then the 90 days ending today. */
export function heatmapDays(usesPerDay: Record<string, number>, now: Date = new Date()): HeatCell[] {
  const first = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 89);
  const cells: HeatCell[] = Array.from({ length: first.getDay() }, () => ({ placeholder: true as const }));
  for (let i = 0; i < 90; i++) {
    const day = new Date(first.getFullYear(), first.getMonth(), first.getDate() + i);
    const date = localDateKey(day);
    cells.push({ placeholder: false, date, count: usesPerDay[date] ?? 0 });
  }
  return cells;
}

/** The level 0 to 4 of a day's count against the day maximum. */
export function heatLevel(count: number, max: number): number {
  if (count <= 0 || max <= 0) return 0;
  const r = count / max;
  return r > 0.75 ? 4 : r > 0.5 ? 3 : r > 0.25 ? 2 : 1;
}

/** A snippet's name, else its content on one line cut at 32 characters, else "(untitled)". */
export function snippetLabel(name: string | null | undefined, content: string | null | undefined): string {
  const trimmed = (name ?? "").trim();
  if (trimmed) return trimmed;
  const flat = (content ?? "").trim().replace(/\s+/g, " ");
  if (!flat) return "(untitled)";
  return flat.length > 32 ? `${cutText(flat, 32)}…` : flat;
}

/** The entries of a count map, highest count first (a stable sort), the first `limit`. */
export function topEntries(counts: Record<string, number>, limit: number): [string, number][] {
  return Object.entries(counts)
    .sort((a, b) => b[1] - a[1])
    .slice(0, limit);
}
