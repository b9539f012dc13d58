// Small builders and a clipboard double for the overlay's tests.
import { vi } from "vitest";
import type { AppConfig, Page, Snippet } from "../shared/model";
import { defaultConfig } from "./fakeCore";

let nextId = 0;

export function snippet(fields: Partial<Snippet> = {}): Snippet {
  nextId += 1;
  return {
    id: `snp-${nextId}`,
    name: `Snippet ${nextId}`,
    content: `content ${nextId}`,
    description: "",
    content_type: "text",
    col: 0,
    row: 0,
    col_span: 1,
    row_span: 1,
    ...fields,
  };
}

/** Places the snippets left to right, top to bottom, one cell each, unless they carry a place. */
export function page(fields: Partial<Page> = {}, snippets: Snippet[] = []): Page {
  nextId += 1;
  return {
    id: `page-${nextId}`,
    name: `Page ${nextId}`,
    cell_budget: 24,
    snippets,
    ...fields,
  };
}

export function gridOf(cols: number, snippets: Partial<Snippet>[]): Snippet[] {
  return snippets.map((s, i) => snippet({ col: i % cols, row: Math.floor(i / cols), ...s }));
}

/** A configuration the migration leaves as it is. */
export function configWith(pages: Page[], fields: Partial<AppConfig> = {}): AppConfig {
  return {
    ...defaultConfig(),
    onboarding_completed: true,
    page_hotkeys: {},
    pages,
    ...fields,
  };
}

export interface ClipboardDouble {
  texts: string[];
  images: Blob[];
  writeText: ReturnType<typeof vi.fn>;
  write: ReturnType<typeof vi.fn>;
}

/** Puts a recording navigator.clipboard (and ClipboardItem) in place of jsdom's missing ones. */
export function installClipboard(): ClipboardDouble {
  const double: ClipboardDouble = {
    texts: [],
    images: [],
    writeText: vi.fn(async (text: string) => {
      double.texts.push(text);
    }),
    write: vi.fn(async (items: { types: string[]; getType(t: string): Promise<Blob> }[]) => {
      for (const item of items) double.images.push(await item.getType("image/png"));
    }),
  };
  Object.defineProperty(navigator, "clipboard", {
    value: { writeText: double.writeText, write: double.write },
    configurable: true,
  });
  class FakeClipboardItem {
    constructor(private readonly data: Record<string, Blob>) {}
    get types() {
      return Object.keys(this.data);
    }
    async getType(type: string) {
      return this.data[type];
    }
  }
  vi.stubGlobal("ClipboardItem", FakeClipboardItem);
  return double;
}
