// The overlay's pin state. The placeholder dialog and the search palette pin a not-yet-pinned overlay so that
// releasing the hotkey does not hide it; only an owner that pinned it unpins and hides it again.
import { useCallback, useMemo, useRef, useState } from "react";
import { hideOverlay, setPinned as tellPinned } from "../shared/commands";

export type PinOwner = "dialog" | "search";

export interface PinControl {
  pinned: boolean;
  /** Read by handlers registered once: always the newest value. */
  isPinned(): boolean;
  /** The core's word ("pin-changed") or the page's own change, without a call. */
  setPinned(value: boolean): void;
  /** The pin button and shortcut: waits for the core, and unpinning always hides. */
  toggle(): Promise<void>;
  take(owner: PinOwner): void;
  giveBack(owner: PinOwner): void;
  /** Forgets the owner's pin without unpinning: the overlay stays pinned. */
  drop(owner: PinOwner): void;
  /** The palette's pin passes to the dialog it opened. */
  handSearchToDialog(): void;
}

const ignore = () => undefined;

export function usePin(): PinControl {
  const [pinned, setPinnedState] = useState(false);
  const pinnedRef = useRef(false);
  const owners = useRef<Record<PinOwner, boolean>>({ dialog: false, search: false });

  const setPinned = useCallback((value: boolean) => {
    pinnedRef.current = value;
    setPinnedState(value);
  }, []);

  return useMemo<PinControl>(() => {
    const take = (owner: PinOwner) => {
      if (pinnedRef.current) return;
      owners.current[owner] = true;
      setPinned(true);
      tellPinned(true).catch(ignore);
    };
    const giveBack = (owner: PinOwner) => {
      if (!owners.current[owner]) return;
      owners.current[owner] = false;
      setPinned(false);
      tellPinned(false).catch(ignore);
      hideOverlay().catch(ignore);
    };
    return {
      pinned,
      isPinned: () => pinnedRef.current,
      setPinned,
      async toggle() {
        const next = !pinnedRef.current;
        setPinned(next);
        await tellPinned(next).catch(ignore);
        if (!next) await hideOverlay().catch(ignore);
      },
      take,
      giveBack,
      drop: (owner) => {
        owners.current[owner] = false;
      },
      handSearchToDialog: () => {
        if (!owners.current.search) return;
        owners.current.search = false;
        owners.current.dialog = true;
      },
    };
  }, [pinned, setPinned]);
}
