// The core's commands as typed functions: the one place that names them (the names are the wire's, the same as
// in the core's command table). Each goes through the bridge and answers as `invoke` does: resolves with the
// core's answer, rejects with its failure text. Callers decide what a failure means for them.
import { invoke } from "./bridge";
import type { AppConfig, ClipboardItem, LiveValues } from "./model";
import type { HotkeyFailures } from "./hotkeyFailures";
import type { UsageStats } from "../settings/tabs/insights";
import type { LiveTestResult } from "../live/LiveEditor";
import type { ConfigFileNotice } from "./ConfigNotice";

// The configuration

export const getConfig = () => invoke<AppConfig>("get_config");
export const saveConfig = (config: AppConfig) => invoke<void>("save_config_cmd", { config });
export const updateHotkey = (hotkey: string) => invoke<void>("update_hotkey", { hotkey });
export const getHotkeyFailures = () => invoke<HotkeyFailures>("get_hotkey_failures");
export const completeOnboarding = () => invoke<void>("complete_onboarding");
export const getConfigNotices = () => invoke<ConfigFileNotice[]>("get_config_notices");
/** Keeps an unreadable config.json aside and lets saves write a new one; answers where the old file went. */
export const startConfigAfresh = () => invoke<string>("start_config_afresh");

// The overlay

export const hideOverlay = () => invoke<void>("hide_overlay");
export const setPinned = (pinned: boolean) => invoke<void>("set_pinned", { pinned });
export const openSettings = () => invoke<void>("open_settings");
export const trayShown = () => invoke<boolean>("tray_shown");
export const recordSnippetUse = (pageId: string, snippetId: string) =>
  invoke<void>("record_snippet_use", { pageId, snippetId });
export const runCommand = (command: string) => invoke<string>("run_command_cmd", { command });
export const quitApp = () => invoke<void>("quit_app");
/** Copies a secret marked as one, so that clipboard histories (ours too) never keep it. */
export const copySecret = (text: string) => invoke<void>("copy_secret_cmd", { text });
/** Copies a text as drawn from its markup: `text` for plain pastes, `html` beside it as text/html. */
export const copyRichText = (text: string, html: string) => invoke<void>("copy_rich_text_cmd", { text, html });

/** What opening a file snippet's path would do; rejects a path that is not a full one. */
export interface FileToOpen {
  path: string;
  needsAsking: boolean;
  outsideHome: boolean;
  executable: boolean;
  program: string | null;
}
export const checkFileToOpen = (path: string) => invoke<FileToOpen>("check_file_to_open_cmd", { path });

// The clipboard history

export const getClipboardHistory = () => invoke<ClipboardItem[]>("get_clipboard_history");
export const restoreClipboardItem = (index: number) => invoke<void>("restore_clipboard_item", { index });
export const clearClipboardHistory = () => invoke<void>("clear_clipboard_history");

// Live values and their keys

export const getLiveValues = () => invoke<LiveValues>("get_live_values");
export const setLiveEnabled = (enabled: boolean) => invoke<void>("set_live_enabled", { enabled });
export const hasLiveKey = (keyId: string) => invoke<boolean>("has_live_key", { keyId });
/** `url` is the address the key's snippet sends it to: the key is bound to its origin at once. */
export const setLiveKey = (keyId: string, key: string, url?: string) =>
  invoke<void>("set_live_key", { keyId, key, ...(url === undefined ? {} : { url }) });
export const deleteLiveKey = (keyId: string) => invoke<void>("delete_live_key", { keyId });
export const testLiveSpec = (spec: string, key: string | null) =>
  invoke<LiveTestResult>("test_live_spec", { spec, key });

// Usage figures

export const getUsageStats = () => invoke<UsageStats>("get_usage_stats");
export const clearUsageHistory = () => invoke<void>("clear_usage_history");

// Files the user chooses

export const pickFile = () => invoke<string | null>("pick_file_cmd");
export const pickFolder = () => invoke<string | null>("pick_folder_cmd");
export const exportPages = (pagesJson: string, defaultFilename: string) =>
  invoke<string>("export_pages_cmd", { pagesJson, defaultFilename });
export const importPages = () => invoke<string>("import_pages_cmd");

// The window

export const startWindowDragging = () => invoke<void>("plugin:window|start_dragging");
/** GTK's own pop-ups and dialogs follow the theme's side. */
export const setToolkitTheme = (value: "light" | "dark") => invoke<void>("plugin:window|set_theme", { value });
/** A part of the page, in CSS pixels of its viewport, as the window has drawn it: a PNG data address. */
export const snapshotPage = (rect: { x: number; y: number; width: number; height: number }) =>
  invoke<string>("plugin:webview|snapshot", rect);
