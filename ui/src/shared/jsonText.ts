// JSON text of call arguments, with the big records the core holds named instead of written out.
//
// Every save carries the whole configuration, and with a large image or text in it, writing it out and handing
// it over whole would cost the shared web process a large part of a second each time, though an edit changes a
// record or two. A record whose fields are all plain values (a snippet) and whose text is long crosses once (see
// heldRecords.ts); the next call that holds the same object with the same field values names it. The fields are
// compared, not trusted, so a record changed in place is written out afresh. Put together, the text is the same
// as JSON.stringify's.
import { heldRecordLength } from "./heldRecords";

/** Where big records go: named when the core holds them, handed over once otherwise. */
export interface RecordNames {
  nameOf(record: Record<string, unknown>, keys: string[]): string | undefined;
  handOver(record: Record<string, unknown>, keys: string[], text: string): HandOver;
}

function isPlainValue(v: unknown): boolean {
  return v === null || (typeof v !== "object" && typeof v !== "function");
}

/** A record handed over: its id, and the message that hands it over. */
export interface HandOver {
  id: string;
  message: string;
}

interface Output {
  pieces: string[];
  names?: RecordNames;
  handOvers: HandOver[];
}

function recordText(record: Record<string, unknown>, keys: string[], out: Output): string {
  const named = out.names?.nameOf(record, keys);
  if (named !== undefined) return `\u0002${named}\u0003`;
  const text = JSON.stringify(record);
  if (!out.names || text.length < heldRecordLength) return text;
  const handOver = out.names.handOver(record, keys, text);
  out.handOvers.push(handOver);
  return `\u0002${handOver.id}\u0003`;
}

// Appends the value's text in pieces, joined once at the end: a text built level by level would copy the
// large ones again at every level.
function appendText(value: unknown, out: Output): boolean {
  const pieces = out.pieces;
  if (value === null || typeof value !== "object") {
    const text = JSON.stringify(value) as string | undefined;
    if (text === undefined) return false;
    pieces.push(text);
    return true;
  }
  if (Array.isArray(value)) {
    pieces.push("[");
    // By index: a hole is null too, which map would pass over.
    for (let i = 0; i < value.length; i++) {
      if (i > 0) pieces.push(",");
      if (!appendText(value[i], out)) pieces.push("null");
    }
    pieces.push("]");
    return true;
  }
  // Anything but a plain object (a Date, a boxed value) is JSON.stringify's own.
  const prototype: unknown = Object.getPrototypeOf(value);
  const plain = prototype === Object.prototype || prototype === null;
  if (!plain || typeof (value as { toJSON?: unknown }).toJSON === "function") {
    pieces.push(JSON.stringify(value));
    return true;
  }
  const record = value as Record<string, unknown>;
  const keys = Object.keys(record);
  if (keys.every((k) => isPlainValue(record[k]))) {
    pieces.push(recordText(record, keys, out));
    return true;
  }
  pieces.push("{");
  let first = true;
  for (const key of keys) {
    const at = pieces.length;
    pieces.push(first ? "" : ",", JSON.stringify(key), ":");
    if (appendText(record[key], out)) first = false;
    else pieces.length = at;
  }
  pieces.push("}");
  return true;
}

/**
 * The JSON text of a value, as JSON.stringify gives it (undefined where it gives nothing); with `names`, big
 * records are named ("\u0002<id>\u0003") and `handOvers` lists the new ones, whose messages go before the text.
 */
export function jsonText(value: unknown, names?: RecordNames): { text: string | undefined; handOvers: HandOver[] } {
  const out: Output = { pieces: [], names, handOvers: [] };
  const text = appendText(value, out) ? out.pieces.join("") : undefined;
  return { text, handOvers: out.handOvers };
}
