// The snippet form's rules: the eleven content types with their defaults, when a form is complete, and the
// Snippet built from it.
import { linkPattern } from "../../shared/cellDisplay";
import type { Snippet } from "../../shared/model";
import { repairTexts } from "../../shared/text";
import { isLiveSpecComplete, parseLiveSpec } from "../../live/liveDisplay";

export type ContentType =
  | "text"
  | "code"
  | "showcase"
  | "link"
  | "file"
  | "image"
  | "color"
  | "countdown"
  | "secret"
  | "live"
  | "command";

export const contentTypes: readonly { type: ContentType; label: string }[] = [
  { type: "text", label: "Text" },
  { type: "code", label: "Code" },
  { type: "showcase", label: "Showcase" },
  { type: "link", label: "Link" },
  { type: "file", label: "File/Folder" },
  { type: "image", label: "Image" },
  { type: "color", label: "Color" },
  { type: "countdown", label: "Countdown" },
  { type: "secret", label: "Secret" },
  { type: "live", label: "Live value" },
  { type: "command", label: "Command" },
];

export interface SnippetForm {
  name: string;
  content: string;
  description: string;
  content_type: string;
}

export const emptyForm: SnippetForm = { name: "", content: "", description: "", content_type: "text" };

export function formFromSnippet(s: Snippet): SnippetForm {
  return { name: s.name, content: s.content, description: s.description, content_type: s.content_type || "text" };
}

/** Today's date in the user's own time zone, as a date field gives it. */
export function localDateText(now: Date = new Date()): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

export function defaultContent(type: string, now?: Date): string {
  if (type === "color") return "#3b82f6";
  if (type === "countdown") return localDateText(now);
  return "";
}

const trimmedTypes = new Set(["text", "code", "secret", "showcase"]);
const colorPattern = /^#([0-9a-f]{3}|[0-9a-f]{6}|[0-9a-f]{8})$/i;
const datePattern = /^\d{4}-\d{2}-\d{2}/;

export function isContentComplete(type: string, content: string): boolean {
  switch (type) {
    case "image":
      return content !== "";
    case "color":
      return colorPattern.test(content);
    case "link":
      return linkPattern.test(content);
    case "countdown":
      return datePattern.test(content);
    case "live":
      return isLiveSpecComplete(parseLiveSpec(content));
    default:
      return content.trim() !== "";
  }
}

export function isFormComplete(form: SnippetForm): boolean {
  if (!isContentComplete(form.content_type, form.content)) return false;
  return form.content_type === "showcase" || form.name.trim() !== "";
}

/** The fields a form gives a snippet, new or edited; a pasted text's lone surrogates repaired. */
export function formFields(form: SnippetForm): Pick<Snippet, "name" | "content" | "description" | "content_type"> {
  const showcase = form.content_type === "showcase";
  return repairTexts({
    name: showcase ? form.content.trim() : form.name.trim(),
    content: trimmedTypes.has(form.content_type) ? form.content.trim() : form.content,
    description: showcase ? "" : form.description.trim(),
    content_type: form.content_type,
  });
}

export interface PlaceRect {
  col: number;
  row: number;
  colSpan: number;
  rowSpan: number;
}

export function buildSnippet(form: SnippetForm, rect: PlaceRect, now: number): Snippet {
  return {
    id: `snp-${now}`,
    ...formFields(form),
    col: rect.col,
    row: rect.row,
    col_span: rect.colSpan,
    row_span: rect.rowSpan,
  };
}

/** An edited snippet keeps every field it had and takes the form's four. Saving it from its editor is the
 * user's confirmation of what it does, so an imported snippet's mark goes. */
export function updateSnippet(snippet: Snippet, form: SnippetForm): Snippet {
  const { imported: _confirmed, ...kept } = snippet;
  return { ...kept, ...formFields(form) };
}

/** The colour a colour input can show: #rrggbb, or grey while the content is incomplete. */
export function pickerColor(content: string): string {
  if (!colorPattern.test(content)) return "#808080";
  const digits = content.slice(1);
  if (digits.length === 3) return `#${[...digits].map((d) => d + d).join("")}`.toLowerCase();
  return `#${digits.slice(0, 6)}`.toLowerCase();
}

/** Rows of a multi-line field: the content's lines plus one, within the type's bounds. */
export function fieldRows(content: string, min: number, max: number): number {
  return Math.max(min, Math.min(max, content.split("\n").length + 1));
}
