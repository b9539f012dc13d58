// What the overlay hears from the core besides its configuration: the live values, the clipboard history of the
// clipboard page, and the core's word on which page to show, the pin and hiding.
import { useEffect, useRef, useState } from "react";
import { listen } from "../shared/bridge";
import { getClipboardHistory, getLiveValues } from "../shared/commands";
import type { ClipboardItem, LiveValues } from "../shared/model";

const ignore = () => undefined;

/** The live values, and a cell with the newest for handlers. */
export function useLiveValues() {
  const [liveValues, setLiveValues] = useState<LiveValues>({});
  const newest = useRef<LiveValues>({});
  useEffect(() => {
    const take = (values: LiveValues | null) => {
      newest.current = values ?? {};
      setLiveValues(newest.current);
    };
    const unlisten = listen<LiveValues>("live-updated", take);
    getLiveValues().then(take, ignore);
    return unlisten;
  }, []);
  return { liveValues, newest };
}

/** The clipboard page's items, fetched when it is shown (`shownAt` changes) and on every change of the history. */
export function useClipboardItems(shown: boolean, shownAt: number, setItems: (items: readonly ClipboardItem[]) => void) {
  useEffect(() => {
    if (!shown) return;
    // Answers still on their way when the page changes are dropped.
    let active = true;
    const fetchItems = () =>
      getClipboardHistory().then((items) => {
        if (active) setItems(items ?? []);
      }, ignore);
    void fetchItems();
    const unlisten = listen("clipboard-changed", () => void fetchItems());
    return () => {
      active = false;
      unlisten();
    };
  }, [shown, shownAt, setItems]);
}

export interface OverlayEventHandlers {
  /** The core names the page to show: by its number (from 1) or by its id. */
  showPageNumber(n: number): void;
  showPageId(id: string): void;
  pinChanged(pinned: boolean): void;
  requestHide(): void;
}

/** The core's word on the page shown, the pin and hiding; registered once, always calling the handlers given. */
export function useOverlayEvents(handlers: OverlayEventHandlers) {
  const latest = useRef(handlers);
  latest.current = handlers;
  useEffect(() => {
    const unlisten = [
      listen<number>("show-page-number", (n) => {
        if (typeof n === "number" && n >= 1) latest.current.showPageNumber(n);
      }),
      listen<string>("show-page", (id) => latest.current.showPageId(id)),
      listen<boolean>("pin-changed", (pinned) => latest.current.pinChanged(pinned === true)),
      listen("request-hide", () => latest.current.requestHide()),
    ];
    return () => {
      for (const u of unlisten) u();
    };
  }, []);
}
