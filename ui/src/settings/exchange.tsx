// Page export, import and share links in the settings window. The Pages tab calls exportPages, sharePages,
// importPagesFromFile and openExportDialog; the root hands every "deep-link-open" payload to openImportLink and
// renders ExchangeLayer (the export dialog, the import preview and the question about secrets) above the content.
import { useEffect, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import { useFocusTrap } from "../shared/focusTrap";
import { exportPages as exportPagesTo, importPages } from "../shared/commands";
import type { Page } from "../shared/model";
import {
  buildPageBundle,
  bundleExtension,
  bundleFileName,
  decodeShareData,
  encodeShareData,
  parsePageBundle,
  readBundleText,
  reassignPageIds,
  shareLink,
  type PageBundle,
} from "../shared/pageBundle";
import { withDefaultPageHotkeys } from "../shared/pageHotkeys";
import { withPicturesInline } from "../shared/pictureByAddress";
import { servers } from "../shared/servers";
import { normalizeImportedPages, withoutOversizedImages, type RefusedImage } from "./importedPages";
import type { PageReport } from "./importReport";
import { PageName } from "./pages/PageName";
import { saveAndRegister } from "./registerShortcuts";
import { pagesToSend, resetSecretsQuestion, SecretsQuestion } from "./secretsQuestion";
import { useSettings, type SettingsApi } from "./settingsApi";
import "./exchange.css";

const importPrefix = "kestrova://import/";
/** The longest fallback link copied; longer ones would not survive being pasted. */
export const maxShareLinkLength = 8000;

interface ExchangeState {
  exportOpen: boolean;
  exportTicked: ReadonlySet<number>; // positions in the configuration's pages
  preview: PageBundle | null;
  previewTicked: ReadonlySet<number>; // positions in the preview bundle's pages
  previewRefused: RefusedImage[]; // image snippets left out of the preview's pages
  previewReports: PageReport[]; // what each of the preview's pages does
  previewCareful: boolean; // whether any of them runs, opens or fetches anything, or holds secrets
}

const closedPreview = { preview: null, previewTicked: new Set<number>(), previewRefused: [], previewReports: [], previewCareful: false };
let state: ExchangeState = { exportOpen: false, exportTicked: new Set(), ...closedPreview };
const listeners = new Set<() => void>();

function update(change: Partial<ExchangeState>) {
  state = { ...state, ...change };
  for (const l of listeners) l();
}

function useExchange(): ExchangeState {
  return useSyncExternalStore(
    (l) => {
      listeners.add(l);
      return () => listeners.delete(l);
    },
    () => state,
  );
}

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;
const pagesById = (api: SettingsApi, ids: string[]) => api.config.pages.filter((p) => ids.includes(p.id));

// What the pages of an import do is read from their Markdown with the overlay's parser: a tenth of a megabyte of
// script that the window's first frame does not need. It loads with the first preview, or with the window when
// the window opens with an import link (main.tsx).
type Reports = typeof import("./importReport");
let reports: Reports | null = null;
let reportsLoading: Promise<Reports> | null = null;

export function loadImportReports(): Promise<Reports> {
  reportsLoading ??= import("./importReport").then(
    (loaded) => (reports = loaded),
    (error: unknown) => {
      reportsLoading = null;
      throw error;
    },
  );
  return reportsLoading;
}

// The newest preview asked for: one asked while the reports load gives way to a later one.
let previewsAsked = 0;

/** The pages of a bundle read from outside, completed where the configuration needs it, in the preview. */
function openPreview(bundle: PageBundle) {
  const { pages, refused } = withoutOversizedImages(normalizeImportedPages(bundle.pages as unknown[]));
  const asked = ++previewsAsked;
  const show = ({ reportPage, reportNeedsCare }: Reports) => {
    if (asked !== previewsAsked) return;
    const pageReports = pages.map(reportPage);
    update({
      preview: { ...bundle, pages },
      previewTicked: new Set(pages.map((_, i) => i)),
      previewRefused: refused,
      previewReports: pageReports,
      previewCareful: pageReports.some(reportNeedsCare),
    });
  };
  if (reports) show(reports);
  else loadImportReports().then(show, (error: unknown) => console.error("Failed to open the import preview:", error));
}

/** The export dialog, every page ticked (the Pages tab's "Export"). */
export function openExportDialog(api: SettingsApi): void {
  update({ exportOpen: true, exportTicked: new Set(api.config.pages.map((_, i) => i)) });
}

/** Writes the pages (ids, in configuration order) to a file the user chooses. */
export async function exportPages(api: SettingsApi, pageIds: string[]): Promise<void> {
  const asked = await pagesToSend(pagesById(api, pageIds));
  if (!asked) return;
  try {
    const bundle = buildPageBundle(await withPicturesInline(asked));
    const path = await exportPagesTo(
      JSON.stringify(bundle, null, 2),
      `${bundleFileName(bundle.metadata.name)}.${bundleExtension}`,
    );
    api.showToast("Pages exported", "success", path);
  } catch (error) {
    if (String(error).includes("cancelled")) return;
    console.error("Failed to export:", error);
    api.showToast("Failed to export", "error");
  }
}

async function postToShareService(bundle: PageBundle): Promise<string | null> {
  const address = servers().shareService;
  // A build that names no share service sends nothing anywhere.
  if (!address) return null;
  const answer = await fetch(address, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(bundle),
  });
  if (!answer.ok) return null;
  const body = (await answer.json()) as { url?: unknown };
  return typeof body?.url === "string" ? body.url : null;
}

