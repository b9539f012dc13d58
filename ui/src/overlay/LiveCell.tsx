// The face of a live snippet's cell: its name, the value as its spec formats it, and how old the value is or
// what went wrong. It keeps no state; the page draws it again every second so the age moves on.
import { memo, useContext } from "react";
import { formatLiveValue, friendlyLiveError, liveAgeText, parseLiveSpec, type LiveSpec } from "../live/liveDisplay";
import type { LiveEntry, Snippet } from "../shared/model";
import { LiveTick } from "./liveTick";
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

function statusOf(entry: LiveEntry | undefined, hasValue: boolean, spec: LiveSpec | null, age: string | null, paused: boolean): Status {
  if (!spec) return { text: "Settings incomplete — edit it in Settings", error: true };
  if (paused) return { text: "Imported — paused until you confirm it in Settings", error: false };
  if (entry?.error) {
    const suffix = hasValue && age !== null ? ` · value from ${age}` : "";
    return { text: friendlyLiveError(entry.error, spec) + suffix, error: true };
  }
  if (entry?.loading) return { text: hasValue ? "Updating…" : "Fetching…", error: false };
  if (age !== null) return { text: `updated ${age}`, error: false };
  return { text: "Waiting for first update…", error: false };
}

interface FaceProps {
  name: string;
  content: string;
  entry: LiveEntry | undefined;
  isLarge: boolean;
  /** The age text of the entry's fetch, or null when it was never fetched. */
  age: string | null;
  paused: boolean;
}

// The page redraws every second for the ages, which change at most once a minute: a face is drawn again only
// when its age text, its entry or its snippet changes.
const LiveFace = memo(function LiveFace({ name, content, entry, isLarge, age, paused }: FaceProps) {
  const spec = parseLiveSpec(content);
  const hasValue = entry !== undefined && entry.value !== null && entry.value !== undefined;
  const status = statusOf(entry, hasValue, spec, age, paused);
  const valueClasses = ["snippet-live-value", !hasValue && "empty", hasValue && entry?.error && "stale"].filter(Boolean).join(" ");
  return (
    <>
      <div className={isLarge ? "snippet-name large" : "snippet-name"}>
        <span className="snippet-name-text">{name}</span>
        <span className="type-icon live-dot" />
      </div>
      <div className={valueClasses}>{hasValue && spec ? formatLiveValue(entry.value, spec.format, spec.currency) : "—"}</div>
      <div className={status.error ? "snippet-live-status live-status-error" : "snippet-live-status"}>{status.text}</div>
    </>
  );
});

export function LiveCell({ snippet, entry, isLarge }: LiveCellProps) {
  // Drawn again at each of the page's seconds, so the age moves on.
  useContext(LiveTick);
  const fetchedAt = entry?.fetched_at;
  const age = fetchedAt !== null && fetchedAt !== undefined ? liveAgeText(fetchedAt) : null;
  const paused = snippet.imported === true;
  return <LiveFace name={snippet.name} content={snippet.content} entry={entry} isLarge={isLarge} age={age} paused={paused} />;
}
