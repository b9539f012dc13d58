// The overlay page: its copy of the configuration, the core's events, pinning, the keyboard, and the
// header over the grid, the page picker or the clipboard page.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { invoke, listen } from "../shared/bridge";
import { cellScaleFor, layoutForBudget, type PlacedSnippet } from "../shared/grid";
import { keepUnchanged } from "../shared/keepUnchanged";
import { migrateConfig } from "../shared/migrate";
import type { AppConfig, ClipboardItem, LiveValues, Page, Snippet } from "../shared/model";
import { applyTheme } from "../shared/themes";
import { refreshCellShadows } from "./cellShadows";
import { followWindowSize, refreshPageBackdrop } from "./pageBackdrop";
import { ClipboardGrid } from "./ClipboardGrid";
import { runCommandSnippet } from "./commandRunner";
import { EmptyHeader, Header, type ScreenshotStatus } from "./Header";
import { hintLabels, hintStep } from "./hints";
import { keepShown, KeptGrids, keptGridLimit, placedOn } from "./KeptGrids";
import { digitOf, dispatchOverlayKey, type OverlayKeyActions, type OverlayKeyState } from "./keyboard";
import { liveText } from "./liveText";
import { SecondsTick } from "./liveTick";
import { useTrayNotice } from "./trayNotice";
import { PagePicker, pickerColumns } from "./PagePicker";
import { usePin } from "./pin";
import { PlaceholderDialog } from "./PlaceholderDialog";
import { fillPlaceholders, listPlaceholders } from "./placeholders";
import { copyScreenshot } from "./screenshot";
import { SearchPalette } from "./SearchPalette";
import { shortcutLetters, shortcutsInForce } from "./shortcuts";
import { actOnGridSnippet, actOnSearchSnippet, copiedMarkMs, copyText, type SnippetUseContext } from "./snippetUse";
import { isPickerArrow, movePickerHighlight } from "./pickerMoves";
import { useUsageReport } from "./usageReport";

const ignore = () => undefined;
const noPlaced: readonly PlacedSnippet[] = [];
const screenshotDoneMs = 1500;
const clipboardMarkPrefix = "clip-";

/** Tells the shell the page shows what it will show (the shell waits for it to draw the page once at start). */
function markDrawn() {
  document.documentElement.setAttribute("data-overlay-drawn", "");
}

function isClipboardPage(page: Page | undefined): boolean {
  return page?.kind === "clipboard";
}

function findSnippet(pages: readonly Page[], id: string): { snippet: Snippet; page: Page } | null {
  for (const page of pages) {
    const snippet = page.snippets.find((s) => s.id === id);
    if (snippet) return { snippet, page };
  }
  return null;
}

/** The hint labels of a page: its placed snippets, or as many clipboard entries as its grid shows. */
function labelsOf(page: Page | undefined, placed: readonly PlacedSnippet[], clipboardCount: number, letters: ReadonlySet<string>) {
  if (!page) return [];
  if (!isClipboardPage(page)) return hintLabels(placed.length, letters);
  const { cols, rows } = layoutForBudget(page.cell_budget);
  return hintLabels(Math.min(clipboardCount, cols * rows), letters);
}

/** The mutable cell and the displayed state of a value that handlers must see at once. */
function useMirrored<T>(initial: T): [T, () => T, (v: T) => void] {
  const [value, setValue] = useState(initial);
  const ref = useRef(initial);
  const set = useCallback((v: T) => {
    ref.current = v;
    setValue(v);
  }, []);
  const get = useCallback(() => ref.current, []);
  return [value, get, set];
}

