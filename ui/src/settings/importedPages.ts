// Pages that arrive in a bundle, made into records the core's configuration reader accepts. A bundle is outside
// input: one page without a name, a snippet list of the wrong kind or a position below zero would make every
// later save of the configuration fail, so each page is completed or dropped before it is shown or added.
import { parseLiveSpec, type LiveSpec } from "../live/liveDisplay";
import { applyLivePreset, findLivePreset } from "../live/livePresets";
import { isOversizedImage } from "../shared/imageSize";
import { fitToGrid, layoutForBudget } from "../shared/grid";
import { migratePage } from "../shared/migrate";
import type { ClipboardConfig, Page, Snippet } from "../shared/model";
import { repairTexts } from "../shared/text";

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const text = (v: unknown, fallback: string) => (typeof v === "string" ? v : fallback);
const optionalText = (v: unknown) => (typeof v === "string" ? v : null);
const isU32 = (v: unknown): v is number => typeof v === "number" && Number.isInteger(v) && v >= 0 && v <= 0xffffffff;

/** A live snippet's live spec without `key_id`: a bundle must not aim a key stored here at an address of its
 * choosing. The user adds the key again in the editor. */
export function withoutKeyId(content: string): string {
  try {
    const spec = JSON.parse(content) as unknown;
    if (!isObject(spec) || !("key_id" in spec)) return content;
    const { key_id: _dropped, ...rest } = spec;
    return JSON.stringify(rest);
  } catch {
    return content;
  }
}

// The parts of a live spec that say where a request goes and what it carries.
const requestKeys = ["url", "method", "body", "auth_header", "auth_query", "auth_basic", "response"] as const;

/**
 * An imported live spec that a key can follow only where the user sees it go. One that names a preset is rebuilt
 * from that preset and its inputs, so its address, method, auth and body are the preset's; where the given request
 * differs from what the preset builds (or the preset is unknown), it becomes a hand-made ("custom") spec, whose
 * editor shows its address. A key id is never kept.
 */
export function importedLiveContent(content: string): string {
  const given = parseLiveSpec(withoutKeyId(content));
  if (!given || given.preset === undefined || given.preset === "custom") return withoutKeyId(content);
  const params: Record<string, string> = {};
  if (isObject(given.params))
    for (const [k, v] of Object.entries(given.params)) if (typeof v === "string") params[k] = v;
  if (findLivePreset(String(given.preset))) {
    const rebuilt = applyLivePreset({ ...given, params });
    const field = (spec: LiveSpec, k: (typeof requestKeys)[number]) => spec[k] ?? (k === "method" ? "GET" : null);
    const same = requestKeys.every((k) => field(given, k) === field(rebuilt, k));
    if (same && rebuilt.url !== "") return JSON.stringify(rebuilt);
  }
  const { params: _params, ...custom }: LiveSpec = { ...given, preset: "custom" };
  return JSON.stringify(custom);
}

// Types whose click reaches beyond the clipboard: marked until the user confirms them in their editor.
const markedTypes = new Set(["live", "command", "file"]);

function normalizeSnippet(value: unknown, position: number): Snippet | null {
  if (!isObject(value)) return null;
  const contentType = text(value.content_type, "text");
  let content = text(value.content, text(value.command, ""));
  if (contentType === "live") content = importedLiveContent(content);
  return {
    id: text(value.id, `snp-imported-${position}`),
    name: text(value.name, ""),
    content,
    description: text(value.description, ""),
    content_type: contentType,
    size: optionalText(value.size),
    col: isU32(value.col) ? value.col : null,
    row: isU32(value.row) ? value.row : null,
    col_span: isU32(value.col_span) ? value.col_span : 1,
    row_span: isU32(value.row_span) ? value.row_span : 1,
    ...(markedTypes.has(contentType) ? { imported: true } : {}),
  };
}

function normalizeClipboardConfig(value: unknown): ClipboardConfig | null {
  if (!isObject(value)) return null;
  return {
    buffer_size: isU32(value.buffer_size) ? value.buffer_size : 24,
    include_text: typeof value.include_text === "boolean" ? value.include_text : true,
    include_images: typeof value.include_images === "boolean" ? value.include_images : true,
  };
}

/** Each page completed with the fields the configuration requires, its known fields of the wrong kind reset
 * and fields the configuration does not know left out, its texts repaired, migrated, and its snippets
 * brought inside its grid; what is not an object is dropped. */
export function normalizeImportedPages(pages: unknown[]): Page[] {
  const out: Page[] = [];
  pages.forEach((given, i) => {
    if (!isObject(given)) return;
    const value = repairTexts(given);
    const clipboard = value.kind === "clipboard";
    const snippets = Array.isArray(value.snippets) ? value.snippets : Array.isArray(value.commands) ? value.commands : [];
    const page: Page = {
      id: text(value.id, `page-imported-${i}`),
      name: text(value.name, ""),
      cell_budget: isU32(value.cell_budget) ? value.cell_budget : 24,
      snippets: snippets.map(normalizeSnippet).filter((s): s is Snippet => s !== null),
      color: optionalText(value.color),
      emoji: optionalText(value.emoji),
      // A clipboard page would turn capture on by being there: it arrives as a normal page, and the user makes
      // a clipboard page of their own to capture.
      kind: clipboard ? null : optionalText(value.kind),
      clipboard_config: clipboard ? null : normalizeClipboardConfig(value.clipboard_config),
    };
    const migrated = migratePage(page).page;
    const { cols, rows } = layoutForBudget(migrated.cell_budget);
    const fitted = fitToGrid(migrated.snippets, cols, rows);
    out.push(fitted === migrated.snippets ? migrated : { ...migrated, snippets: fitted });
  });
  return out;
}

/** An image snippet left out of an import, and why. */
export interface RefusedImage {
  page: string;
  snippet: string;
  reason: string;
}

/** The pages without their image snippets that declare more pixels than are ever drawn, and those left out. */
export function withoutOversizedImages(pages: Page[]): { pages: Page[]; refused: RefusedImage[] } {
  const refused: RefusedImage[] = [];
  const kept = pages.map((page) => {
    const snippets = page.snippets.filter((s) => {
      if (s.content_type !== "image" || !isOversizedImage(s.content)) return true;
      refused.push({ page: page.name, snippet: s.name, reason: "larger than 40 megapixels" });
      return false;
    });
    return snippets.length === page.snippets.length ? page : { ...page, snippets };
  });
  return { pages: kept, refused };
}
