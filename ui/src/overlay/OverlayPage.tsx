// The overlay page: its copy of the configuration, the core's events, pinning, the keyboard, and the
// header over the grid, the page picker or the clipboard page.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { cellScaleFor, layoutForBudget } from "../shared/grid";
import {
  hideOverlay,
  openSettings as askOpenSettings,
  restoreClipboardItem as askRestore,
  saveConfig,
  setLiveEnabled,
  updateHotkey,
} from "../shared/commands";
import type { AppConfig, ClipboardItem, Page, Snippet } from "../shared/model";
import { applyTheme } from "../shared/themes";
import { useCoreConfig } from "../shared/useCoreConfig";
import { refreshCellShadows } from "./cellShadows";
import { useClipboardItems, useLiveValues, useOverlayEvents } from "./coreFeeds";
import { followWindowSize, refreshPageBackdrop } from "./pageBackdrop";
import { ClipboardGrid } from "./ClipboardGrid";
import { runCommandSnippet } from "./commandRunner";
import { EmptyHeader, Header } from "./Header";
import { hintStep } from "./hints";
import { keepShown, KeptGrids, keptGridLimit, placedOn } from "./KeptGrids";
import { digitOf, dispatchOverlayKey, type OverlayKeyActions, type OverlayKeyState } from "./keyboard";
import { liveText } from "./liveText";
import { SecondsTick } from "./liveTick";
import { useTrayNotice } from "./trayNotice";
import { findSnippet, isClipboardPage, labelsOf, noPlaced, pageAtKeyTime } from "./pageLabels";
import { PagePicker, pickerColumns } from "./PagePicker";
import { usePin } from "./pin";
import { PlaceholderDialog } from "./PlaceholderDialog";
import { usePlaceholderDialog } from "./placeholderDialog";
import { fillPlaceholders } from "./placeholders";
import { useScreenshot } from "./screenshotStatus";
import { SearchPalette } from "./SearchPalette";
import { shortcutLetters, shortcutsInForce } from "./shortcuts";
import { actOnGridSnippet, actOnSearchSnippet, copiedMarkMs, copyText, type SnippetUseContext } from "./snippetUse";
import { isPickerArrow, movePickerHighlight } from "./pickerMoves";
import { useLater, useLatest, useMirrored } from "./stateCells";
import { useUsageReport } from "./usageReport";

const ignore = () => undefined;
const clipboardMarkPrefix = "clip-";

/** Tells the shell the page shows what it will show (the shell waits for it to draw the page once at start). */
function markDrawn() {
  document.documentElement.setAttribute("data-overlay-drawn", "");
}

/** A configuration the migration changed is written back, and then its hotkey registered. */
async function writeBack(migrated: AppConfig) {
  try {
    await saveConfig(migrated);
  } catch (err) {
    console.error("Failed to save:", err);
    return;
  }
  await updateHotkey(migrated.hotkey).catch(ignore);
}

/** The page's look follows its configuration: the theme, the cells' shadows, the backdrop, the window's size. */
function useOverlayLook(theme: string | undefined, savedThemes: AppConfig["saved_themes"] | undefined) {
  useEffect(() => {
    if (theme === undefined) return;
    applyTheme(theme, savedThemes);
    refreshCellShadows();
    refreshPageBackdrop();
  }, [theme, savedThemes]);
  useEffect(followWindowSize, []);
}

/** The hint letters typed so far: dropped on a page change, the picker, and every hide. */
function useHintBuffer(currentIndex: number, pickerOpen: boolean) {
  const [hintBuffer, getHintBuffer, setHintBuffer] = useMirrored("");
  useEffect(() => setHintBuffer(""), [currentIndex, pickerOpen, setHintBuffer]);
  // A label half typed when the overlay went away is not finished by a letter of its next show: every hide
  // takes the focus from the page.
  useEffect(() => {
    const drop = () => setHintBuffer("");
    window.addEventListener("blur", drop);
    return () => window.removeEventListener("blur", drop);
  }, [setHintBuffer]);
  return [hintBuffer, getHintBuffer, setHintBuffer] as const;
}

