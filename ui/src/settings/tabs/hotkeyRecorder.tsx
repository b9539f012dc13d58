// Recording a hotkey by pressing it: the next key pressed with at least one modifier becomes the combination;
// Escape cancels. Letters follow the letter the key types (typedLetter), so the key labelled A records "A" on
// every Latin layout, as the core registers it; digits and the named keys follow the physical key.
// A combination some program already grabs (one of our own hotkeys among them) never reaches the page: it does
// what it does there, and the recording waits on; the window losing the focus (to the overlay our own hotkey
// shows) ends it. WebKitGTK sets no modifier flag for Super (it reports only GDK's Meta as metaKey): Super counts
// as held from its own key's press to its release.
import { useEffect, useRef, useState } from "react";
import { typedLetter } from "../../shared/typedLetter";
import { joinHotkeyText, modifierNames } from "./hotkeyText";

export type RecordStep =
  | { kind: "cancel" }
  | { kind: "wait"; words: string | null }
  | { kind: "combination"; text: string };

type RecordedKey = Pick<KeyboardEvent, "key" | "code" | "ctrlKey" | "shiftKey" | "altKey" | "metaKey">;

const modifierKeys = new Set(["Control", "Shift", "Alt", "AltGraph", "Meta", "Super", "Hyper", "OS"]);
// The key names and the positions of the Windows keys (WebKitGTK names them "Super" at "OSLeft").
const superNames = new Set(["Super", "OS"]);
const superCodes = new Set(["OSLeft", "OSRight", "MetaLeft", "MetaRight"]);

/** Whether the key is Super itself. */
export function isSuperKey(e: Pick<KeyboardEvent, "key" | "code">): boolean {
  return superNames.has(e.key) || superCodes.has(e.code);
}
const namedCodes = new Map([
  ["Space", "Space"],
  ["Tab", "Tab"],
  ["Enter", "Enter"],
  ["Delete", "Delete"],
  ["Backspace", "Backspace"],
]);
const functionKey = /^F([1-9]|1[0-2])$/;
const digitCode = /^Digit([0-9])$/;

/** The key's name in a hotkey text, or null for a key no hotkey can hold. */
function keyName(e: RecordedKey): string | null {
  const letter = typedLetter(e);
  if (letter) return letter;
  const digit = digitCode.exec(e.code);
  if (digit) return digit[1];
  if (functionKey.test(e.code)) return e.code;
  return namedCodes.get(e.code) ?? null;
}

/** What one key press does to a recording; `superHeld` says the Super key is down (its press was seen). */
export function recordStep(e: RecordedKey, superHeld = false): RecordStep {
  if (e.key === "Escape" || e.code === "Escape") return { kind: "cancel" };
  if (modifierKeys.has(e.key)) return { kind: "wait", words: null };
  const key = keyName(e);
  if (key === null) {
    return {
      kind: "wait",
      words: "That key cannot be a hotkey: use a letter, a digit, F1 to F12, Space, Tab, Enter, Delete or Backspace.",
    };
  }
  const held = [e.ctrlKey, e.shiftKey, e.altKey, e.metaKey || superHeld];
  const modifiers = modifierNames.filter((_, i) => held[i]);
  if (modifiers.length === 0) return { kind: "wait", words: `Hold Ctrl, Shift, Alt or Super with ${key}.` };
  return { kind: "combination", text: joinHotkeyText(modifiers, key) };
}

/** A "Record" button: while it records, every key goes to it; a complete combination is handed on. */
export function HotkeyRecorder(props: { label: string; onRecorded(text: string): void }) {
  const [recording, setRecording] = useState(false);
  const [words, setWords] = useState<string | null>(null);
  const onRecorded = useRef(props.onRecorded);
  useEffect(() => {
    onRecorded.current = props.onRecorded;
  });

  useEffect(() => {
    if (!recording) return;
    let superHeld = false;
    const onKey = (e: KeyboardEvent) => {
      // Tab, Enter and the letters belong to the recording, not to the page's focus or controls.
      e.preventDefault();
      e.stopPropagation();
      if (isSuperKey(e)) superHeld = true;
      const step = recordStep(e, superHeld);
      if (step.kind === "wait") {
        if (step.words) setWords(step.words);
        return;
      }
      setRecording(false);
      setWords(null);
      if (step.kind === "combination") onRecorded.current(step.text);
    };
    const stop = () => {
      setRecording(false);
      setWords(null);
    };
    const onKeyUp = (e: KeyboardEvent) => {
      if (isSuperKey(e)) superHeld = false;
    };
    window.addEventListener("keydown", onKey, true);
    window.addEventListener("keyup", onKeyUp, true);
    window.addEventListener("blur", stop);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      window.removeEventListener("keyup", onKeyUp, true);
      window.removeEventListener("blur", stop);
    };
  }, [recording]);

  return (
    <span className="hotkey-recorder">
      <button type="button" className="ge-btn ge-btn-sm hotkey-record-btn" aria-label={props.label}
        aria-pressed={recording} onClick={() => setRecording(!recording)}>
        {recording ? "Press a combination…" : "Record"}
      </button>
      <span className="hotkey-record-note" aria-live="polite">
        {recording ? (words ?? "Escape cancels") : ""}
      </span>
    </span>
  );
}
