// Pages that arrive in a bundle, made into records the core's configuration reader accepts. A bundle is outside
// input: one page without a name, a snippet list of the wrong kind or a position below zero would make every
// later save of the configuration fail, so each page is completed or dropped before it is shown or added.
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

function normalizeSnippet(value: unknown, position: number): Snippet | null {
  if (!isObject(value)) return null;
  const contentType = text(value.content_type, "text");
  let content = text(value.content, text(value.command, ""));
  if (contentType === "live") content = withoutKeyId(content);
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
    const snippets = Array.isArray(value.snippets) ? value.snippets : Array.isArray(value.commands) ? value.commands : [];
    const page: Page = {
      id: text(value.id, `page-imported-${i}`),
      name: text(value.name, ""),
      cell_budget: isU32(value.cell_budget) ? value.cell_budget : 24,
      snippets: snippets.map(normalizeSnippet).filter((s): s is Snippet => s !== null),
      color: optionalText(value.color),
      emoji: optionalText(value.emoji),
      kind: optionalText(value.kind),
      clipboard_config: normalizeClipboardConfig(value.clipboard_config),
    };
    const migrated = migratePage(page).page;
    const { cols, rows } = layoutForBudget(migrated.cell_budget);
    const fitted = fitToGrid(migrated.snippets, cols, rows);
    out.push(fitted === migrated.snippets ? migrated : { ...migrated, snippets: fitted });
  });
  return out;
}