/** One window listener, always calling the newest handler. */
function useWindowKeys(onKey: (e: KeyboardEvent) => void, typedBeforeDismiss: (e: KeyboardEvent) => boolean) {
  const handle = useLatest((e: KeyboardEvent) => {
    // Typed into a dialog that a hotkey tap closed before the page saw them: they were not hint letters.
    if (typedBeforeDismiss(e)) return;
    onKey(e);
  });
  useEffect(() => {
    window.addEventListener("keydown", handle);
    return () => window.removeEventListener("keydown", handle);
  }, [handle]);
}

export function OverlayPage() {
  const live = useLiveValues();
  const { config, current } = useCoreConfig({
    writeBack,
    loadFailed: (err) => {
      console.error("Failed to load configuration:", err);
      markDrawn();
    },
    // The pages that did not change stay the same objects, so their grids are not drawn again; the
    // configuration itself is always taken anew, as every one the page takes switches live values on again.
    follow: { alwaysNew: true },
  });
  // Mirrored: keys that follow "show-page-number" act on the page it names, drawn or not yet.
  const [pageIndex, getPageIndex, setPageIndexNow] = useMirrored(0);
  const [copiedId, setCopiedId] = useState<string | null>(null);
  const [runningCommandId, getRunningCommandId, setRunningCommandId] = useMirrored<string | null>(null);
  const pin = usePin();
  const dialog = usePlaceholderDialog(pin);
  const [pickerOpen, setPickerOpen] = useState(false);
  const [highlighted, setHighlighted] = useState(0);
  const [searchOpen, setSearchOpen] = useState(false);
  const [clipboardItems, getClipboardItems, setClipboardItems] = useMirrored<readonly ClipboardItem[]>([]);
  const [keptIds, setKeptIds] = useState<readonly string[]>([]);
  const gridRef = useRef<HTMLDivElement>(null);
  const pickerGridRef = useRef<HTMLDivElement>(null);
  const later = useLater();
  const [screenshotStatus, screenshot] = useScreenshot(gridRef, later);

  const pages = useMemo(() => config?.pages ?? [], [config]);
  const lastIndex = Math.max(0, pages.length - 1);
  const currentIndex = Math.min(pageIndex, lastIndex);
  const [hintBuffer, getHintBuffer, setHintBuffer] = useHintBuffer(currentIndex, pickerOpen);
  const setPageIndex = useCallback(
    (index: number) => {
      if (index !== getPageIndex()) setHintBuffer("");
      setPageIndexNow(index);
    },
    [getPageIndex, setPageIndexNow, setHintBuffer],
  );

  useOverlayEvents({
    // Drawn at once: the window shows right after, and what the engine finds under the pointer then
    // (a cell's tooltip) must be of this page, not of the one shown last.
    showPageNumber: (n) => flushSync(() => setPageIndex(n - 1)),
    showPageId: (id) => {
      const index = current()?.pages.findIndex((p) => p.id === id) ?? -1;
      if (index >= 0) flushSync(() => setPageIndex(index));
    },
    pinChanged: (pinned) => {
      pin.setPinned(pinned);
      // The core unpins only as the overlay goes away (a hotkey tap on a pinned overlay, a hide): an open
      // dialog goes with it, so that the next show starts at the grid instead of under an unpinned dialog.
      if (!pinned) dialog.dismiss();
    },
    requestHide: () => {
      if (pin.isPinned()) return;
      hideOverlay().catch(ignore);
      setSearchOpen(false);
      pin.drop("search");
    },
  });

  useUsageReport(config, current);
  const tray = useTrayNotice();

  // Drawn with its configuration: the shell may stop drawing it ahead of its first show.
  useEffect(() => {
    if (config) markDrawn();
  }, [config]);
  useOverlayLook(config?.theme, config?.saved_themes);
  useEffect(() => {
    if (config) setLiveEnabled(true).catch(ignore);
  }, [config]);

  // A page number beyond the pages, or pages removed under the one shown: the last page is shown instead.
  if (config && pageIndex > lastIndex) setPageIndex(lastIndex);
  const page: Page | undefined = pages[currentIndex];
  const shortcuts = shortcutsInForce(config);
  const letters = useMemo(() => shortcutLetters(shortcuts), [shortcuts]);
  const onClipboardPage = isClipboardPage(page);
  const layout = layoutForBudget(page?.cell_budget ?? 0);
  const placed = page && !onClipboardPage ? placedOn(page) : noPlaced;
  const hints = useMemo(
    () => labelsOf(page, placed, clipboardItems.length, letters),
    [page, placed, clipboardItems.length, letters],
  );
  useClipboardItems(onClipboardPage, currentIndex, setClipboardItems);

  // Countdowns and live ages move on once a second.
  const ticking = !!page?.snippets.some((s) => s.content_type === "countdown" || s.content_type === "live");

  const markCopied = useCallback(
    (id: string, ms: number) => {
      setCopiedId(id);
      later(ms, () => setCopiedId(null));
    },
    [later],
  );

  const snippetContext: SnippetUseContext = {
    markCopied,
    liveText: (s) => liveText(s, Object.hasOwn(live.newest.current, s.id) ? live.newest.current[s.id] : undefined),
    openDialog: dialog.open,
    runCommand: (s, pageId) =>
      void runCommandSnippet(s, pageId, { runningId: getRunningCommandId, setRunningId: setRunningCommandId, markCopied }),
  };

  // Cells hold one callback for good, so that a drawing of the page does not redraw every cell.
  const onCopy = useLatest((s: Snippet) => {
    if (page) actOnGridSnippet(s, page.id, snippetContext);
  });

  const snippetPageIds = useMemo(() => pages.filter((p) => !isClipboardPage(p)).map((p) => p.id), [pages]);
  const kept = keepShown(keptIds, page && !onClipboardPage ? page.id : null, snippetPageIds, keptGridLimit);
  if (kept !== keptIds) setKeptIds(kept);
  const keptPages = useMemo(() => pages.filter((p) => kept.includes(p.id)), [pages, kept]);

  const restoreClipboardItem = (index: number) => {
    askRestore(index).then(() => markCopied(`${clipboardMarkPrefix}${index}`, copiedMarkMs), ignore);
  };

  const showPage = (index: number) => {
    setPageIndex(index);
    setPickerOpen(false);
  };

  const togglePicker = () => {
    if (!pickerOpen) setHighlighted(currentIndex);
    setPickerOpen(!pickerOpen);
  };

  const openSettings = () => {
    pin.setPinned(false);
    askOpenSettings().catch(ignore);
  };

  const openSearch = () => {
    setSearchOpen(true);
    pin.take("search");
  };

  const closeSearch = () => {
    setSearchOpen(false);
    pin.giveBack("search");
  };

  const leaveSearchFor = (index: number) => {
    setPageIndex(index);
    setSearchOpen(false);
    pin.drop("search");
  };

  const dialogTarget = dialog.snippetId !== null ? findSnippet(pages, dialog.snippetId) : null;

  const submitDialog = () => {
    if (dialogTarget) {
      const { snippet, page: holder } = dialogTarget;
      void copyText(fillPlaceholders(snippet.content, dialog.values), snippet, holder.id, snippetContext);
    }
    dialog.close();
  };

  const takeScreenshot = () => screenshot(pickerOpen);

  const keyState: OverlayKeyState = {
    hasConfig: config !== null,
    pageCount: current()?.pages.length ?? 0,
    dialogOpen: dialog.snippetId !== null,
    searchOpen,
    pickerOpen,
    hintBuffer,
    shortcuts,
    letters,
  };

  const keyActions: OverlayKeyActions = {
    cancelDialog: dialog.close,
    closeSearch,
    togglePin: () => void pin.toggle(),
    togglePicker,
    chooseHighlighted: () => showPage(highlighted),
    screenshot: takeScreenshot,
    openSettings,
    openSearch,
    pickerKey: (e) => {
      const digit = digitOf(e);
      if (e.code === "Escape") setPickerOpen(false);
      else if (digit !== null) {
        if (digit <= (current()?.pages.length ?? 0)) showPage(digit - 1);
      } else if (isPickerArrow(e.code)) {
        e.preventDefault();
        setHighlighted(movePickerHighlight(highlighted, e.code, pickerColumns(pickerGridRef.current), pages.length));
      }
    },
    clearHints: () => setHintBuffer(""),
    hintLetter: (letter) => {
      // Read at the key, not from the last drawing: a page named by an event just now may not be drawn yet.
      const shownNow = pageAtKeyTime(current(), getPageIndex(), getClipboardItems().length);
      if (!shownNow) return false;
      const step = hintStep(getHintBuffer(), letter, shownNow.hints);
      if (step.kind === "buffer") setHintBuffer(step.buffer);
      else setHintBuffer("");
      if (step.kind === "use") {
        if (isClipboardPage(shownNow.page)) restoreClipboardItem(step.index);
        else actOnGridSnippet(shownNow.placed[step.index].snippet, shownNow.page.id, snippetContext);
      }
      return step.kind !== "clear";
    },
    showPage,
    stepPage: (delta) => {
      const count = current()?.pages.length ?? 0;
      if (count > 0) showPage((Math.min(getPageIndex(), count - 1) + delta + count) % count);
    },
  };
  useWindowKeys((e) => void dispatchOverlayKey(e, keyState, keyActions), dialog.typedBeforeDismiss);

  if (!config) return <div className="loading">Loading...</div>;

  if (pages.length === 0) {
    return (
      <div className="kestrova-overlay">
        <EmptyHeader onSettings={openSettings} />
        <div className="empty-state">
          <p>No pages configured.</p>
          <p>{tray.trayShown ? "Right-click the tray icon to open Settings." : "Click the gear to open Settings."}</p>
        </div>
      </div>
    );
  }

  const copiedClip =
    copiedId?.startsWith(clipboardMarkPrefix) === true ? Number(copiedId.slice(clipboardMarkPrefix.length)) : null;

  const overlay = (
    <div className="kestrova-overlay">
      <Header
        pages={pages}
        currentIndex={currentIndex}
        pinned={pin.pinned}
        pickerOpen={pickerOpen}
        screenshotStatus={screenshotStatus}
        shortcuts={shortcuts}
        hotkey={config.hotkey}
        onShowPage={showPage}
        onTogglePicker={togglePicker}
        onTogglePin={() => void pin.toggle()}
        onScreenshot={takeScreenshot}
        onSearch={openSearch}
        onSettings={openSettings}
      />
      <KeptGrids
        pages={keptPages}
        shownId={pickerOpen || onClipboardPage ? null : (page?.id ?? null)}
        shown={{ gridRef, copiedId, runningCommandId, placeholderSnippetId: dialog.snippetId, hints, hintBuffer, liveValues: live.liveValues }}
        letters={letters}
        onCopy={onCopy}
      >
        {pickerOpen ? (
          <PagePicker pages={pages} currentIndex={currentIndex} highlighted={highlighted} gridRef={pickerGridRef} onChoose={showPage} />
        ) : (
          onClipboardPage && (
            <ClipboardGrid
              gridRef={gridRef}
              items={clipboardItems}
              cols={layout.cols}
              rows={layout.rows}
              cellScale={cellScaleFor(layout.cols, layout.rows)}
              copiedIndex={copiedClip !== null && Number.isInteger(copiedClip) ? copiedClip : null}
              hints={hints}
              hintBuffer={hintBuffer}
              onRestore={restoreClipboardItem}
            />
          )
        )}
      </KeptGrids>
      {dialogTarget && (
        <PlaceholderDialog
          snippet={dialogTarget.snippet}
          values={dialog.values}
          onChange={dialog.setValue}
          onSubmit={submitDialog}
          onCancel={dialog.close}
        />
      )}
      {tray.noticeDue && (
        <p className="tray-notice" role="status">
          No tray icon on this desktop: press {shortcuts.open_settings} or click the gear for Settings; Quit is on
          their General tab.
        </p>
      )}
      {searchOpen && (
        <SearchPalette
          pages={pages}
          onSelectPage={leaveSearchFor}
          onGoToSnippet={(_s, index) => leaveSearchFor(index)}
          onCopySnippet={(s, index) => {
            setSearchOpen(false);
            const holder = pages[index];
            if (!actOnSearchSnippet(s, holder?.id ?? "", snippetContext)) pin.giveBack("search");
          }}
          onClose={closeSearch}
        />
      )}
    </div>
  );
  // Countdowns and live cells take the seconds tick themselves: neither the page nor their cells' frames
  // are drawn again for it.
  return <SecondsTick running={ticking}>{overlay}</SecondsTick>;
}
