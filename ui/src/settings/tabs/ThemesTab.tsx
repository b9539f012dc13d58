// The Themes tab. Rendered inside SettingsContext; reads and edits the configuration through useSettings().
export function ThemesTab() {
  return <div className="tab-slot" />;
}
