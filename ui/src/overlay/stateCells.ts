// Small state helpers of the overlay page: values that handlers registered once must read at once, and timers
// that end with the page.
import { useCallback, useEffect, useRef, useState } from "react";

/** The mutable cell and the displayed state of a value that handlers must see at once. */
export function useMirrored<T>(initial: T): [T, () => T, (v: T) => void] {
  const [value, setValue] = useState(initial);
  const ref = useRef(initial);
  const set = useCallback((v: T) => {
    ref.current = v;
    setValue(v);
  }, []);
  const get = useCallback(() => ref.current, []);
  return [value, get, set];
}

/** Runs `run` after `ms`; the timers still waiting are cleared with the page. */
export function useLater(): (ms: number, run: () => void) => void {
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const t of pending) clearTimeout(t);
      pending.clear();
    };
  }, []);
  return useCallback((ms: number, run: () => void) => {
    const t = setTimeout(() => {
      timers.current.delete(t);
      run();
    }, ms);
    timers.current.add(t);
  }, []);
}

/** A function that always calls the newest `fn`, for listeners registered once and cells that keep one callback. */
export function useLatest<A extends unknown[], R>(fn: (...args: A) => R): (...args: A) => R {
  const latest = useRef(fn);
  latest.current = fn;
  return useCallback((...args: A) => latest.current(...args), []);
}
