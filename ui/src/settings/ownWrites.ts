// The window's writes that the core has not echoed yet. The core broadcasts "config-changed" after every
// write, this window's own included, and an echo can arrive after the next write has gone out: taken as the
// window's copy, it would undo the letters typed since. So each echo is matched against the writes still
// outstanding; one of an older write is passed over, and only what matches none is a change made elsewhere.
import type { AppConfig } from "../shared/model";

/** Writes kept for matching. Edits share everything they do not change, so a few cost little memory. */
export const maxOutstandingWrites = 8;

/** Two configurations in their JSON form are the same; a null, an undefined and a missing field are alike. */
export function sameJson(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (a === null || a === undefined || b === null || b === undefined) return (a ?? null) === (b ?? null);
  if (typeof a !== "object" || typeof b !== "object") return false;
  if (Array.isArray(a) || Array.isArray(b)) {
    if (!Array.isArray(a) || !Array.isArray(b) || a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (!sameJson(a[i], b[i])) return false;
    return true;
  }
  const x = a as Record<string, unknown>;
  const y = b as Record<string, unknown>;
  for (const key in x) if (!sameJson(x[key], y[key])) return false;
  for (const key in y) if (!(key in x) && y[key] !== null && y[key] !== undefined) return false;
  return true;
}

/** Notes a write that is going out; the oldest unanswered ones give way beyond the cap. */
export function noteWrite(outstanding: AppConfig[], config: AppConfig): void {
  outstanding.push(config);
  if (outstanding.length > maxOutstandingWrites) outstanding.splice(0, outstanding.length - maxOutstandingWrites);
}

/** Forgets a write the core refused: no echo of it will come. */
export function forgetWrite(outstanding: AppConfig[], config: AppConfig): void {
  const at = outstanding.indexOf(config);
  if (at >= 0) outstanding.splice(at, 1);
}

export type Echo =
  /** Not one of the window's writes: a change made elsewhere. */
  | { kind: "elsewhere" }
  /** The echo of a write older than one still on its way: the copy already holds more. */
  | { kind: "older" }
  /** The echo of the newest write; `written` is the configuration the window sent. */
  | { kind: "newest"; written: AppConfig };

/** Matches a "config-changed" payload against the outstanding writes; the matched one and older ones leave. */
export function matchEcho(outstanding: AppConfig[], payload: unknown): Echo {
  const at = outstanding.findIndex((written) => sameJson(written, payload));
  if (at < 0) return { kind: "elsewhere" };
  const written = outstanding[at];
  outstanding.splice(0, at + 1);
  return outstanding.length > 0 ? { kind: "older" } : { kind: "newest", written };
}
