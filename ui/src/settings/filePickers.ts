// The snippet editor's "Browse File" and "Browse Folder": the path the user chose, or null when the picker was
// cancelled or failed (then the form stays as it was).
import { pickFile, pickFolder } from "../shared/commands";

async function pick(ask: () => Promise<string | null>): Promise<string | null> {
  try {
    const path = await ask();
    return typeof path === "string" && path !== "" ? path : null;
  } catch {
    return null;
  }
}

export const browseFile = (): Promise<string | null> => pick(pickFile);
export const browseFolder = (): Promise<string | null> => pick(pickFolder);