export function OverlayPage() {
  const [config, setConfig] = useState<AppConfig | null>(null);
  const configRef = useRef<AppConfig | null>(null);
  // Mirrored: keys that follow "show-page-number" act on the page it names, drawn or not yet.
  const [pageIndex, getPageIndex, setPageIndexNow] = useMirrored(0);
  const [copiedId, setCopiedId] = useState<string | null>(null);
  const [runningCommandId, getRunningCommandId, setRunningCommandId] = useMirrored<string | null>(null);
  const pin = usePin();
  const [pickerOpen, setPickerOpen] = useState(false);
  const [highlighted, setHighlighted] = useState(0);
  const [screenshotStatus, getScreenshotStatus, setScreenshotStatus] = useMirrored<ScreenshotStatus>("idle");
  const [placeholderId, getPlaceholderId, setPlaceholderId] = useMirrored<string | null>(null);
  const [placeholderValues, setPlaceholderValues] = useState<ReadonlyMap<string, string>>(new Map());
  const [hintBuffer, getHintBuffer, setHintBuffer] = useMirrored("");
  const [searchOpen, setSearchOpen] = useState(false);
  const setPageIndex = useCallback(
    (index: number) => {
      if (index !== getPageIndex()) setHintBuffer("");
      setPageIndexNow(index);
    },
    [getPageIndex, setPageIndexNow, setHintBuffer],
  );
  const [liveValues, setLiveValues] = useState<LiveValues>({});
  const liveValuesRef = useRef<LiveValues>({});
  const [clipboardItems, getClipboardItems, setClipboardItems] = useMirrored<readonly ClipboardItem[]>([]);
  const [keptIds, setKeptIds] = useState<readonly string[]>([]);
  const gridRef = useRef<HTMLDivElement>(null);
  const pickerGridRef = useRef<HTMLDivElement>(null);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());

  const later = useCallback((ms: number, run: () => void) => {
    const t = setTimeout(() => {
      timers.current.delete(t);
      run();
    }, ms);
    timers.current.add(t);
  }, []);

  // When the core last closed the dialog; keys are stamped when they were typed, not when the page sees them.
  const dialogDismissedAt = useRef(-Infinity);

  /** Closes the placeholder dialog without a hide of its own. */
  const dismissDialog = useCallback(() => {
    if (getPlaceholderId() !== null) dialogDismissedAt.current = performance.now();
    setPlaceholderId(null);
    setPlaceholderValues(new Map());
    pin.drop("dialog"); // a mutable cell: the first pin control serves as well as the newest
  }, []);

  const replaceConfig = useCallback((next: AppConfig) => {
    configRef.current = next;
    setConfig(next);
  }, []);

  // Start: live values, the configuration (migrated, written back when that changed it), then the events.
  useEffect(() => {
    const unlisten = [
      listen<LiveValues>("live-updated", (values) => {
        liveValuesRef.current = values ?? {};
        setLiveValues(liveValuesRef.current);
      }),
    ];
    invoke<LiveValues>("get_live_values").then((values) => {
      liveValuesRef.current = values ?? {};
      setLiveValues(liveValuesRef.current);
    }, ignore);

    void (async () => {
      let loaded: AppConfig;
      try {
        loaded = await invoke<AppConfig>("get_config");
      } catch (err) {
        console.error("Failed to load configuration:", err);
        markDrawn();
        return;
      }
      const { config: migrated, migrated: changed } = migrateConfig(loaded);
      replaceConfig(migrated);
      if (!changed) return;
      try {
        await invoke("save_config_cmd", { config: migrated });
      } catch (err) {
        console.error("Failed to save:", err);
        return;
      }
      await invoke("update_hotkey", { hotkey: migrated.hotkey }).catch(ignore);
    })();

    unlisten.push(
      // The pages that did not change stay the same objects, so their grids are not drawn again; the
      // configuration itself is always taken anew, as every one the page takes switches live values on again.
      listen<AppConfig>("config-changed", (next) => {
        const kept = keepUnchanged(configRef.current, migrateConfig(next).config);
        replaceConfig(kept === configRef.current ? { ...kept } : kept);
      }),
      // Drawn at once: the window shows right after, and what the engine finds under the pointer then
      // (a cell's tooltip) must be of this page, not of the one shown last.
      listen<number>("show-page-number", (n) => {
        if (typeof n === "number" && n >= 1) flushSync(() => setPageIndex(n - 1));
      }),
      listen<string>("show-page", (id) => {
        const index = configRef.current?.pages.findIndex((p) => p.id === id) ?? -1;
        if (index >= 0) flushSync(() => setPageIndex(index));
      }),
      listen<boolean>("pin-changed", (pinned) => {
        pin.setPinned(pinned === true);
        // The core unpins only as the overlay goes away (a hotkey tap on a pinned overlay, a hide): an open
        // dialog goes with it, so that the next show starts at the grid instead of under an unpinned dialog.
        if (pinned !== true) dismissDialog();
      }),
      listen("request-hide", () => {
        if (pin.isPinned()) return;
        invoke("hide_overlay").catch(ignore);
        setSearchOpen(false);
        pin.drop("search");
      }),
    );
    const pending = timers.current;
    return () => {
      for (const u of unlisten) u();
      for (const t of pending) clearTimeout(t);
      pending.clear();
    };
    // The pin control's handlers read mutable cells, so the listeners are registered once.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [replaceConfig]);

  useUsageReport(config, () => configRef.current);
  const tray = useTrayNotice();

  // Drawn with its configuration: the shell may stop drawing it ahead of its first show.
  useEffect(() => {
    if (config) markDrawn();
  }, [config]);

  const theme = config?.theme;
  const savedThemes = config?.saved_themes;
  useEffect(() => {
    if (theme === undefined) return;
    applyTheme(theme, savedThemes);
    refreshCellShadows();
    refreshPageBackdrop();
  }, [theme, savedThemes]);
  useEffect(followWindowSize, []);

  useEffect(() => {
    if (config) invoke("set_live_enabled", { enabled: true }).catch(ignore);
  }, [config]);

  const pages = useMemo(() => config?.pages ?? [], [config]);
  const lastIndex = Math.max(0, pages.length - 1);
  // A page number beyond the pages, or pages removed under the one shown: the last page is shown instead.
  if (config && pageIndex > lastIndex) setPageIndex(lastIndex);
  const currentIndex = Math.min(pageIndex, lastIndex);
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

  // The clipboard page's items, fetched when it is shown and on every change of the history.
  useEffect(() => {
    if (!onClipboardPage) return;
    // Answers still on their way when the page changes are dropped.
    let active = true;
    const fetchItems = () =>
      invoke<ClipboardItem[]>("get_clipboard_history").then((items) => {
        if (active) setClipboardItems(items ?? []);
      }, ignore);
    void fetchItems();
    const unlisten = listen("clipboard-changed", () => void fetchItems());
    return () => {
      active = false;
      unlisten();
    };
  }, [onClipboardPage, currentIndex]);

  // Countdowns and live ages move on once a second.
  const ticking = !!page?.snippets.some((s) => s.content_type === "countdown" || s.content_type === "live");

  useEffect(() => setHintBuffer(""), [currentIndex, pickerOpen, setHintBuffer]);
  // A label half typed when the overlay went away is not finished by a letter of its next show: every hide
  // takes the focus from the page.
  useEffect(() => {
    const drop = () => setHintBuffer("");
    window.addEventListener("blur", drop);
    return () => window.removeEventListener("blur", drop);
  }, [setHintBuffer]);

  const markCopied = useCallback(
    (id: string, ms: number) => {
      setCopiedId(id);
      later(ms, () => setCopiedId(null));
    },
    [later],
  );

  const snippetContext: SnippetUseContext = {
    markCopied,
    liveText: (s) => liveText(s, Object.hasOwn(liveValuesRef.current, s.id) ? liveValuesRef.current[s.id] : undefined),
    openDialog: (s, from) => {
      setPlaceholderValues(new Map(listPlaceholders(s.content).map((name) => [name, ""])));
      setPlaceholderId(s.id);
      if (from === "grid") pin.take("dialog");
      else pin.handSearchToDialog();
    },
    runCommand: (s, pageId) =>
      void runCommandSnippet(s, pageId, { runningId: getRunningCommandId, setRunningId: setRunningCommandId, markCopied }),
  };

  const onCopy = (s: Snippet) => {
    if (page) actOnGridSnippet(s, page.id, snippetContext);
  };
  // Cells hold one callback for good, so that a drawing of the page does not redraw every cell.
  const latestOnCopy = useRef(onCopy);
  latestOnCopy.current = onCopy;
  const stableOnCopy = useCallback((s: Snippet) => latestOnCopy.current(s), []);

  const snippetPageIds = useMemo(() => pages.filter((p) => !isClipboardPage(p)).map((p) => p.id), [pages]);
  const kept = keepShown(keptIds, page && !onClipboardPage ? page.id : null, snippetPageIds, keptGridLimit);
  if (kept !== keptIds) setKeptIds(kept);
  const keptPages = useMemo(() => pages.filter((p) => kept.includes(p.id)), [pages, kept]);

  const restoreClipboardItem = (index: number) => {
    invoke("restore_clipboard_item", { index }).then(() => markCopied(`${clipboardMarkPrefix}${index}`, copiedMarkMs), ignore);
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
    invoke("open_settings").catch(ignore);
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

  const closeDialog = () => {
    setPlaceholderId(null);
    setPlaceholderValues(new Map());
    pin.giveBack("dialog");
  };

  const dialogTarget = placeholderId !== null ? findSnippet(pages, placeholderId) : null;

  const submitDialog = () => {
    if (dialogTarget) {
      const { snippet, page: holder } = dialogTarget;
      void copyText(fillPlaceholders(snippet.content, placeholderValues), snippet, holder.id, snippetContext);
    }
    closeDialog();
  };

  const takeScreenshot = () => {
    const grid = gridRef.current;
    if (!grid || pickerOpen || getScreenshotStatus() === "capturing") return;
    setScreenshotStatus("capturing");
    copyScreenshot(grid).then(
      () => {
        setScreenshotStatus("done");
        later(screenshotDoneMs, () => {
          if (getScreenshotStatus() === "done") setScreenshotStatus("idle");
        });
      },
      (err) => {
        console.error("Failed to capture screenshot:", err);
        setScreenshotStatus("idle");
      },
    );
  };

  /** The page shown as the keys see it: the newest index and configuration, drawn or not. */
  const keyTimePage = () => {
    const all = configRef.current?.pages ?? [];
    const shownNow = all[Math.min(getPageIndex(), Math.max(0, all.length - 1))];
    if (!shownNow) return null;
    const placedNow = isClipboardPage(shownNow) ? noPlaced : placedOn(shownNow);
    const lettersNow = shortcutLetters(shortcutsInForce(configRef.current));
    return { page: shownNow, placed: placedNow, hints: labelsOf(shownNow, placedNow, getClipboardItems().length, lettersNow) };
  };

  const keyState: OverlayKeyState = {
    hasConfig: config !== null,
    pageCount: configRef.current?.pages.length ?? 0,
    dialogOpen: placeholderId !== null,
    searchOpen,
    pickerOpen,
    hintBuffer,
    shortcuts,
    letters,
  };

  const keyActions: OverlayKeyActions = {
    cancelDialog: closeDialog,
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
        if (digit <= (configRef.current?.pages.length ?? 0)) showPage(digit - 1);
      } else if (isPickerArrow(e.code)) {
        e.preventDefault();
        setHighlighted(movePickerHighlight(highlighted, e.code, pickerColumns(pickerGridRef.current), pages.length));
      }
    },
    clearHints: () => setHintBuffer(""),
    hintLetter: (letter) => {
      // Read at the key, not from the last drawing: a page named by an event just now may not be drawn yet.
      const shownNow = keyTimePage();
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
      const count = configRef.current?.pages.length ?? 0;
      if (count > 0) showPage((Math.min(getPageIndex(), count - 1) + delta + count) % count);
    },
  };

  // One window listener, always calling the newest handler with the newest state.
  const onKey = useRef<(e: KeyboardEvent) => void>(ignore);
  onKey.current = (e) => void dispatchOverlayKey(e, keyState, keyActions);
  useEffect(() => {
    const handler = (e: KeyboardEvent) => {
      // Typed into a dialog that a hotkey tap closed before the page saw them: they were not hint letters.
      if (e.timeStamp < dialogDismissedAt.current) return;
      onKey.current(e);
    };
    window.addEventListener("keydown", handler);
    return () => window.removeEventListener("keydown", handler);
  }, []);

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
        shown={{ gridRef, copiedId, runningCommandId, placeholderSnippetId: placeholderId, hints, hintBuffer, liveValues }}
        letters={letters}
        onCopy={stableOnCopy}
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
          values={placeholderValues}
          onChange={(name, text) => setPlaceholderValues((v) => new Map(v).set(name, text))}
          onSubmit={submitDialog}
          onCancel={closeDialog}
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
