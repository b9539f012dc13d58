// Reading a live snippet's content, the LiveSpec JSON text. Never throws.
export interface LiveSpec {
  url: string;
  json_path?: unknown;
  key_id?: string;
  [field: string]: unknown;
}

export function parseLiveSpec(text: string): LiveSpec | undefined {
  try {
    const value: unknown = JSON.parse(text);
    if (value && typeof value === "object" && !Array.isArray(value) && typeof (value as LiveSpec).url === "string") {
      return value as LiveSpec;
    }
  } catch {
    // Not JSON: no specification.
  }
  return undefined;
}

export function isLiveSpecComplete(spec: LiveSpec | undefined): boolean {
  if (!spec) return false;
  if (!/^https?:\/\/\S+$/.test(spec.url)) return false;
  return typeof spec.json_path === "string" && spec.json_path.trim() !== "";
}
