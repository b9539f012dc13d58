// The face of a live snippet's cell: its name, the value as its spec formats it, and how old the value is or
// what went wrong. It keeps no state; the page draws it again every second so the age moves on.
import { formatLiveValue, friendlyLiveError, liveAgeText, parseLiveSpec } from "../live/liveDisplay";
import type { LiveEntry, Snippet } from "../shared/model";
import "./liveCell.css";

export interface LiveCellProps {
  snippet: Snippet;
  entry: LiveEntry | undefined;
  /** The cell covers 4 or more grid cells. */
  isLarge: boolean;
}

interface Status {
  text: string;
  error: boolean;
}

function statusOf(entry: LiveEntry | undefined, hasValue: boolean, spec: ReturnType<typeof parseLiveSpec>): Status {
  if (!spec) return { text: "Settings incomplete — edit it in Settings", error: true };
  if (entry?.error) {
    const age = hasValue && entry.fetched_at !== null ? ` · value from ${liveAgeText(entry.fetched_at)}` : "";
    return { text: friendlyLiveError(entry.error, spec) + age, error: true };
  }
  if (entry?.loading) return { text: hasValue ? "Updating…" : "Fetching…", error: false };
  if (entry && entry.fetched_at !== null) return { text: `updated ${liveAgeText(entry.fetched_at)}`, error: false };
  return { text: "Waiting for first update…", error: false };
}

export function LiveCell({ snippet, entry, isLarge }: LiveCellProps) {
  const spec = parseLiveSpec(snippet.content);
  const hasValue = entry !== undefined && entry.value !== null && entry.value !== undefined;
  const status = statusOf(entry, hasValue, spec);
  const valueClasses = ["snippet-live-value", !hasValue && "empty", hasValue && entry?.error && "stale"].filter(Boolean).join(" ");
  return (
    <>
      <div className={isLarge ? "snippet-name large" : "snippet-name"}>
        <span className="snippet-name-text">{snippet.name}</span>
        <span className="type-icon live-dot" />
      </div>
      <div className={valueClasses}>{hasValue && spec ? formatLiveValue(entry.value, spec.format, spec.currency) : "—"}</div>
      <div className={status.error ? "snippet-live-status live-status-error" : "snippet-live-status"}>{status.text}</div>
    </>
  );
}
