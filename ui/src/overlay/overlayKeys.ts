// The overlay's keyboard as the page wires it: the state the key table reads and the actions it runs
// (keyboard.ts holds the table), on one window listener that always sees the newest of both.
import { useEffect, type RefObject } from "react";
import type { AppConfig, OverlayShortcuts } from "../shared/model";
import { hintStep } from "./hints";
import { dispatchOverlayKey, type OverlayKeyActions, type OverlayKeyState } from "./keyboard";
import { pageAtKeyTime } from "./pageLabels";
import type { usePageNavigation } from "./pageNavigation";
import type { PinControl } from "./pin";
import type { usePlaceholderDialog } from "./placeholderDialog";
import { useLatest } from "./stateCells";
import { isWindowShown } from "./windowShown";

export type KeyTimePage = NonNullable<ReturnType<typeof pageAtKeyTime>>;

export interface OverlayKeyContext {
  hasConfig: boolean;
  /** The newest configuration, drawn or not. */
  current(): AppConfig | null;
  nav: ReturnType<typeof usePageNavigation>;
  dialog: ReturnType<typeof usePlaceholderDialog>;
  pin: PinControl;
  shortcuts: OverlayShortcuts;
  letters: ReadonlySet<string>;
  closesOnEscape: boolean;
  closeOverlay(): void;
  pickerGrid: RefObject<HTMLDivElement | null>;
  clipboardCount(): number;
  screenshot(): void;
  openSettings(): void;
  /** Uses the entry a completed hint label names. */
  applyHint(shown: KeyTimePage, index: number): void;
}

export function useOverlayKeys(ctx: OverlayKeyContext) {
  const { nav, dialog, pin } = ctx;
  const state: OverlayKeyState = {
    hasConfig: ctx.hasConfig,
    pageCount: ctx.current()?.pages.length ?? 0,
    dialogOpen: dialog.snippetId !== null,
    searchOpen: nav.searchOpen,
    pickerOpen: nav.pickerOpen,
    hintBuffer: nav.hintBuffer,
    shortcuts: ctx.shortcuts,
    letters: ctx.letters,
    closesOnEscape: ctx.closesOnEscape,
  };
  const actions: OverlayKeyActions = {
    cancelDialog: dialog.close,
    closeSearch: nav.closeSearch,
    togglePin: () => void pin.toggle(),
    togglePicker: nav.togglePicker,
    chooseHighlighted: nav.chooseHighlighted,
    screenshot: ctx.screenshot,
    openSettings: ctx.openSettings,
    openSearch: nav.openSearch,
    pickerKey: (e) => nav.pickerKey(e, ctx.pickerGrid.current),
    clearHints: () => nav.setHintBuffer(""),
    closeOverlay: ctx.closeOverlay,
    hintLetter: (letter) => {
      // Read at the key, not from the last drawing: a page named by an event just now may not be drawn yet.
      const shownNow = pageAtKeyTime(ctx.current(), nav.getPageIndex(), ctx.clipboardCount());
      if (!shownNow) return false;
      const step = hintStep(nav.getHintBuffer(), letter, shownNow.hints);
      nav.setHintBuffer(step.kind === "buffer" ? step.buffer : "");
      if (step.kind === "use") ctx.applyHint(shownNow, step.index);
      return step.kind !== "clear";
    },
    showPage: nav.showPage,
    stepPage: nav.stepPage,
  };

  const handle = useLatest((e: KeyboardEvent) => {
    // A window manager may leave the keyboard on the hidden overlay for a moment: what is typed then is meant
    // for another window.
    if (!isWindowShown()) return;
    // Typed into a dialog that a hotkey tap closed before the page saw them: they were not hint letters.
    if (dialog.typedBeforeDismiss(e)) return;
    void dispatchOverlayKey(e, state, actions);
  });
  useEffect(() => {
    window.addEventListener("keydown", handle);
    return () => window.removeEventListener("keydown", handle);
  }, [handle]);
}
