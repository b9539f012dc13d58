// The Hotkey tab: the main hotkey, the overlay shortcuts and the page hotkeys. A new main hotkey is registered
// with update_hotkey first and written only once it works: one another program holds is named with its reason,
// and the core keeps the stored one in use. Page hotkeys are written at once and then registered anew, which
// reads them from the core's configuration. A combination another hotkey of the configuration already names
// is refused before anything happens; one the core could not register is named, with its reason, beside that
// hotkey. A combination is picked from the lists
// or recorded by pressing it; a recorded one is saved at once.
import { useState } from "react";
import { updateHotkey } from "../../shared/commands";
import { useHotkeyFailures } from "../../shared/hotkeyFailures";
import { defaultOverlayShortcuts, type AppConfig, type OverlayShortcuts } from "../../shared/model";
import { hotkeyOwner, takenWords } from "../../shared/pageHotkeys";
import { useSettings } from "../settingsApi";
import { HotkeyRecorder } from "./hotkeyRecorder";
import { useKeyListTypeAhead } from "./keyListTypeAhead";
import {
  hotkeyKeys,
  joinHotkeyText,
  modifierNames,
  overlayShortcutKeys,
  splitHotkeyText,
  toggleModifier,
  type SplitHotkey,
} from "./hotkeyText";
import "./tabText.css";
import "./hotkeyTab.css";

const overlayShortcutRows: readonly { key: keyof OverlayShortcuts; label: string; description: string }[] = [
  { key: "pin_toggle", label: "Pin Toggle", description: "Pin/unpin the overlay to keep it open" },
  { key: "page_picker", label: "Page Picker", description: "Open the page picker grid view" },
  { key: "screenshot", label: "Screenshot", description: "Capture the grid as PNG to clipboard" },
  { key: "open_settings", label: "Open Settings", description: "Open the settings window from the overlay" },
  { key: "search", label: "Search", description: "Search across all pages and snippets" },
];

interface PageEditor extends SplitHotkey {
  pageId: string;
}

const canSave = (h: SplitHotkey) => h.modifiers.length > 0 && h.key !== "";

/** A key list; a stored key that is not among the entries is offered as written, so the list shows it. */
function KeySelect(props: {
  className?: string;
  placeholder: string;
  label: string;
  value: string;
  onChange(key: string): void;
}) {
  const unlisted = props.value !== "" && !hotkeyKeys.includes(props.value);
  const typeAhead = useKeyListTypeAhead(hotkeyKeys, props.onChange);
  return (
    <select className={props.className} aria-label={props.label} value={props.value}
      onChange={(e) => props.onChange(e.target.value)} onKeyDown={typeAhead}>
      <option value="">{props.placeholder}</option>
      {hotkeyKeys.map((k) => (
        <option key={k} value={k}>
          {k}
        </option>
      ))}
      {unlisted && <option value={props.value}>{props.value}</option>}
    </select>
  );
}

/** An overlay shortcut's list; a stored value that is not among the entries is offered as written. */
function ShortcutSelect(props: { label: string; value: string; onChange(value: string): void }) {
  const typeAhead = useKeyListTypeAhead(overlayShortcutKeys, props.onChange);
  return (
    <select className="overlay-shortcut-select" aria-label={props.label} value={props.value}
      onChange={(e) => props.onChange(e.target.value)} onKeyDown={typeAhead}>
      {overlayShortcutKeys.map((k) => (
        <option key={k} value={k}>
          {k}
        </option>
      ))}
      {!overlayShortcutKeys.includes(props.value) && <option value={props.value}>{props.value}</option>}
    </select>
  );
}

function ModifierTicks(props: { small?: boolean; value: SplitHotkey; onChange(next: SplitHotkey): void }) {
  return (
    <>
      {modifierNames.map((name) => (
        <label key={name} className={props.small ? "modifier-btn-sm" : "modifier-btn"}>
          <input
            type="checkbox"
            checked={props.value.modifiers.includes(name)}
            onChange={(e) =>
              props.onChange({ ...props.value, modifiers: toggleModifier(props.value.modifiers, name, e.target.checked) })
            }
          />
          {name}
        </label>
      ))}
    </>
  );
}

