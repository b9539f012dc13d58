// What the settings window's root offers its tabs: the one copy of the configuration and the ways to change it.
// Every edit builds a new AppConfig from `config` (copies of the changed records, the rest shared) and hands it
// to scheduleSave (written 300 ms after the last call) or saveNow (written at once; resolves when the write has
// finished, never rejects). Nothing edits the copy in place.
import { createContext, useContext } from "react";
import type { AppConfig } from "../shared/model";

export type TabId = "pages" | "library" | "themes" | "hotkey" | "general" | "insights";
export type ToastType = "success" | "error";

export interface SettingsApi {
  /** The current copy; always loaded once a tab is shown. */
  config: AppConfig;
  scheduleSave(next: AppConfig): void;
  saveNow(next: AppConfig): Promise<void>;
  showToast(message: string, type: ToastType, detail?: string): void;
  selectedPageId: string | null;
  selectPage(id: string | null): void;
  switchTab(tab: TabId): void;
  /** The tab shown now; a kept-alive tab uses it to drop what must not outlive a visit. */
  activeTab: TabId;
}

export const SettingsContext = createContext<SettingsApi | null>(null);

/** The root's operations; only for components rendered inside the settings window. */
export function useSettings(): SettingsApi {
  const api = useContext(SettingsContext);
  if (!api) throw new Error("useSettings outside the settings window");
  return api;
}
