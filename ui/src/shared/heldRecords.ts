// Big records cross the bridge once; the core's side is src/lib/held_records.hpp.
//
// Every save carries the whole configuration and every "config-changed" brings it back, though an edit changes a
// record or two; with a 30 MB image in it, moving and parsing it whole would cost the shared web process a large
// part of a second each time. So a record whose fields are all plain values (a snippet) and whose text is long is
// handed to the core once, under an id of the page's ("\u0002p1 <text>"), and a call names it ("\u0002p1\u0003"
// in place of its text) for as long as it holds the same fields. The core likewise sends a configuration with the
// records the page holds named ({"\u0002": "c1"}), the new ones under ids of its own ("add"), and those it will
// name no more ("drop"), which the page lets go of and says so ("\u0004c1 p2"). Both sides change what they hold
// in the order the messages go, and a new document starts with nothing.

/** Records shorter than this cross whole each time: holding them would gain little. */
export const heldRecordLength = 16 * 1024;

type Fields = Record<string, unknown>;

/** What comes with a configuration from the core: the records the page holds from now on, and lets go of. */
export interface Held {
  add: Record<string, Fields>;
  drop: string[];
}

interface Named {
  id: string;
  keys: string[];
  values: unknown[];
}

/** The key of a named record in a configuration from the core. */
const nameKey = "\u0002";

export class HeldRecords {
  /** The core's records this page holds, by id; only copies are handed out, so nothing changes them. */
  private readonly received = new Map<string, Fields>();
  /** Every id the core holds for this page and may be named in a call. */
  private readonly holding = new Set<string>();
  /** The id of each record object that stands for a held record, with the fields it had then. */
  private readonly names = new WeakMap<object, Named>();
  private lastId = 0;

  /** The id of the held record this object stands for, while it has the same fields and the core holds it. */
  nameOf(record: Fields, keys: string[]): string | undefined {
    const named = this.names.get(record);
    if (!named || !this.holding.has(named.id) || keys.length !== named.keys.length) return undefined;
    for (let i = 0; i < keys.length; i++) {
      if (keys[i] !== named.keys[i] || record[keys[i]] !== named.values[i]) return undefined;
    }
    return named.id;
  }

  /** Takes a record the core is to hold under a new id: gives the id and the message that hands it over. */
  handOver(record: Fields, keys: string[], text: string): { id: string; message: string } {
    const id = `p${++this.lastId}`;
    this.holding.add(id);
    this.names.set(record, { id, keys, values: keys.map((k) => record[k]) });
    return { id, message: `\u0002${id} ${text}` };
  }

  /** A record the core did not take: the next call hands it over again. */
  notHeld(id: string): void {
    this.holding.delete(id);
  }

  /** The core holds nothing the page thought it held: everything crosses anew. */
  startOver(): void {
    this.holding.clear();
    this.received.clear();
  }

  /**
   * A configuration from the core with its named records in their places (the value itself, changed in
   * place). Fails for a record the page does not hold; the new ones that came with it are held all the same.
   */
  putBack(value: unknown, held: Held): unknown {
    for (const [id, record] of Object.entries(held.add)) {
      this.received.set(id, record);
      this.holding.add(id);
    }
    const whole = this.fill(value);
    for (const id of held.drop) {
      this.received.delete(id);
      this.holding.delete(id);
    }
    return whole;
  }

  private fill(value: unknown): unknown {
    if (value === null || typeof value !== "object") return value;
    if (Array.isArray(value)) {
      for (let i = 0; i < value.length; i++) value[i] = this.fill(value[i]);
      return value;
    }
    const fields = value as Fields;
    if (Object.hasOwn(fields, nameKey)) {
      const id = String(fields[nameKey]);
      const record = this.received.get(id);
      if (!record) throw new Error(`The core named a record this page does not hold (${id})`);
      const copy = { ...record };
      const keys = Object.keys(copy);
      this.names.set(copy, { id, keys, values: keys.map((k) => copy[k]) });
      return copy;
    }
    for (const key of Object.keys(fields)) fields[key] = this.fill(fields[key]);
    return fields;
  }
}
