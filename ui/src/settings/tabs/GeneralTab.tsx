// The General tab. Rendered inside SettingsContext; reads and edits the configuration through useSettings().
export function GeneralTab() {
  return <div className="tab-slot" />;
}
