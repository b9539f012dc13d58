// The snippet editor's "Browse File" and "Browse Folder": the path the user chose, or null when the picker was
// cancelled or failed (then the form stays as it was).
import { invoke } from "../shared/bridge";

async function pick(command: "pick_file_cmd" | "pick_folder_cmd"): Promise<string | null> {
  try {
    const path = await invoke<string | null>(command);
    return typeof path === "string" && path !== "" ? path : null;
  } catch {
    return null;
  }
}

export const browseFile = (): Promise<string | null> => pick("pick_file_cmd");
export const browseFolder = (): Promise<string | null> => pick("pick_folder_cmd");
