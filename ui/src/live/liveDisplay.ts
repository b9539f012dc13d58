// Reading a live snippet's content and showing its value: shared by the overlay's live cells and the
// settings window's live editor, so it holds no preset data.

/** A live specification as the front end reads and writes it: the core's keys and the front end's own. */
export interface LiveSpec {
  url: string;
  method?: string | null;
  body?: string | null;
  auth_header?: string | null;
  auth_query?: string | null;
  auth_basic?: string | null;
  response?: string | null;
  key_id?: string | null;
  json_path?: string;
  interval_min?: number | null;
  /** The preset that built it, or "custom" for an address entered by hand. */
  preset?: string;
  /** The preset's input values by input id. */
  params?: Record<string, string>;
  /** "number", "currency", "cents_currency" or "text". */
  format?: string;
  /** Lower-case currency code of the two money formats. */
  currency?: string;
  [key: string]: unknown;
}

/** The live spec held in a snippet's content, or null when the text is not a JSON object with a text `url`. */
export function parseLiveSpec(content: string): LiveSpec | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(content);
  } catch {
    return null;
  }
  if (typeof parsed !== "object" || parsed === null || Array.isArray(parsed)) return null;
  return typeof (parsed as { url?: unknown }).url === "string" ? (parsed as LiveSpec) : null;
}

/** Whether the live spec can be fetched and tested: an http(s) address without blanks and a field path. */
export function isLiveSpecComplete(spec: LiveSpec | null | undefined): boolean {
  if (!spec) return false;
  return /^https?:\/\/\S+$/.test(spec.url) && typeof spec.json_path === "string" && spec.json_path.trim() !== "";
}

/** A path that found nothing reads as a hint for preset users; a hand-made address keeps the core's wording. */
export function friendlyLiveError(error: string, spec: LiveSpec | null | undefined): string {
  if (spec && spec.preset !== "custom" && (error.startsWith("No field") || error.includes("is empty in the response"))) {
    return "Nothing found — check the details";
  }
  return error;
}

// A page of live cells formats every value once a second: formatters are made once per set of options.
const formatters = new Map<string, Intl.NumberFormat>();

function formatter(locales: Intl.LocalesArgument, options: Intl.NumberFormatOptions): Intl.NumberFormat {
  const key = `${String(locales)}|${JSON.stringify(options)}`;
  let f = formatters.get(key);
  if (!f) {
    f = new Intl.NumberFormat(locales, options);
    formatters.set(key, f);
  }
  return f;
}

function valueAsText(value: unknown): string {
  if (typeof value === "string") return value;
  if (typeof value === "number" || typeof value === "boolean") return String(value);
  return JSON.stringify(value) ?? String(value);
}

function plainNumber(n: number, small: boolean, locales: Intl.LocalesArgument): string {
  return formatter(locales, small ? { maximumSignificantDigits: 4 } : {}).format(n);
}

function moneyText(amount: number, small: boolean, currency: string | undefined, locales: Intl.LocalesArgument): string {
  const code = currency ? currency.toUpperCase() : "USD";
  try {
    const magnitude = Math.abs(amount);
    if (magnitude > 0 && magnitude < 1) {
      return formatter(locales, { style: "currency", currency: code, maximumSignificantDigits: 4 }).format(amount);
    }
    const maximumFractionDigits = magnitude >= 1000 ? 0 : 2;
    const usual = formatter(locales, { style: "currency", currency: code }).resolvedOptions().minimumFractionDigits ?? 2;
    return formatter(locales, {
      style: "currency",
      currency: code,
      minimumFractionDigits: Math.min(usual, maximumFractionDigits),
      maximumFractionDigits,
    }).format(amount);
  } catch (err) {
    // A code the formatter does not take (not three letters): the plain amount and the code as written.
    if (!(err instanceof RangeError)) throw err;
    return `${plainNumber(amount, small, locales)} ${(currency ?? "").toUpperCase()}`.trim();
  }
}

/**
 * The text of a live value. `locales` is the web engine's default locale unless given (tests pin one).
 * Numbers and numeric texts follow `format`; anything that is not a finite number shows as it is.
 */
export function formatLiveValue(
  value: unknown,
  format?: string | null,
  currency?: string | null,
  locales?: Intl.LocalesArgument,
): string {
  if (value === null || value === undefined) return "—";
  if (format === "text" || typeof value === "boolean") return valueAsText(value);
  const n = typeof value === "number" ? value : typeof value === "string" ? Number(value) : Number.NaN;
  if (!Number.isFinite(n)) return valueAsText(value);
  const small = n !== 0 && Math.abs(n) < 1;
  if (format === "currency" || format === "cents_currency") {
    return moneyText(format === "cents_currency" ? n / 100 : n, small, currency ?? undefined, locales);
  }
  return plainNumber(n, small, locales);
}

/** How old a value fetched at `fetchedAt` is at `now` (both milliseconds since the epoch): "just now", "5m ago"… */
export function liveAgeText(fetchedAt: number, now: number = Date.now()): string {
  const s = Math.max(0, Math.round((now - fetchedAt) / 1000));
  if (s < 45) return "just now";
  const m = Math.round(s / 60);
  if (m < 60) return `${m}m ago`;
  const h = Math.round(m / 60);
  if (h < 48) return `${h}h ago`;
  return `${Math.round(h / 24)}d ago`;
}
