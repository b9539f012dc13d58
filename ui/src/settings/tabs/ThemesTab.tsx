// The Themes tab: the built-in and saved themes, the editor of the saved theme in use and a preview of the
// theme in use. It keeps no state of its own: which theme the editor shows follows from `theme`.
import { useSettings } from "../settingsApi";
import { useEffect, useState } from "react";
import { cssColorOr, isCssColor } from "../../shared/cssColor";
import type { SavedTheme, ThemeColors } from "../../shared/model";
import { builtInThemes, isLightColor, resolveThemeColors, themeColorLabels, themePickerList } from "../../shared/themes";
import { ThemePreview } from "./ThemePreview";
import {
  activeSavedTheme,
  chooseTheme,
  deleteTheme,
  duplicateTheme,
  fallbackThemeId,
  maxSavedThemes,
  maxThemeNameLength,
  newTheme,
  renameTheme,
  setThemeColor,
  toggleGlass,
} from "./themeEdits";
import "./tabText.css";
import "./themesTab.css";

function SunIcon() {
  return (
    <svg className="theme-mode-icon" width="12" height="12" viewBox="0 0 24 24" fill="none" stroke="currentColor"
      strokeWidth="2" strokeLinecap="round" aria-hidden="true">
      <circle cx="12" cy="12" r="4" />
      <path d="M12 2v2M12 20v2M4.9 4.9l1.4 1.4M17.7 17.7l1.4 1.4M2 12h2M20 12h2M4.9 19.1l1.4-1.4M17.7 6.3l1.4-1.4" />
    </svg>
  );
}

function MoonIcon() {
  return (
    <svg className="theme-mode-icon" width="12" height="12" viewBox="0 0 24 24" fill="none" stroke="currentColor"
      strokeWidth="2" strokeLinejoin="round" aria-hidden="true">
      <path d="M21 12.8A9 9 0 1 1 11.2 3a7 7 0 0 0 9.8 9.8z" />
    </svg>
  );
}

/** The picker's colour input takes only "#rrggbb"; anything else shows black there. */
const pickerValue = (color: string) => (/^#[0-9a-f]{6}$/i.test(color) ? color : "#000000");

/**
 * A colour as typed is taken once it is one, and a "#" colour once it has all six (or eight) digits: the
 * shorter forms on the way there ("#8b5", "#8b5c") are colours too and would repaint the window at each key.
 * What is left when the field is left is taken if it is a colour, else the field shows the colour in force.
 */
export function settledColor(text: string, leaving: boolean): boolean {
  if (!isCssColor(text)) return false;
  return leaving || !text.trim().startsWith("#") || /^#([0-9a-f]{6}|[0-9a-f]{8})$/i.test(text.trim());
}

function ColorText({ id, value, onColor }: { id: string; value: string; onColor(v: string): void }) {
  const [draft, setDraft] = useState(value);
  useEffect(() => setDraft(value), [value]);
  return (
    <input
      id={id}
      type="text"
      className="color-text"
      spellCheck={false}
      value={draft}
      onChange={(e) => {
        setDraft(e.target.value);
        if (settledColor(e.target.value, false)) onColor(e.target.value);
      }}
      onBlur={() => {
        if (draft === value) return;
        if (settledColor(draft, true)) onColor(draft);
        else setDraft(value);
      }}
    />
  );
}

const fullReason = `${maxSavedThemes} saved themes is the most there can be: delete one to duplicate another.`;

function ThemeEditor({ theme }: { theme: SavedTheme }) {
  const { config, scheduleSave } = useSettings();
  const full = (config.saved_themes ?? []).length >= maxSavedThemes;
  const setColor = (key: keyof ThemeColors, value: string) => scheduleSave(setThemeColor(config, theme.id, key, value));
  return (
    <div className="custom-theme-editor">
      <div className="custom-theme-header">
        <input
          className="custom-theme-name"
          type="text"
          aria-label="Theme name"
          placeholder="Theme name"
          maxLength={maxThemeNameLength}
          value={theme.name}
          onChange={(e) => scheduleSave(renameTheme(config, theme.id, e.target.value))}
        />
        <div className="custom-theme-actions">
          <button
            type="button"
            disabled={full}
            aria-describedby={full ? "custom-theme-limit" : undefined}
            onClick={() => scheduleSave(duplicateTheme(config, theme.id, Date.now()))}
          >
            Duplicate
          </button>
          <button type="button" className="danger" onClick={() => scheduleSave(deleteTheme(config, theme.id))}>
            Delete
          </button>
        </div>
      </div>
      {full && (
        <p id="custom-theme-limit" className="custom-theme-limit">
          {fullReason}
        </p>
      )}
      <label className="glass-toggle">
        <input
          type="checkbox"
          checked={theme.glass === true}
          onChange={() => scheduleSave(toggleGlass(config, theme.id))}
        />
        <span className="glass-toggle-text">
          <span className="glass-toggle-label">Glass effect</span>
          <span className="glass-toggle-hint">Translucent cards with blur and specular highlights</span>
        </span>
      </label>
      <div className="color-grid">
        {themeColorLabels.map(({ key, label }) => (
          <div className="color-input" key={key}>
            <label htmlFor={`theme-color-${key}`}>{label}</label>
            <div className="color-input-fields">
              <input
                type="color"
                aria-label={`${label} color`}
                value={pickerValue(theme.colors[key])}
                onChange={(e) => setColor(key, e.target.value)}
              />
              <ColorText id={`theme-color-${key}`} value={theme.colors[key]} onColor={(v) => setColor(key, v)} />
            </div>
          </div>
        ))}
      </div>
    </div>
  );
}

export function ThemesTab() {
  const { config, scheduleSave } = useSettings();
  const saved = config.saved_themes ?? [];
  const editing = activeSavedTheme(config);
  const previewColors = resolveThemeColors(config.theme || fallbackThemeId, config.saved_themes);
  const choose = (id: string) => scheduleSave(chooseTheme(config, id));

  return (
    <div className="themes-tab">
      <p className="tab-description">Choose a theme for the overlay.</p>
      <ThemePreview colors={previewColors} />
      <div className="theme-grid">
        {themePickerList.map(({ id, name }) => (
          <button
            type="button"
            key={id}
            className={`theme-btn${config.theme === id ? " active" : ""}`}
            aria-pressed={config.theme === id}
            onClick={() => choose(id)}
          >
            {isLightColor(builtInThemes[id].bg_primary) ? <SunIcon /> : <MoonIcon />}
            <span>{name}</span>
          </button>
        ))}
        {saved.map((t) => (
          <button
            type="button"
            key={t.id}
            className={`theme-btn theme-btn-custom${config.theme === t.id ? " active" : ""}`}
            aria-pressed={config.theme === t.id}
            aria-label={t.name || "Unnamed theme"}
            onClick={() => choose(t.id)}
          >
            <span className="theme-swatch-row">
              {[t.colors.bg_primary, t.colors.accent, t.colors.bg_card].map((c, i) => (
                <span className="theme-swatch" key={i} style={{ backgroundColor: cssColorOr(c, undefined) }} />
              ))}
            </span>
            <span className="theme-btn-name">{t.name}</span>
          </button>
        ))}
        {saved.length < maxSavedThemes && (
          <button type="button" className="theme-btn theme-btn-add" onClick={() => scheduleSave(newTheme(config, Date.now()))}>
            + New Theme
          </button>
        )}
      </div>
      {editing && <ThemeEditor key={editing.id} theme={editing} />}
    </div>
  );
}
