// The Hotkey tab. Rendered inside SettingsContext; reads and edits the configuration through useSettings().
export function HotkeyTab() {
  return <div className="tab-slot" />;
}
