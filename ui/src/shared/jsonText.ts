// JSON text of call arguments, with the texts of big records kept between calls.
//
// Every save sends the whole configuration, and with a large image or text in it, writing it out again costs
// the shared web process a large part of a second each time, though an edit changes a record or two. A record
// whose fields are all plain values (a snippet) and whose text is long keeps its text; the next call that
// holds the same object with the same field values reuses it. The fields are compared, not trusted, so a
// record changed in place is written out afresh. The text is the same as JSON.stringify's.

/** Records whose text is shorter than this are written out each time: keeping them would gain little. */
export const keptTextLength = 16 * 1024;

interface KeptText {
  keys: string[];
  values: unknown[];
  text: string;
}

const kept = new WeakMap<object, KeptText>();

function isPlainValue(v: unknown): boolean {
  return v === null || (typeof v !== "object" && typeof v !== "function");
}

function stillHolds(record: Record<string, unknown>, keys: string[], entry: KeptText): boolean {
  if (keys.length !== entry.keys.length) return false;
  for (let i = 0; i < keys.length; i++) {
    if (keys[i] !== entry.keys[i] || record[keys[i]] !== entry.values[i]) return false;
  }
  return true;
}

function recordText(record: Record<string, unknown>): string {
  const keys = Object.keys(record);
  const entry = kept.get(record);
  if (entry && stillHolds(record, keys, entry)) return entry.text;
  const text = JSON.stringify(record);
  if (text.length >= keptTextLength) kept.set(record, { keys, values: keys.map((k) => record[k]), text });
  else kept.delete(record);
  return text;
}

/** The JSON text of a value, as JSON.stringify gives it (undefined where it gives nothing). */
export function jsonText(value: unknown): string | undefined {
  if (value === null || typeof value !== "object") return JSON.stringify(value);
  if (Array.isArray(value)) {
    // By index: a hole is null too, which map would pass over.
    const items: string[] = [];
    for (let i = 0; i < value.length; i++) items.push(jsonText(value[i]) ?? "null");
    return `[${items.join(",")}]`;
  }
  // Anything but a plain object (a Date, a boxed value) is JSON.stringify's own.
  const prototype: unknown = Object.getPrototypeOf(value);
  if (prototype !== Object.prototype && prototype !== null) return JSON.stringify(value);
  if (typeof (value as { toJSON?: unknown }).toJSON === "function") return JSON.stringify(value);
  const record = value as Record<string, unknown>;
  const keys = Object.keys(record);
  if (keys.every((k) => isPlainValue(record[k]))) return recordText(record);
  const fields: string[] = [];
  for (const key of keys) {
    const text = jsonText(record[key]);
    if (text !== undefined) fields.push(`${JSON.stringify(key)}:${text}`);
  }
  return `{${fields.join(",")}}`;
}
