// A small cache of derived cell content (highlighted code, parsed Markdown), so that each content is
// worked out once, not at every redraw or page switch.

export class ContentCache<V> {
  private readonly entries = new Map<string, V>();

  constructor(private readonly limit: number) {}

  /** The value held for `key`, which then counts as the most recently used. */
  find(key: string): V | undefined {
    const hit = this.entries.get(key);
    if (hit !== undefined) {
      // Most recently used goes to the end; the oldest is dropped first.
      this.entries.delete(key);
      this.entries.set(key, hit);
    }
    return hit;
  }

  has(key: string): boolean {
    return this.entries.has(key);
  }

  delete(key: string): void {
    this.entries.delete(key);
  }

  set(key: string, value: V): void {
    this.entries.delete(key);
    this.entries.set(key, value);
    if (this.entries.size > this.limit) this.entries.delete(this.entries.keys().next().value as string);
  }

  get(key: string, make: (key: string) => V): V {
    const hit = this.find(key);
    if (hit !== undefined) return hit;
    const value = make(key);
    this.set(key, value);
    return value;
  }
}
