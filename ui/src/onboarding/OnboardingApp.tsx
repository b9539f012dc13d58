// The onboarding page: the user's roles, then the suggested pages, the main hotkey and the theme; finishing
// writes the first configuration and hands over to the core.
import { useEffect, useRef, useState, type MouseEvent, type RefObject } from "react";
import { roles } from "../library";
import { listen } from "../shared/bridge";
import { completeOnboarding, saveConfig, updateHotkey } from "../shared/commands";
import { ConfigNotice } from "../shared/ConfigNotice";
import { ReloadNotice } from "../shared/ReloadNotice";
import { applyTheme } from "../shared/themes";
import { useCoreConfig } from "../shared/useCoreConfig";
import { HotkeyPicker, HowItWorks, PageChecklist, ThemePicker } from "./ConfigureSections";
import { startWindowDrag } from "./windowDrag";
import {
  collectSuggestedPages,
  hotkeyText,
  isHotkeyValid,
  keyWords,
  onboardedConfig,
  parseHotkey,
  type HotkeyChoice,
} from "./onboardingModel";

export const initialTheme = "ember";
const initialHotkey: HotkeyChoice = { modifiers: ["Ctrl"], key: "Space" };

type Step = "personas" | "configure" | "done";

/** The core's word that the window was asked to close before setup was finished. */
export const closeRequestedEvent = "onboarding-close-requested";

const plural = (n: number, word: string) => `${word}${n === 1 ? "" : "s"}`;