export function HotkeyTab() {
  const { config, saveNow, scheduleSave } = useSettings();

  // The main editor follows the stored hotkey whenever it changes; an unchanged one leaves the user's entry.
  const [main, setMain] = useState(() => ({ source: config.hotkey, ...splitHotkeyText(config.hotkey) }));
  if (main.source !== config.hotkey) setMain({ source: config.hotkey, ...splitHotkeyText(config.hotkey) });
  const [pageEditor, setPageEditor] = useState<PageEditor | null>(null);
  // Why the last save was refused: the main hotkey's ("main") or a page's.
  const [refused, setRefused] = useState<{ of: string; words: string } | null>(null);
  const failures = useHotkeyFailures();

  const pageHotkeys = config.page_hotkeys ?? {};
  const shortcuts = config.overlay_shortcuts ?? defaultOverlayShortcuts;

  const registerAgain = async (hotkey: string, failurePrefix: string) => {
    try {
      await updateHotkey(hotkey);
    } catch (e) {
      console.error(failurePrefix, e);
    }
  };

  const saveMainHotkey = async (editor: SplitHotkey = main) => {
    if (!canSave(editor)) return;
    const text = joinHotkeyText(editor.modifiers, editor.key);
    const owner = hotkeyOwner({ ...config, hotkey: "" }, text, null);
    if (owner) return setRefused({ of: "main", words: takenWords(text, owner) });
    setRefused(null);
    try {
      await updateHotkey(text);
    } catch (e) {
      const reason = e instanceof Error ? e.message : String(e);
      return setRefused({ of: "main", words: `${text} is not working: ${reason}. ${config.hotkey} stays the hotkey.` });
    }
    await saveNow({ ...config, hotkey: text });
  };

  const writePageHotkeys = async (next: AppConfig) => {
    await saveNow(next);
    await registerAgain(next.hotkey, "Failed to update shortcuts:");
    setPageEditor(null);
  };

  const savePageHotkey = (editor: PageEditor) => {
    const text = canSave(editor) ? joinHotkeyText(editor.modifiers, editor.key) : "";
    const owner = hotkeyOwner(config, text, editor.pageId);
    if (owner) return setRefused({ of: editor.pageId, words: takenWords(text, owner) });
    setRefused(null);
    return writePageHotkeys({ ...config, page_hotkeys: { ...pageHotkeys, [editor.pageId]: text } });
  };

  const clearPageHotkey = (pageId: string) => {
    const rest = { ...pageHotkeys };
    delete rest[pageId];
    return writePageHotkeys({ ...config, page_hotkeys: rest });
  };

  const editPageHotkey = (pageId: string) => {
    setRefused(null);
    setPageEditor({ pageId, ...splitHotkeyText(pageHotkeys[pageId] ?? "") });
  };

  const recordMainHotkey = (text: string) => {
    const recorded = splitHotkeyText(text);
    setMain({ ...main, ...recorded });
    void saveMainHotkey(recorded);
  };

  const chooseShortcut = (key: keyof OverlayShortcuts, value: string) =>
    scheduleSave({ ...config, overlay_shortcuts: { ...shortcuts, [key]: value } });

  return (
    <div className="hotkey-tab">
      <p className="tab-description">Set the global hotkey to show/hide the overlay and configure per-page shortcuts.</p>

      <h3 className="hotkey-section-title">Main Hotkey</h3>
      {failures.main ? (
        <p className="tab-note hotkey-failure" role="alert">
          Not working: <code>{config.hotkey}</code> — {failures.main}
        </p>
      ) : (
        <p className="tab-note">
          Current: <code>{config.hotkey}</code>
        </p>
      )}
      <div className="hotkey-editor">
        <div className="modifier-keys">
          <h4>Modifiers (select at least one)</h4>
          <div className="modifier-grid">
            <ModifierTicks value={main} onChange={(next) => setMain({ ...main, ...next })} />
          </div>
        </div>
        <div className="main-key">
          <h4>Main Key</h4>
          <KeySelect placeholder="Select a key..." label="Main Key" value={main.key}
            onChange={(key) => setMain({ ...main, key })} />
        </div>
        <div className="hotkey-actions">
          <button type="button" className="save-hotkey-btn" disabled={!canSave(main)}
            onClick={() => void saveMainHotkey()}>
            Save Hotkey
          </button>
          <HotkeyRecorder label="Record Main Hotkey" onRecorded={recordMainHotkey} />
        </div>
        {refused?.of === "main" && (
          <p className="hotkey-refused" role="alert">
            {refused.words}
          </p>
        )}
      </div>

      <h3 className="hotkey-section-title">Overlay Shortcuts</h3>
      <p className="tab-note">Single-key shortcuts that work while the overlay is visible. These are not global hotkeys.</p>
      <div className="overlay-shortcuts-editor">
        {overlayShortcutRows.map((row) => (
          <div className="overlay-shortcut-row" key={row.key}>
            <div className="overlay-shortcut-info">
              <span className="overlay-shortcut-label">{row.label}</span>
              <span className="overlay-shortcut-desc">{row.description}</span>
            </div>
            <ShortcutSelect label={row.label} value={shortcuts[row.key]}
              onChange={(value) => chooseShortcut(row.key, value)} />
          </div>
        ))}
      </div>

      <h3 className="hotkey-section-title">Page Hotkeys</h3>
      <p className="tab-note">
        Hold a page hotkey to show the overlay on a specific page. Same press-to-show, release-to-hide behavior as the
        main hotkey.
      </p>
      <div className="page-hotkeys-list">
        {config.pages.map((page, i) => {
          const stored = pageHotkeys[page.id] ?? "";
          const editing = pageEditor?.pageId === page.id ? pageEditor : null;
          const failure = stored ? failures.pages[page.id] : undefined;
          return (
            <div className="page-hotkey-row" key={page.id} role="group" aria-label={`${i + 1}. ${page.name}`}>
              <span className="page-hotkey-name">
                {i + 1}. {page.name}
              </span>
              {editing ? (
                <div className="page-hotkey-editor">
                  <div className="page-hotkey-modifiers">
                    <ModifierTicks small value={editing} onChange={(next) => setPageEditor({ ...editing, ...next })} />
                  </div>
                  <KeySelect className="page-hotkey-select" placeholder="Key..." label="Page key" value={editing.key}
                    onChange={(key) => setPageEditor({ ...editing, key })} />
                  <button type="button" className="ge-btn ge-btn-sm ge-btn-primary" disabled={!canSave(editing)}
                    onClick={() => void savePageHotkey(editing)}>
                    Save
                  </button>
                  <HotkeyRecorder label="Record Page Hotkey"
                    onRecorded={(text) => {
                      const recorded = { ...editing, ...splitHotkeyText(text) };
                      setPageEditor(recorded);
                      void savePageHotkey(recorded);
                    }} />
                  <button type="button" className="ge-btn ge-btn-sm ge-btn-ghost" onClick={() => setPageEditor(null)}>
                    Cancel
                  </button>
                  {refused?.of === page.id && (
                    <p className="hotkey-refused" role="alert">
                      {refused.words}
                    </p>
                  )}
                </div>
              ) : (
                <div className="page-hotkey-display">
                  {stored ? (
                    <code className="page-hotkey-code">{stored}</code>
                  ) : (
                    <span className="page-hotkey-none">Not set</span>
                  )}
                  {failure && (
                    <span className="page-hotkey-failure" role="alert">
                      Not working: {failure}
                    </span>
                  )}
                  <button type="button" className="ge-btn ge-btn-sm" onClick={() => editPageHotkey(page.id)}>
                    Edit
                  </button>
                  {stored && (
                    <button type="button" className="ge-btn ge-btn-sm ge-btn-danger"
                      onClick={() => void clearPageHotkey(page.id)}>
                      Clear
                    </button>
                  )}
                </div>
              )}
            </div>
          );
        })}
      </div>
    </div>
  );
}
