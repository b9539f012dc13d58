// Adding a library page: a copy of its template with fresh ids appended to the user's pages, and its id
// remembered (once) in added_library_pages, with the next free default page hotkey.
import type { LibraryPage } from "../../library";
import type { AppConfig, Page } from "../../shared/model";
import { buildPageBundle, reassignPageIds } from "../../shared/pageBundle";
import { withDefaultPageHotkeys } from "../../shared/pageHotkeys";

export function addLibraryPage(config: AppConfig, library: LibraryPage): { config: AppConfig; page: Page } {
  const bundle = buildPageBundle([library.page], library.name, library.description, "Kestrova");
  const [page] = reassignPageIds(bundle).pages;
  const added = config.added_library_pages ?? [];
  const next: AppConfig = {
    ...config,
    pages: [...config.pages, page],
    added_library_pages: added.includes(library.id) ? added : [...added, library.id],
  };
  return { config: withDefaultPageHotkeys(next, [page.id]), page };
}
