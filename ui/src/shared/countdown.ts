// Countdown snippets: the content is a local date "YYYY-MM-DD", optionally with "T" and "HH:MM".

export type CountdownUrgency = "red" | "amber" | "green" | "gray";

export interface CountdownResult {
  text: string;
  urgency: CountdownUrgency;
}

const minute = 60;
const hour = 3600;
const day = 86400;
const week = 7 * day;

export function splitDateTime(content: string): { date: string; time: string } {
  const parts = content.split("T");
  return parts.length > 1 ? { date: parts[0], time: parts[1] } : { date: content, time: "" };
}

export function joinDateTime(date: string, time: string): string {
  if (date !== "" && time !== "") return `${date}T${time}`;
  return date !== "" ? date : time;
}

function formatDuration(n: number, withSeconds: boolean): string {
  const days = Math.floor(n / day);
  const hours = Math.floor((n % day) / hour);
  const minutes = Math.floor((n % hour) / minute);
  const parts: string[] = [];
  if (days > 0) parts.push(`${days}d`);
  if (hours > 0 || days > 0) parts.push(`${hours}h`);
  parts.push(`${minutes}m`);
  if (withSeconds) parts.push(`${n % minute}s`);
  return parts.join(" ");
}

// Local time of date + "T" + time + ":00" (local midnight without a time). Read by hand rather than by
// Date's parser, whose leniency differs between web engines; a day or hour that does not exist gives NaN.
function localTarget(date: string, time: string): number {
  const d = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  const t = time === "" ? ["", "00", "00"] : /^(\d{2}):(\d{2})$/.exec(time);
  if (!d || !t) return Number.NaN;
  const [year, month, dayOfMonth, hours, minutes] = [d[1], d[2], d[3], t[1], t[2]].map(Number);
  const target = new Date(year, month - 1, dayOfMonth, hours, minutes, 0);
  const exists =
    target.getFullYear() === year &&
    target.getMonth() === month - 1 &&
    target.getDate() === dayOfMonth &&
    hours < 24 &&
    minutes < 60;
  return exists ? target.getTime() : Number.NaN;
}

export function countdownText(content: string): CountdownResult {
  const { date, time } = splitDateTime(content);
  const target = localTarget(date, time);
  // The settings window saves only a valid date, so this shows only for content edited elsewhere.
  if (Number.isNaN(target)) return { text: "Invalid date", urgency: "gray" };

  const d = target - Date.now();
  const n = Math.round(Math.abs(d) / 1000);
  const duration = formatDuration(n, n < week);
  if (d < 0) return { text: `${duration} ago`, urgency: "gray" };
  const urgency: CountdownUrgency = n < hour ? "red" : n <= week ? "amber" : "green";
  return { text: `in ${duration}`, urgency };
}
