// Prints a configuration holding every page of the built-in library, as the settings window adds them.
import { libraryPages } from "../../ui/src/library";

const config = {
  pages: libraryPages.map((p) => p.page),
  added_library_pages: libraryPages.map((p) => p.id),
};
process.stdout.write(JSON.stringify(config));
