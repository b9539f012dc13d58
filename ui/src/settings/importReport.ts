// What the pages of an import do, read from the pages themselves: a sender writes the bundle's title and counts,
// so none of those is taken as a description of its contents.
import { parseLiveSpec } from "../live/liveDisplay";
import { markdownAddresses } from "../overlay/markdownLinks";
import type { Page } from "../shared/model";
import { isInlinePicture } from "../shared/pictureByAddress";
import { contentTypes } from "./snippet/snippetForm";

export interface PageReport {
  name: string;
  /** Snippet counts by type, in the order the types first appear. */
  byType: [string, number][];
  commands: string[];
  /** Link snippets and the links drawn in Markdown texts. */
  links: string[];
  /** Pictures named by an address rather than held: image snippets and Markdown images. */
  images: string[];
  files: string[];
  /** "METHOD address" of each live snippet, with its body when it has one. */
  live: string[];
  secrets: number;
}

// The overlay draws text, and any type it has no face of its own for, as Markdown.
const ownFaces = new Set<string>(contentTypes.map((t) => t.type).filter((t) => t !== "text"));

export function reportPage(page: Page): PageReport {
  const counts = new Map<string, number>();
  const report: PageReport = {
    name: page.name, byType: [], commands: [], links: [], images: [], files: [], live: [], secrets: 0,
  };
  for (const s of page.snippets) {
    counts.set(s.content_type, (counts.get(s.content_type) ?? 0) + 1);
    if (!ownFaces.has(s.content_type)) {
      const { links, images } = markdownAddresses(s.content);
      report.links.push(...links);
      report.images.push(...images);
    } else if (s.content_type === "command") report.commands.push(s.content);
    else if (s.content_type === "link") report.links.push(s.content);
    else if (s.content_type === "image" && !isInlinePicture(s.content)) report.images.push(s.content);
    else if (s.content_type === "file") report.files.push(s.content);
    else if (s.content_type === "secret") report.secrets++;
    else if (s.content_type === "live") {
      const spec = parseLiveSpec(s.content);
      const request = spec ? `${spec.method || "GET"} ${spec.url}` : "(unreadable live source)";
      report.live.push(spec?.body ? `${request} with body ${spec.body}` : request);
    }
  }
  report.byType = [...counts];
  return report;
}

/** Whether a page does anything beyond showing and copying text: runs, opens, fetches or holds secrets. */
export function reportNeedsCare(r: PageReport): boolean {
  return r.commands.length + r.links.length + r.images.length + r.files.length + r.live.length + r.secrets > 0;
}
