// The General tab's update steps: check, then download, install and restart. The state lives in the tab's
// component, which the settings window keeps mounted, so it survives switching tabs.
import { useCallback, useRef, useState } from "react";
import { checkForUpdate, relaunch, type Update } from "../../shared/bridge";

export type UpdatePhase = "idle" | "checking" | "up-to-date" | "available" | "installing" | "error";

export interface UpdateState {
  phase: UpdatePhase;
  offeredVersion: string;
  update: Update | null;
}

/** The platform's self-update and process services, as the tab uses them. */
export interface UpdateService {
  check(): Promise<Update | null>;
  relaunch(): Promise<void>;
}

export const platformUpdateService: UpdateService = { check: checkForUpdate, relaunch };

const initial: UpdateState = { phase: "idle", offeredVersion: "", update: null };

export function useUpdateFlow(service: UpdateService = platformUpdateService) {
  const [state, setState] = useState<UpdateState>(initial);
  // Read by the handlers between renders: a second click never starts a second check or installation.
  const current = useRef(state);
  const set = (next: UpdateState) => {
    current.current = next;
    setState(next);
  };

  const check = useCallback(async () => {
    const held = current.current;
    if (held.phase === "checking" || held.phase === "installing") return;
    set({ ...held, phase: "checking" });
    let found: Update | null;
    try {
      found = await service.check();
    } catch {
      set({ ...current.current, phase: "error", update: null });
      void held.update?.close().catch(() => {});
      return;
    }
    // The update held before is replaced: the core may let it go.
    if (held.update && held.update !== found) void held.update.close().catch(() => {});
    if (found) set({ phase: "available", offeredVersion: found.version, update: found });
    else set({ ...current.current, phase: "up-to-date", update: null });
  }, [service]);

  const install = useCallback(async () => {
    const held = current.current;
    if (held.phase !== "available" || !held.update) return;
    set({ ...held, phase: "installing" });
    try {
      await held.update.downloadAndInstall();
      await service.relaunch();
    } catch {
      set({ ...current.current, phase: "error", update: null });
    }
  }, [service]);

  return { state, check, install };
}