export function OnboardingApp() {
  const [step, setStep] = useState<Step>("personas");
  const [selectedRoles, setSelectedRoles] = useState<string[]>([]);
  const [tickedPages, setTickedPages] = useState<Set<string>>(new Set());
  const [hotkey, setHotkey] = useState<HotkeyChoice>(initialHotkey);
  const [theme, setTheme] = useState(initialTheme);
  const [saving, setSaving] = useState(false);
  // A stored key outside the offered words stays choosable, so the list can show it.
  const [storedKey, setStoredKey] = useState<string | null>(null);
  // The button may be pressed again before React has drawn the disabled state.
  const savingRef = useRef(false);
  // Why the chosen hotkey could not be registered, for the last step to say.
  const [hotkeyFailure, setHotkeyFailure] = useState<string | null>(null);
  const [leaveNoted, setLeaveNoted] = useState(false);
  // An existing config.json the core cannot read is no first install: until it is mended (and Kestrova
  // restarted) or kept aside by "Start afresh", the window shows only that notice, and no setup that could
  // not be saved.
  const [unreadable, setUnreadable] = useState(false);

  // Offered only once written back, and drawn before anything else reaches the page, so keys typed right after
  // the load find the controls.
  const { config } = useCoreConfig({
    writeBackFirst: true,
    drawAtOnce: true,
    writeBack: saveConfig,
    loadFailed: (error) => console.error("Failed to load config:", error),
    loaded: (loaded) => {
      const stored = parseHotkey(loaded.hotkey ?? "", initialHotkey);
      setHotkey(stored);
      if (!keyWords.includes(stored.key)) setStoredKey(stored.key);
      setTheme(loaded.theme);
    },
  });

  useEffect(() => applyTheme(theme), [theme]);
  useEffect(() => listen(closeRequestedEvent, () => setLeaveNoted(true)), []);

  // The keyboard starts on the first role, and arriving at the second step it is on the finishing button:
  // Enter takes the suggestions as they are.
  const firstRoleRef = useRef<HTMLButtonElement>(null);
  const primaryRef = useRef<HTMLButtonElement>(null);
  const loaded = config !== null;
  useEffect(() => {
    if (loaded && step === "personas" && !document.activeElement?.closest(".persona-grid, .onboarding-footer")) {
      // Placed there, not reached by the keyboard: no focus ring until a key moves or uses the focus.
      firstRoleRef.current?.focus({ focusVisible: false });
    }
    if (step === "configure" || step === "done") primaryRef.current?.focus();
  }, [step, loaded, unreadable]);

  const suggested = collectSuggestedPages(selectedRoles);

  const toggleRole = (id: string) =>
    setSelectedRoles((current) => (current.includes(id) ? current.filter((r) => r !== id) : [...current, id]));

  const togglePage = (id: string) =>
    setTickedPages((current) => {
      const next = new Set(current);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  const toggleModifier = (word: string) =>
    setHotkey((current) => ({
      ...current,
      modifiers: current.modifiers.includes(word)
        ? current.modifiers.filter((m) => m !== word)
        : [...current.modifiers, word],
    }));

  const finishOnboarding = async () => {
    if (!config || savingRef.current) return;
    savingRef.current = true;
    setSaving(true);
    const next = onboardedConfig(config, { selectedRoles, tickedPages, hotkey, theme });
    try {
      await saveConfig(next);
    } catch (error) {
      // Nothing was written: let the user try again rather than hide the window on a lost setup.
      console.error("Failed to save config:", error);
      savingRef.current = false;
      setSaving(false);
      return;
    }
    // The shortcuts work from here, while the last step says how to use them.
    try {
      await updateHotkey(next.hotkey);
      setHotkeyFailure(null);
    } catch (error) {
      setHotkeyFailure(String(error));
    }
    setLeaveNoted(false);
    setStep("done");
  };

  const leave = async () => {
    try {
      await completeOnboarding();
    } catch (error) {
      console.error("Failed to complete onboarding:", error);
    }
  };

  // Dragging the page's own background moves the window; controls keep their clicks.
  const onBackgroundMouseDown = (event: MouseEvent<HTMLDivElement>) => {
    const target = event.target as HTMLElement;
    if (event.button !== 0 || !target.matches(".onboarding-container, .onboarding-content, .onboarding-hero")) return;
    startWindowDrag();
  };

  if (!config) return null;

  const valid = isHotkeyValid(hotkey);
  const blank = selectedRoles.length === 0;
  const keyOptions = storedKey ? [...keyWords, storedKey] : keyWords;

  return (
    <div className="onboarding-container" onMouseDown={onBackgroundMouseDown}>
      <div className={`onboarding-content step-${step}`}>
        <ConfigNotice
          dismissible={!unreadable}
          onNotices={(notices) => setUnreadable(notices.some((n) => n.kind === "unreadable"))}
        />
        <ReloadNotice />
        {leaveNoted && step !== "done" && (
          <div className="onboarding-leave-note" role="alert">
            <p>
              Setup is not finished, so no hotkey works yet. To come back to it, choose <strong>Settings</strong> in
              Kestrova's tray menu or start Kestrova again. Close the window once more to leave it for now.
            </p>
            <button type="button" className="onboarding-btn onboarding-btn-skip" onClick={() => setLeaveNoted(false)}>
              Continue setup
            </button>
          </div>
        )}
        {unreadable ? null : step === "done" ? (
          <DoneStep hotkey={hotkeyText(hotkey)} failure={hotkeyFailure} primaryRef={primaryRef} onDone={() => void leave()} />
        ) : step === "personas" ? (
          <>
            <div className="onboarding-hero">
              <h1 className="onboarding-title">Welcome to Kestrova</h1>
              <p className="onboarding-subtitle">What do you do? Pick your roles and we'll suggest relevant pages.</p>
            </div>
            <div className="persona-grid">
              {roles.map((role, i) => (
                <button
                  key={role.id}
                  ref={i === 0 ? firstRoleRef : undefined}
                  type="button"
                  className={`persona-card${selectedRoles.includes(role.id) ? " selected" : ""}`}
                  aria-pressed={selectedRoles.includes(role.id)}
                  onClick={() => toggleRole(role.id)}
                >
                  <span className="persona-icon" aria-hidden="true">
                    {role.icon}
                  </span>
                  <span className="persona-name">{role.name}</span>
                  <span className="persona-desc">{role.description}</span>
                </button>
              ))}
            </div>
            <div className="onboarding-footer">
              <div className="onboarding-summary">
                {blank ? (
                  "Select one or more roles, or skip to start blank"
                ) : (
                  <>
                    <span className="summary-count">{suggested.length}</span> {plural(suggested.length, "page")}{" "}
                    suggested
                  </>
                )}
              </div>
              <div className="onboarding-actions">
                <button
                  type="button"
                  className="onboarding-btn onboarding-btn-skip"
                  onClick={() => {
                    setTickedPages(new Set());
                    setStep("configure");
                  }}
                >
                  Skip
                </button>
                <button
                  type="button"
                  className="onboarding-btn onboarding-btn-primary"
                  disabled={blank}
                  onClick={() => {
                    setTickedPages(new Set(suggested.map((p) => p.id)));
                    setStep("configure");
                  }}
                >
                  Next
                </button>
              </div>
            </div>
          </>
        ) : (
          <>
            <div className="onboarding-hero">
              <h1 className="onboarding-title">{blank ? "Set your hotkey" : "Customize your setup"}</h1>
              <p className="onboarding-subtitle">
                {blank ? "Choose the shortcut to summon Kestrova." : "Uncheck pages you don't need, and set your hotkey."}
              </p>
            </div>
            <div className="configure-body">
              {!blank && <PageChecklist suggested={suggested} tickedPages={tickedPages} togglePage={togglePage} />}
              <HotkeyPicker
                hotkey={hotkey}
                valid={valid}
                keyOptions={keyOptions}
                toggleModifier={toggleModifier}
                setHotkey={setHotkey}
              />
              <ThemePicker theme={theme} setTheme={setTheme} />
              <HowItWorks />
            </div>
            <div className="onboarding-footer">
              <button type="button" className="onboarding-btn onboarding-btn-skip" onClick={() => setStep("personas")}>
                Back
              </button>
              <div className="onboarding-actions">
                {(config?.pages.length ?? 0) > 0 ? (
                  <span className="summary-hint">
                    Your {config?.pages.length} existing pages are kept{blank ? "" : "; the pages you pick are added after them"}
                  </span>
                ) : (
                  blank && <span className="summary-hint">You can add pages from the Library later</span>
                )}
                <button
                  ref={primaryRef}
                  type="button"
                  className="onboarding-btn onboarding-btn-primary"
                  disabled={!valid || saving}
                  onClick={() => void finishOnboarding()}
                >
                  {blank ? "Start Blank" : `Get Started (${tickedPages.size} ${plural(tickedPages.size, "page")})`}
                </button>
              </div>
            </div>
          </>
        )}
      </div>
    </div>
  );
}

function DoneStep({
  hotkey,
  failure,
  primaryRef,
  onDone,
}: {
  hotkey: string;
  failure: string | null;
  primaryRef: RefObject<HTMLButtonElement | null>;
  onDone: () => void;
}) {
  return (
    <>
      <div className="onboarding-hero">
        <h1 className="onboarding-title">{failure ? "Your hotkey is not set up" : "You're all set"}</h1>
        {failure ? (
          <p className="onboarding-subtitle" role="alert">
            {hotkey} could not be registered: {failure}. Choose another in Settings → Hotkey (the tray menu's
            Settings).
          </p>
        ) : (
          <p className="onboarding-subtitle done-hotkey">
            Hold <kbd className="hotkey-key">{hotkey}</kbd> anywhere to show your pages; let go to hide them.
          </p>
        )}
        <p className="onboarding-subtitle">Kestrova keeps running in the tray; its menu has Settings and Quit.</p>
      </div>
      <div className="onboarding-footer done-footer">
        <button ref={primaryRef} type="button" className="onboarding-btn onboarding-btn-primary" onClick={onDone}>
          Done
        </button>
      </div>
    </>
  );
}
