// The onboarding's second step, section by section: the suggested pages to keep, the main hotkey, the theme,
// and how the overlay is used.
import type { LibraryPage } from "../library";
import { builtInThemes, themePickerList } from "../shared/themes";
import { modifierWords, type HotkeyChoice } from "./onboardingModel";

export function PageChecklist({
  suggested,
  tickedPages,
  togglePage,
}: {
  suggested: readonly LibraryPage[];
  tickedPages: ReadonlySet<string>;
  togglePage(id: string): void;
}) {
  const threeCol = suggested.length > 8;
  const firstRowCount = threeCol ? 3 : 2;
  return (
    <section className="configure-section">
      <h2 className="configure-section-title">
        Pages<span className="section-hint">hover for details</span>
      </h2>
      <div className={`page-checklist${threeCol ? " three-col" : ""}`}>
        {suggested.map((page, i) => (
          <label key={page.id} className="page-check-item">
            <input type="checkbox" checked={tickedPages.has(page.id)} onChange={() => togglePage(page.id)} />
            <span className="page-check-icon" aria-hidden="true">
              {page.icon}
            </span>
            <span className="page-check-name">{page.name}</span>
            <span className={`page-check-desc${i < firstRowCount ? " first-row" : ""}`} role="tooltip">
              {page.description}
            </span>
          </label>
        ))}
      </div>
    </section>
  );
}

export function HotkeyPicker({
  hotkey,
  valid,
  keyOptions,
  toggleModifier,
  setHotkey,
}: {
  hotkey: HotkeyChoice;
  valid: boolean;
  keyOptions: readonly string[];
  toggleModifier(word: string): void;
  setHotkey(update: (current: HotkeyChoice) => HotkeyChoice): void;
}) {
  return (
    <section className="configure-section">
      <h2 className="configure-section-title">Global Hotkey</h2>
      <div className="hotkey-picker">
        <div className="hotkey-row">
          <div className="modifier-group">
            {modifierWords.map((word) => (
              <label key={word} className="modifier-chip">
                <input
                  type="checkbox"
                  checked={hotkey.modifiers.includes(word)}
                  onChange={() => toggleModifier(word)}
                />
                {word}
              </label>
            ))}
          </div>
          <span className="hotkey-plus">+</span>
          <select
            className="key-select"
            aria-label="Key"
            value={hotkey.key}
            onChange={(e) => setHotkey((current) => ({ ...current, key: e.target.value }))}
          >
            <option value="">Key...</option>
            {keyOptions.map((word) => (
              <option key={word} value={word}>
                {word}
              </option>
            ))}
          </select>
        </div>
        {valid && (
          <div className="hotkey-preview">
            <span>{[...hotkey.modifiers, hotkey.key].join(" + ")}</span>
          </div>
        )}
      </div>
    </section>
  );
}

export function ThemePicker({ theme, setTheme }: { theme: string; setTheme(id: string): void }) {
  return (
    <section className="configure-section">
      <h2 className="configure-section-title">Theme</h2>
      <div className="theme-picker">
        {themePickerList.map((choice) => {
          const colors = builtInThemes[choice.id];
          return (
            <button
              key={choice.id}
              type="button"
              className={`theme-chip${theme === choice.id ? " active" : ""}`}
              aria-pressed={theme === choice.id}
              onClick={() => setTheme(choice.id)}
            >
              <span
                className="theme-swatch"
                style={{
                  background: `linear-gradient(135deg, ${colors.bg_primary} 40%, ${colors.accent} 100%)`,
                }}
              />
              <span className="theme-name">{choice.name}</span>
            </button>
          );
        })}
      </div>
    </section>
  );
}

export function HowItWorks() {
  return (
    <section className="configure-section tutorial-section">
      <h2 className="configure-section-title">How it works</h2>
      <div className="tutorial-steps">
        <div className="tutorial-step">
          <span className="tutorial-num">1</span>
          <span>
            <strong>Hold</strong> your hotkey to show the overlay
          </span>
        </div>
        <div className="tutorial-step">
          <span className="tutorial-num">2</span>
          <span>
            <strong>Click</strong> any snippet to copy it
          </span>
        </div>
        <div className="tutorial-step">
          <span className="tutorial-num">3</span>
          <span>
            <strong>Release</strong> the hotkey to dismiss
          </span>
        </div>
      </div>
    </section>
  );
}
