// The built-in library: 89 ready-made pages and the onboarding roles. Imported by the settings window and the
// onboarding page only; the overlay never loads it.
import { buildTemplate, type PageContent } from "./build";
import { catalog } from "./catalog";
import type { LibraryPage } from "./types";
import { devPages } from "./pages/dev";
import { devopsPages } from "./pages/devops";
import { dataPages } from "./pages/data";
import { designPages } from "./pages/design";
import { creativePages } from "./pages/creative";
import { writingPages } from "./pages/writing";
import { marketingPages } from "./pages/marketing";
import { videoPages } from "./pages/video";
import { productivityPages } from "./pages/productivity";
import { photoPages } from "./pages/photo";
import { audioPages } from "./pages/audio";
import { threeDPages } from "./pages/threeD";
import { starterPages } from "./pages/starters";

export type { LibraryPage, Role } from "./types";
export { roles } from "./roles";

const contents: Readonly<Record<string, PageContent>> = {
  ...devPages,
  ...devopsPages,
  ...dataPages,
  ...designPages,
  ...creativePages,
  ...writingPages,
  ...marketingPages,
  ...videoPages,
  ...productivityPages,
  ...photoPages,
  ...audioPages,
  ...threeDPages,
  ...starterPages,
};

function libraryPageOf(entry: (typeof catalog)[number]): LibraryPage {
  const content = contents[entry.id] ?? { description: "", rows: [] };
  const starter = entry.tags.includes("starter");
  const page = buildTemplate(
    {
      id: entry.id,
      stem: entry.stem ?? entry.id,
      name: entry.pageName ?? entry.name,
      cellBudget: entry.cellBudget,
      ...(starter ? { color: entry.color, emoji: entry.icon } : {}),
    },
    content.rows,
  );
  return { id: entry.id, name: entry.name, description: content.description, icon: entry.icon, tags: entry.tags, page };
}

export const libraryPagesById: ReadonlyMap<string, LibraryPage> = new Map(catalog.map((e) => [e.id, libraryPageOf(e)]));

export const libraryPages: readonly LibraryPage[] = [...libraryPagesById.values()];

export const libraryTags: readonly string[] = [...new Set(libraryPages.flatMap((p) => p.tags))].sort();

export function getLibraryPage(id: string): LibraryPage | undefined {
  return libraryPagesById.get(id);
}
