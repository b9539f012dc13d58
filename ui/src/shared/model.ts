// The configuration records in the JSON form the core sends and stores. Optional fields that the stored
// file lacks arrive as null; the optional keys of Page and Snippet marked "omitted" may be missing.

export interface ThemeColors {
  bg_primary: string;
  bg_secondary: string;
  bg_card: string;
  text_primary: string;
  text_secondary: string;
  accent: string;
  accent_hover: string;
  border: string;
}

export interface SavedTheme {
  id: string;
  name: string;
  colors: ThemeColors;
  glass?: boolean | null;
}

export interface OverlayShortcuts {
  pin_toggle: string;
  page_picker: string;
  screenshot: string;
  open_settings: string;
  search: string;
}

/** The shortcuts in force when a configuration has none. */
export const defaultOverlayShortcuts: Readonly<OverlayShortcuts> = {
  pin_toggle: "P",
  page_picker: "Tab",
  screenshot: "S",
  open_settings: "O",
  search: "/",
};

export interface ClipboardConfig {
  buffer_size: number;
  include_text: boolean;
  include_images: boolean;
}

export interface Snippet {
  id: string;
  name: string;
  content: string;
  description: string;
  content_type: string;
  size?: string | null;
  col: number | null;
  row: number | null;
  col_span: number;
  row_span: number;
  /** Set on a live, command or file snippet of an imported page until the user confirms it in its editor;
   * a live one is not fetched meanwhile. */
  imported?: boolean | null;
}

export interface Page {
  id: string;
  name: string;
  cell_budget: number;
  snippets: Snippet[];
  color?: string | null;
  emoji?: string | null;
  kind?: string | null;
  clipboard_config?: ClipboardConfig | null;
}

export interface AppConfig {
  hotkey: string;
  pages: Page[];
  theme: string;
  custom_theme?: ThemeColors | null;
  saved_themes?: SavedTheme[] | null;
  page_hotkeys?: Record<string, string> | null;
  pin_enabled?: boolean | null;
  overlay_shortcuts?: OverlayShortcuts | null;
  added_library_pages?: string[] | null;
  onboarding_completed?: boolean | null;
  analytics_enabled?: boolean | null;
  install_id?: string | null;
  install_date?: string | null;
  last_ping_date?: string | null;
  personas_selected?: string[] | null;
  usage_tracking_enabled?: boolean | null;
}

/** One live snippet's state as the core sends it. */
export interface LiveEntry {
  value: unknown;
  fetched_at: number | null;
  error: string | null;
  loading: boolean;
}

/** Live entries by snippet id. */
export type LiveValues = Record<string, LiveEntry>;

export type ClipboardItem =
  | { type: "text"; text: string }
  | { type: "image"; data_url: string; width: number; height: number };

export const appVersion = "0.3.2";