/** Puts a share link of the pages (ids, in configuration order) on the clipboard. */
export async function sharePages(api: SettingsApi, pageIds: string[]): Promise<void> {
  const asked = await pagesToSend(pagesById(api, pageIds));
  if (!asked) return;
  let pages: Page[];
  try {
    pages = await withPicturesInline(asked);
  } catch (error) {
    console.error("Failed to share:", error);
    api.showToast("Failed to share", "error");
    return;
  }
  const bundle = buildPageBundle(pages);
  try {
    const url = await postToShareService(bundle);
    if (url !== null) {
      await navigator.clipboard.writeText(url);
      api.showToast("Share link copied!", "success");
      return;
    }
  } catch {
    // The service's failure is never reported: the link is made here instead.
  }
  const link = shareLink(encodeShareData(bundle));
  if (link.length > maxShareLinkLength) {
    api.showToast("Page too large to share via link", "error", "Export as a .kesp file instead.");
    return;
  }
  try {
    await navigator.clipboard.writeText(link);
    api.showToast("Share link copied!", "success");
  } catch {
    api.showToast("Failed to copy share link", "error");
  }
}

/** Lets the user choose a bundle file and opens it in the import preview. */
export async function importPagesFromFile(api: SettingsApi): Promise<void> {
  let value: unknown;
  try {
    value = readBundleText(await importPages());
  } catch (error) {
    if (String(error).includes("cancelled")) return;
    api.showToast("Failed to import", "error", error instanceof Error ? error.message : String(error));
    return;
  }
  const bundle = value === undefined ? null : parsePageBundle(value);
  if (!bundle) {
    api.showToast("Invalid file format", "error", "Not a valid Kestrova file.");
    return;
  }
  openPreview(bundle);
}

// The last import link decoded and its bundle: one link reaches the window by more than one road (the scheme
// service, a second start, the hand-off file), and each delivery would decode it again.
let lastLink: { url: string; bundle: PageBundle | null } | null = null;

function decodeImportLink(url: string): PageBundle | null {
  if (lastLink?.url !== url) lastLink = { url, bundle: decodeShareData(url.slice(importPrefix.length)) };
  return lastLink.bundle;
}

/** A "deep-link-open" payload: an import link opens its bundle in the preview on the Pages tab. */
export function openImportLink(api: SettingsApi, url: string): void {
  if (typeof url !== "string" || !url.startsWith(importPrefix)) return;
  const bundle = decodeImportLink(url);
  if (!bundle) {
    api.showToast("Invalid share link", "error", "Could not parse the shared data.");
    return;
  }
  openPreview(bundle);
  api.switchTab("pages");
}

