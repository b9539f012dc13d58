// The overlay page: its copy of the configuration, the core's events, pinning, the keyboard, and the
// header over the grid, the page picker or the clipboard page.
import { useEffect, useMemo, useRef } from "react";
import { flushSync } from "react-dom";
import { cellScaleFor, layoutForBudget } from "../shared/grid";
import {
  hideOverlay,
  openSettings as askOpenSettings,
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
import { prepareCells } from "./cellsAhead";
import { ClipboardGrid } from "./ClipboardGrid";
import { FileQuestionDialog, useFileQuestion } from "./FileQuestion";
import { EmptyOverlay, Header } from "./Header";
import { KeptGrids, placedOn, useKeptPages } from "./KeptGrids";
import { SecondsTick } from "./liveTick";
import { useTrayNotice } from "./trayNotice";
import { isOutsideCells, useHeldHotkey } from "./heldHotkey";
import { failureLines, useHotkeyFailures } from "../shared/hotkeyFailures";
import { findSnippet, isClipboardPage, labelsOf, noPlaced } from "./pageLabels";
import { ConfigNotice } from "../shared/ConfigNotice";
import { useOverlayKeys } from "./overlayKeys";
import { usePageNavigation } from "./pageNavigation";
import { PagePicker } from "./PagePicker";
import { usePin } from "./pin";
import { PlaceholderDialog } from "./PlaceholderDialog";
import { usePlaceholderDialog } from "./placeholderDialog";
import { fillPlaceholders } from "./placeholders";
import { useScreenshot } from "./screenshotStatus";
import { SearchPalette } from "./SearchPalette";
import { shortcutLetters, shortcutsInForce } from "./shortcuts";
import { useSnippetMarks } from "./snippetMarks";
import { actOnGridSnippet, actOnSearchSnippet, copyText } from "./snippetUse";
import { useLater, useLatest, useMirrored } from "./stateCells";
import { useUsageReport } from "./usageReport";

const ignore = () => undefined;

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

export function OverlayPage() {
  const live = useLiveValues();
  // The page shown, for the work a new configuration waits for.
  const shownIndex = useRef(0);
  const { config, current } = useCoreConfig({
    writeBack,
    loadFailed: (err) => {
      console.error("Failed to load configuration:", err);
      markDrawn();
    },
    // The pages that did not change stay the same objects, so their grids are not drawn again; the
    // configuration itself is always taken anew, as every one the page takes switches live values on again.
    follow: { alwaysNew: true },
    // A copy is drawn with the cells of the page shown worked out (code highlighted, Markdown parsed).
    prepare: (next) => prepareCells(next.pages, Math.min(shownIndex.current, Math.max(0, next.pages.length - 1))),
  });
  const pin = usePin();
  const dialog = usePlaceholderDialog(pin);
  const [clipboardItems, getClipboardItems, setClipboardItems] = useMirrored<readonly ClipboardItem[]>([]);
  const gridRef = useRef<HTMLDivElement>(null);
  const pickerGridRef = useRef<HTMLDivElement>(null);
  const later = useLater();
  const [screenshotStatus, screenshot] = useScreenshot(gridRef, later);

  const pages = useMemo(() => config?.pages ?? [], [config]);
  const nav = usePageNavigation(pin, config ? pages.length : null, () => current()?.pages.length ?? 0);
  const { currentIndex, pickerOpen, searchOpen, hintBuffer, setPageIndex, showPage } = nav;
  shownIndex.current = currentIndex;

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
      if (!pinned) {
        dialog.dismiss();
        fileQuestion.dismiss();
      }
    },
    requestHide: () => {
      if (pin.isPinned()) return;
      hideOverlay().catch(ignore);
      nav.leaveSearch();
    },
  });

  useUsageReport(config, current);
  const tray = useTrayNotice();
  const held = useHeldHotkey(config);
  const hotkeyFailures = useHotkeyFailures(true);
  const closeOverlay = () => {
    hideOverlay().catch(ignore);
    nav.leaveSearch();
  };
  const closeOnOutsideClick = (e: { target: EventTarget | null }) => {
    if (held.text === null && isOutsideCells(e.target)) closeOverlay();
  };

  // Drawn with its configuration: the shell may stop drawing it ahead of its first show.
  useEffect(() => {
    if (config) markDrawn();
  }, [config]);
  useOverlayLook(config?.theme, config?.saved_themes);
  useEffect(() => {
    if (config) setLiveEnabled(true).catch(ignore);
  }, [config]);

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

  const fileQuestion = useFileQuestion(pin);
  const marks = useSnippetMarks(later, live.newest, dialog.open, fileQuestion.confirmOpen);
  const snippetContext = marks.context;

  // Cells hold one callback for good, so that a drawing of the page does not redraw every cell.
  const onCopy = useLatest((s: Snippet) => {
    if (page) actOnGridSnippet(s, page.id, snippetContext);
  });

  const keptPages = useKeptPages(pages, page && !onClipboardPage ? page.id : null);

  const openSettings = () => {
    pin.setPinned(false);
    askOpenSettings().catch(ignore);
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

  useOverlayKeys({
    hasConfig: config !== null,
    current,
    nav,
    dialog,
    pin,
    shortcuts,
    letters,
    closesOnEscape: held.text === null,
    closeOverlay,
    pickerGrid: pickerGridRef,
    clipboardCount: () => getClipboardItems().length,
    screenshot: takeScreenshot,
    openSettings,
    applyHint: (shownNow, index) => {
      if (isClipboardPage(shownNow.page)) marks.restore(index);
      else actOnGridSnippet(shownNow.placed[index].snippet, shownNow.page.id, snippetContext);
    },
  });

  if (!config) return <div className="loading">Loading...</div>;

  const failureNotice = failureLines(hotkeyFailures, config.hotkey, (id) => pages.find((p) => p.id === id)?.name ?? null);
  const hotkeyNotice = failureNotice.length > 0 && (
    <div className="hotkey-notice" role="alert">
      {failureNotice.map((line) => (
        <p key={line}>{line}</p>
      ))}
      <p>Change it in Settings → Hotkey.</p>
    </div>
  );

  if (pages.length === 0)
    return (
      <EmptyOverlay closeHint={held.text} onSettings={openSettings} onClick={closeOnOutsideClick} notice={hotkeyNotice} />
    );

  const overlay = (
    <div className="kestrova-overlay" onClick={closeOnOutsideClick}>
      <Header
        pages={pages}
        currentIndex={currentIndex}
        pinned={pin.pinned}
        pickerOpen={pickerOpen}
        screenshotStatus={screenshotStatus}
        shortcuts={shortcuts}
        heldHotkey={held.text}
        onShowPage={showPage}
        onTogglePicker={nav.togglePicker}
        onTogglePin={() => void pin.toggle()}
        onScreenshot={takeScreenshot}
        onSearch={nav.openSearch}
        onSettings={openSettings}
      />
      <KeptGrids
        pages={keptPages}
        shownId={pickerOpen || onClipboardPage ? null : (page?.id ?? null)}
        shown={{ gridRef, copiedId: marks.copiedId, runningCommandId: marks.runningCommandId, placeholderSnippetId: dialog.snippetId, hints, hintBuffer, liveValues: live.liveValues }}
        letters={letters}
        onCopy={onCopy}
      >
        {pickerOpen ? (
          <PagePicker pages={pages} currentIndex={currentIndex} highlighted={nav.highlighted} gridRef={pickerGridRef} onChoose={showPage} />
        ) : (
          onClipboardPage && (
            <ClipboardGrid
              gridRef={gridRef}
              items={clipboardItems}
              cols={layout.cols}
              rows={layout.rows}
              cellScale={cellScaleFor(layout.cols, layout.rows)}
              copiedIndex={marks.copiedClipIndex}
              hints={hints}
              hintBuffer={hintBuffer}
              onRestore={marks.restore}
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
      <ConfigNotice />
      {fileQuestion.question && <FileQuestionDialog question={fileQuestion.question} />}
      {hotkeyNotice}
      {tray.noticeDue && (
        <p className="tray-notice" role="status">
          No tray icon on this desktop: press {shortcuts.open_settings} or click the gear for Settings; Quit is on
          their General tab.
        </p>
      )}
      {searchOpen && (
        <SearchPalette
          pages={pages}
          onSelectPage={nav.leaveSearch}
          onGoToSnippet={(_s, index) => nav.leaveSearch(index)}
          onCopySnippet={(s, index) => {
            nav.closeSearchForUse();
            const holder = pages[index];
            if (!actOnSearchSnippet(s, holder?.id ?? "", snippetContext)) pin.giveBack("search");
          }}
          onClose={nav.closeSearch}
        />
      )}
    </div>
  );
  // Countdowns and live cells take the seconds tick themselves: neither the page nor their cells' frames
  // are drawn again for it.
  return <SecondsTick running={ticking}>{overlay}</SecondsTick>;
}
