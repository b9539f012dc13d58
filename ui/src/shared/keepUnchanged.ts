// A configuration that comes from the core ("config-changed") is parsed afresh, every record a new object,
// though most are as they were. Handing back the copy's own records where nothing in them changed lets the
// memoised grids skip drawing them again, and lets a later write reuse their text (see jsonText).

/**
 * `next`, with every part that equals the same place in `previous` (same keys, same values) replaced by the
 * previous object; `previous` itself when nothing changed. Lists are matched by index.
 */
export function keepUnchanged<T>(previous: unknown, next: T): T {
  if (previous === next) return next;
  if (typeof previous !== "object" || previous === null || typeof next !== "object" || next === null) return next;
  if (Array.isArray(next)) {
    if (!Array.isArray(previous)) return next;
    let same = previous.length === next.length;
    let fresh = true;
    const items = next.map((item: unknown, i) => {
      const kept = keepUnchanged(previous[i], item);
      if (kept !== previous[i]) same = false;
      if (kept !== item) fresh = false;
      return kept;
    });
    if (same) return previous as T;
    return (fresh ? next : items) as T;
  }
  if (Array.isArray(previous)) return next;
  const before = previous as Record<string, unknown>;
  const after = next as Record<string, unknown>;
  const keys = Object.keys(after);
  let same = keys.length === Object.keys(before).length;
  let fresh = true;
  const fields = keys.map((key): [string, unknown] => {
    const had = Object.hasOwn(before, key);
    const kept = had ? keepUnchanged(before[key], after[key]) : after[key];
    if (!had || kept !== before[key]) same = false;
    if (kept !== after[key]) fresh = false;
    return [key, kept];
  });
  if (same) return previous as T;
  // Built as own fields, so that a key such as "__proto__" stays a field.
  return (fresh ? next : Object.fromEntries(fields)) as T;
}
