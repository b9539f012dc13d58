// The placeholder dialog's state: which snippet it fills in and the values typed so far. Opening it from the
// grid pins the overlay (the search palette hands its pin over); closing gives the pin back, which hides.
import { useCallback, useRef, useState } from "react";
import type { Snippet } from "../shared/model";
import type { PinControl } from "./pin";
import { listPlaceholders } from "./placeholders";
import { useMirrored } from "./stateCells";

export function usePlaceholderDialog(pin: PinControl) {
  const [snippetId, getSnippetId, setSnippetId] = useMirrored<string | null>(null);
  const [values, setValues] = useState<ReadonlyMap<string, string>>(new Map());
  // When the core last closed the dialog; keys are stamped when they were typed, not when the page sees them.
  const dismissedAt = useRef(-Infinity);

  const open = (s: Snippet, from: "grid" | "search") => {
    setValues(new Map(listPlaceholders(s.content).map((name) => [name, ""])));
    setSnippetId(s.id);
    if (from === "grid") pin.take("dialog");
    else pin.handSearchToDialog();
  };

  const close = () => {
    setSnippetId(null);
    setValues(new Map());
    pin.giveBack("dialog");
  };

  /** Closes the dialog without a hide of its own (the core unpinned the overlay as it went away). */
  const dismiss = useCallback(() => {
    if (getSnippetId() !== null) dismissedAt.current = performance.now();
    setSnippetId(null);
    setValues(new Map());
    pin.drop("dialog");
  }, [getSnippetId, setSnippetId, pin]);

  const setValue = (name: string, text: string) => setValues((v) => new Map(v).set(name, text));

  /** Whether a key was typed into a dialog that closed before the page saw the key. */
  const typedBeforeDismiss = (e: KeyboardEvent) => e.timeStamp < dismissedAt.current;

  return { snippetId, values, open, close, dismiss, setValue, typedBeforeDismiss };
}
