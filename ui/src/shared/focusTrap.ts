// Dialogs and the keyboard: while a dialog is open, Tab and Shift+Tab go round its own controls, focus that
// strays behind the backdrop comes back, and Escape closes it; when it closes, the focus goes back to where it
// was. Dialogs opened over dialogs stack: only the topmost one acts.
import { useEffect, useState, type RefObject } from "react";

const focusable =
  'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

interface Trap {
  box: RefObject<HTMLElement | null>;
  escape: RefObject<(() => void) | undefined>;
}

const open: Trap[] = [];

function controlsOf(box: HTMLElement): HTMLElement[] {
  return [...box.querySelectorAll<HTMLElement>(focusable)].filter((el) => !el.closest("[inert]"));
}

function top(): HTMLElement | null {
  return open[open.length - 1]?.box.current ?? null;
}

function onKeyDown(e: KeyboardEvent) {
  const trap = open[open.length - 1];
  const box = trap?.box.current;
  if (!trap || !box) return;
  if (e.key === "Escape" && trap.escape.current) {
    // Nothing behind the dialog sees this Escape: it is the dialog's.
    e.preventDefault();
    e.stopImmediatePropagation();
    trap.escape.current();
    return;
  }
  // WebKitGTK names Shift+Tab (GDK's ISO_Left_Tab) by its key's position only.
  if (e.key !== "Tab" && e.code !== "Tab") return;
  const controls = controlsOf(box);
  e.preventDefault();
  if (controls.length === 0) return;
  const at = controls.indexOf(document.activeElement as HTMLElement);
  const next = e.shiftKey ? (at <= 0 ? controls.length - 1 : at - 1) : at < 0 || at === controls.length - 1 ? 0 : at + 1;
  controls[next].focus();
}

function onFocusIn(e: FocusEvent) {
  const box = top();
  if (box && e.target instanceof Node && !box.contains(e.target)) (controlsOf(box)[0] ?? box).focus();
}

/**
 * Keeps the keyboard inside the dialog drawn in `box` while the calling component is mounted. `onEscape`
 * closes it (left out where the page's own key handling closes it already).
 */
export function useFocusTrap(box: RefObject<HTMLElement | null>, onEscape?: () => void) {
  // Read while drawing, before an autofocus inside the dialog moves it.
  const [before] = useState(() => (typeof document === "undefined" ? null : document.activeElement));
  const [escape] = useState<{ current: (() => void) | undefined }>(() => ({ current: onEscape }));
  escape.current = onEscape;

  useEffect(() => {
    const trap: Trap = { box, escape };
    open.push(trap);
    if (open.length === 1) {
      document.addEventListener("keydown", onKeyDown, true);
      document.addEventListener("focusin", onFocusIn);
    }
    const el = box.current;
    if (el && !el.contains(document.activeElement)) {
      if (!el.hasAttribute("tabindex")) el.tabIndex = -1;
      (controlsOf(el)[0] ?? el).focus();
    }
    return () => {
      open.splice(open.indexOf(trap), 1);
      if (open.length === 0) {
        document.removeEventListener("keydown", onKeyDown, true);
        document.removeEventListener("focusin", onFocusIn);
      }
      // Given back only when nothing else took it (another dialog, a field the closing action focused).
      const now = document.activeElement;
      const lost = now === null || now === document.body || (el !== null && el.contains(now));
      if (lost && before instanceof HTMLElement && before.isConnected) before.focus();
    };
  }, [box, escape, before]);
}
