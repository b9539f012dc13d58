// A page's copy of the configuration: loaded from the core once (migrated, and written back when the migration
// changed it), then, where the page follows it, kept up with "config-changed". What did not change keeps its
// objects (keepUnchanged), so the parts drawn from them are not drawn again.
//
// The copy is held twice: as state, to draw from, and in a cell that handlers registered once read (`current`).
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { listen } from "./bridge";
import { getConfig } from "./commands";
import { keepUnchanged } from "./keepUnchanged";
import { migrateConfig } from "./migrate";
import type { AppConfig } from "./model";

export interface CoreConfigOptions {
  /** The core's answer to get_config, asked before the page's first render: taken before anything is painted. */
  first?: AppConfig;
  /** Writes back a configuration the migration changed; handles its own failure. */
  writeBack(config: AppConfig): Promise<void>;
  /** The load failed (get_config, or a write-back that must come first): the page stays without a copy. */
  loadFailed(error: unknown): void;
  /**
   * Work a copy waits for before it is taken (the overlay's code highlighting); copies are taken in the order
   * they came, each once its work is done or has failed.
   */
  prepare?(config: AppConfig): Promise<void> | undefined;
  /** Hears the loaded copy as it is taken (for what the page derives from it). */
  loaded?(config: AppConfig): void;
  /** The copy is taken only once it is written back, and a failed write-back fails the load. */
  writeBackFirst?: boolean;
  /** The loaded copy is drawn at once, before anything else reaches the page (keys typed just after the load). */
  drawAtOnce?: boolean;
  /** Set to follow "config-changed"; absent, the page keeps the copy it loaded. */
  follow?: {
    /** Whether a payload is taken at all; refused, the copy stays as it is. */
    admit?(payload: AppConfig): boolean;
    /** A new copy object even when nothing changed (taking one is what the page reacts to). */
    alwaysNew?: boolean;
    /** Hears the copy taken from a change. */
    taken?(next: AppConfig): void;
  };
}

export interface CoreConfig {
  config: AppConfig | null;
  /** The newest copy, for handlers registered once. */
  current(): AppConfig | null;
  /** Makes `next` the copy (a page's own edit). */
  replace(next: AppConfig): void;
}

export function useCoreConfig(options: CoreConfigOptions): CoreConfig {
  const [config, setConfig] = useState<AppConfig | null>(null);
  const ref = useRef<AppConfig | null>(null);
  // Read when the answers come: the page's newest handlers, though the load runs once.
  const latest = useRef(options);
  latest.current = options;

  const replace = useCallback((next: AppConfig) => {
    ref.current = next;
    setConfig(next);
  }, []);
  const current = useCallback(() => ref.current, []);

  // A page given its answer ahead takes it before the first paint, so its first frame is its content. The
  // others ask for theirs with the page's other effects: the ask may be the page's first call, which lets the
  // core's events that waited for the page go out, and the page's listeners (the overlay's "request-hide" of a
  // tap made while it loaded) must be there by then.
  const start = useCallback(() => {
    let alive = true;
    // The copies on their way to be taken, each after its work and the copies before it; with nothing to
    // wait for, a copy is taken at once.
    let waiting = 0;
    let queue: Promise<unknown> = Promise.resolve();
    const inOrder = (config: AppConfig, then: () => void): Promise<unknown> | undefined => {
      const work = latest.current.prepare?.(config);
      if (!work && waiting === 0) {
        then();
        return undefined;
      }
      waiting++;
      const done = work?.catch((error: unknown) => console.error("Preparing a configuration failed:", error));
      queue = Promise.all([queue, done]).then(() => {
        waiting--;
        if (alive) then();
      });
      return queue;
    };
    const take = (loaded: AppConfig) => {
      const taking = () => {
        replace(loaded);
        latest.current.loaded?.(loaded);
      };
      if (latest.current.drawAtOnce) flushSync(taking);
      else taking();
    };
    const load = async () => {
      const raw = latest.current.first ?? (await getConfig());
      if (!alive) return;
      const { config: loaded, migrated } = migrateConfig(raw);
      if (latest.current.writeBackFirst) {
        if (migrated) await latest.current.writeBack(loaded);
        if (alive) await inOrder(loaded, () => take(loaded));
        return;
      }
      const taken = inOrder(loaded, () => take(loaded));
      if (migrated) await latest.current.writeBack(loaded);
      await taken;
    };
    // With the answer already there this takes it now, in the frame still to be painted.
    load().catch((error) => latest.current.loadFailed(error));

    const follow = latest.current.follow;
    const unlisten = follow
      ? listen<AppConfig>("config-changed", (payload) => {
          const { admit, alwaysNew, taken } = latest.current.follow ?? follow;
          if (admit && !admit(payload)) return;
          const migrated = migrateConfig(payload).config;
          void inOrder(migrated, () => {
            const kept = keepUnchanged(ref.current, migrated);
            const next = alwaysNew && kept === ref.current ? { ...kept } : kept;
            replace(next);
            taken?.(next);
          });
        })
      : () => undefined;
    return () => {
      alive = false;
      unlisten();
    };
  }, [replace]);
  useLayoutEffect(() => (latest.current.first ? start() : undefined), [start]);
  useEffect(() => (latest.current.first ? undefined : start()), [start]);

  return { config, current, replace };
}