/** Adds the ticked pages of the preview, with fresh ids, after the configuration's pages. */
export function confirmImport(api: SettingsApi): void {
  const preview = state.preview;
  if (!api.config || !preview) return;
  const chosen = preview.pages.filter((_, i) => state.previewTicked.has(i));
  if (chosen.length === 0) return;
  const added = reassignPageIds({ ...preview, pages: chosen }).pages;
  const next = withDefaultPageHotkeys({ ...api.config, pages: [...api.config.pages, ...added] }, added.map((p) => p.id));
  void saveAndRegister(api.saveNow, next);
  api.selectPage(added[0].id);
  api.showToast(`Imported ${plural(added.length, "page")}`, "success");
  update(closedPreview);
}

function toggled(set: ReadonlySet<number>, i: number): Set<number> {
  const next = new Set(set);
  if (next.has(i)) next.delete(i);
  else next.add(i);
  return next;
}

/** Rows drawn at first, and added each time the end of the list scrolls into view. */
export const pageRowsStep = 100;

// A bundle may hold thousands of pages: each row is a checkbox that the accessibility bridge mirrors, so the
// list draws its rows in steps as the user scrolls down to them rather than all at once.
function PageRows(props: {
  pages: Page[];
  ticked: ReadonlySet<number>;
  onToggle(i: number): void;
  /** Shown under a page's row. */
  details?: (i: number) => ReactNode;
}) {
  const [shown, setShown] = useState(pageRowsStep);
  const end = useRef<HTMLDivElement | null>(null);
  const more = props.pages.length > shown;
  useEffect(() => {
    const sentinel = end.current;
    if (!more || !sentinel) return;
    if (typeof IntersectionObserver === "undefined") {
      setShown(props.pages.length);
      return;
    }
    // The dialog scrolls itself, so the nearest scrolling box is the root to watch.
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((e) => e.isIntersecting)) setShown((n) => n + pageRowsStep);
      },
      { root: sentinel.closest(".import-preview-modal, .export-modal"), rootMargin: "400px" },
    );
    observer.observe(sentinel);
    return () => observer.disconnect();
  }, [more, shown, props.pages.length]);
  return (
    <div className="import-pages-list">
      {props.pages.slice(0, shown).map((page, i) => (
        <div key={i} className="import-page-row">
          <label className="import-page-checkbox">
            <input type="checkbox" checked={props.ticked.has(i)} onChange={() => props.onToggle(i)} />
            <PageName page={page} position={i} className="import-page-name" />
            <span className="import-page-count">{page.snippets.length} snippets</span>
          </label>
          {props.details?.(i)}
        </div>
      ))}
      {more && <div ref={end} className="import-pages-more" aria-hidden="true" />}
    </div>
  );
}

function ExportDialog({ api, ticked }: { api: SettingsApi; ticked: ReadonlySet<number> }) {
  const ids = api.config.pages.filter((_, i) => ticked.has(i)).map((p) => p.id);
  const close = () => update({ exportOpen: false });
  const box = useRef<HTMLDivElement>(null);
  useFocusTrap(box, close);
  const run = (action: (api: SettingsApi, ids: string[]) => Promise<void>) => {
    close();
    void action(api, ids);
  };
  return (
    <div className="import-preview-backdrop" onClick={close}>
      <div ref={box} className="export-modal" role="dialog" aria-modal="true" aria-label="Export" onClick={(e) => e.stopPropagation()}>
        <h3>Export</h3>
        <p className="export-hint">Select pages to include:</p>
        <PageRows pages={api.config.pages} ticked={ticked} onToggle={(i) => update({ exportTicked: toggled(ticked, i) })} />
        <div className="export-actions">
          <button className="share-action-btn" disabled={ids.length === 0} onClick={() => run(exportPages)}>
            Export as File
          </button>
          <button className="share-action-btn" disabled={ids.length === 0} onClick={() => run(sharePages)}>
            Share
          </button>
        </div>
      </div>
    </div>
  );
}

