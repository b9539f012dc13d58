// A change that gives pages their hotkeys is written at once and then registered: the core registers the
// shortcuts from the configuration it holds.
import { updateHotkey } from "../shared/commands";
import type { AppConfig } from "../shared/model";

/** Writes `config` and registers its shortcuts anew; gives the core's failure text, or null. */
export async function saveAndRegister(saveNow: (c: AppConfig) => Promise<unknown>, config: AppConfig): Promise<string | null> {
  await saveNow(config);
  try {
    await updateHotkey(config.hotkey);
    return null;
  } catch (error) {
    console.error("Failed to update shortcuts:", error);
    return String(error);
  }
}
