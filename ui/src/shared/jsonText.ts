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

function recordText(record: Record<string, unknown>, keys: string[]): string {
  const entry = kept.get(record);
  if (entry && stillHolds(record, keys, entry)) return entry.text;
  const text = JSON.stringify(record);
  if (text.length >= keptTextLength) kept.set(record, { keys, values: keys.map((k) => record[k]), text });
  else kept.delete(record);
  return text;
}

// Appends the value's text in pieces, joined once at the end: a text built level by level would copy the
// large ones again at every level.
function appendText(value: unknown, out: string[]): boolean {
  if (value === null || typeof value !== "object") {
    const text = JSON.stringify(value) as string | undefined;
    if (text === undefined) return false;
    out.push(text);
    return true;
  }
  if (Array.isArray(value)) {
    out.push("[");
    // By index: a hole is null too, which map would pass over.
    for (let i = 0; i < value.length; i++) {
      if (i > 0) out.push(",");
      if (!appendText(value[i], out)) out.push("null");
    }
    out.push("]");
    return true;
  }
  // Anything but a plain object (a Date, a boxed value) is JSON.stringify's own.
  const prototype: unknown = Object.getPrototypeOf(value);
  const plain = prototype === Object.prototype || prototype === null;
  if (!plain || typeof (value as { toJSON?: unknown }).toJSON === "function") {
    out.push(JSON.stringify(value));
    return true;
  }
  const record = value as Record<string, unknown>;
  const keys = Object.keys(record);
  if (keys.every((k) => isPlainValue(record[k]))) {
    out.push(recordText(record, keys));
    return true;
  }
  out.push("{");
  let first = true;
  for (const key of keys) {
    const at = out.length;
    out.push(first ? "" : ",", JSON.stringify(key), ":");
    if (appendText(record[key], out)) first = false;
    else out.length = at;
  }
  out.push("}");
  return true;
}

/** The JSON text of a value, as JSON.stringify gives it (undefined where it gives nothing). */
export function jsonText(value: unknown): string | undefined {
  const out: string[] = [];
  return appendText(value, out) ? out.join("") : undefined;
}