/** What one page of an import does: its snippets by type and everything in it that runs, opens or fetches. */
function PageContents({ report }: { report: PageReport }) {
  const lists: [string, string[]][] = [
    ["Commands", report.commands],
    ["Links", report.links],
    ["Image addresses", report.images],
    ["Files", report.files],
    ["Live addresses", report.live],
  ];
  return (
    <div className="import-page-contents">
      <div className="import-page-types">
        {report.byType.length === 0 ? "No snippets" : report.byType.map(([type, n]) => `${n} ${type}`).join(" · ")}
      </div>
      {lists.map(
        ([title, items]) =>
          items.length > 0 && (
            <div key={title} className="import-page-list" role="group" aria-label={`${title} of ${report.name}`}>
              <div className="import-page-list-title">{title}</div>
              {items.map((item, i) => (
                <pre key={i} className="import-page-item">
                  {item}
                </pre>
              ))}
            </div>
          ),
      )}
      {report.secrets > 0 && <div className="import-page-secrets">{plural(report.secrets, "secret snippet")}</div>}
    </div>
  );
}

function ImportPreview(props: {
  api: SettingsApi;
  bundle: PageBundle;
  ticked: ReadonlySet<number>;
  refused: RefusedImage[];
  reports: PageReport[];
  careful: boolean;
}) {
  const { api, bundle, ticked, refused, reports, careful } = props;
  const meta = (bundle.metadata ?? {}) as Partial<PageBundle["metadata"]>;
  const snippetCount = bundle.pages.reduce((sum, p) => sum + p.snippets.length, 0);
  const author = typeof meta.author === "string" ? meta.author : "";
  const description = typeof meta.description === "string" ? meta.description : "";
  const close = () => update(closedPreview);
  const box = useRef<HTMLDivElement>(null);
  useFocusTrap(box, close);
  const n = ticked.size;
  return (
    <div className="import-preview-backdrop" onClick={close}>
      <div ref={box} className="import-preview-modal" role="dialog" aria-modal="true" aria-label="Import Pages" onClick={(e) => e.stopPropagation()}>
        <h3>Import Pages</h3>
        <div className="import-meta">
          <div className="import-meta-name">{typeof meta.name === "string" ? meta.name : ""}</div>
          {description && <div className="import-meta-desc">{description}</div>}
          <div className="import-meta-info">
            {plural(bundle.pages.length, "page")} · {plural(snippetCount, "snippet")}
            {author && ` · by ${author}`}
          </div>
        </div>
        {careful && (
          <p className="import-warning" role="alert">
            These pages hold commands, links, files, live sources or secrets. Import them only if you trust who sent
            them: check every command and address below. Imported commands and files are marked until you confirm
            them, and live sources stay paused until you open and confirm each one.
          </p>
        )}
        {refused.length > 0 && (
          <div className="import-refused" role="alert">
            {refused.map((r, i) => (
              <div key={i}>{`Left out: image “${r.snippet}” on “${r.page}” — ${r.reason}.`}</div>
            ))}
          </div>
        )}
        <PageRows
          pages={bundle.pages}
          ticked={ticked}
          onToggle={(i) => update({ previewTicked: toggled(ticked, i) })}
          details={(i) => <PageContents report={reports[i]} />}
        />
        <div className="import-actions">
          <button className="ge-btn ge-btn-ghost" onClick={close}>
            Cancel
          </button>
          <button className="ge-btn ge-btn-primary" disabled={n === 0} onClick={() => confirmImport(api)}>
            {`Import ${n} Page${n === 1 ? "" : "s"}`}
          </button>
        </div>
      </div>
    </div>
  );
}

/** The export dialog and the import preview, while either is open. */
export function ExchangeLayer() {
  const api = useSettings();
  const s = useExchange();
  return (
    <>
      {s.exportOpen && <ExportDialog api={api} ticked={s.exportTicked} />}
      {s.preview && (
        <ImportPreview
          api={api}
          bundle={s.preview}
          ticked={s.previewTicked}
          refused={s.previewRefused}
          reports={s.previewReports}
          careful={s.previewCareful}
        />
      )}
      <SecretsQuestion />
    </>
  );
}

/** For tests: forgets any open dialog. */
export function resetExchange(): void {
  resetSecretsQuestion();
  lastLink = null;
  update({ exportOpen: false, exportTicked: new Set(), ...closedPreview });
}
