// The Library tab. Rendered inside SettingsContext; reads and edits the configuration through useSettings().
export function LibraryTab() {
  return <div className="tab-slot" />;
}
