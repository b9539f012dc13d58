// Page export, import and share links in the settings window. The Pages tab calls the three actions, the root
// hands "deep-link-open" to openImportLink and renders ExchangeLayer (the export dialog and the import preview)
// above the content.
import type { SettingsApi } from "./settingsApi";

export function exportPages(_api: SettingsApi, _pageIds: string[]): void {}

export function sharePages(_api: SettingsApi, _pageIds: string[]): void {}

/** The sidebar's "Export": the export dialog with every page ticked. */
export function openExportDialog(_api: SettingsApi): void {}

export function importPagesFromFile(_api: SettingsApi): void {}

export function openImportLink(_api: SettingsApi, _url: string): void {}

export function ExchangeLayer() {
  return null;
}
