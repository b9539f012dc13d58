// The overlay's once-a-second tick as countdowns and live cells read it: a tick draws their text again, not
// the page around them nor the frames of their cells.
import { createContext, useEffect, useRef, useState, type ReactNode } from "react";
import { useWindowShown } from "./windowShown";

const tickMs = 1000;

export const LiveTick = createContext(0);

/**
 * Counts the seconds while `running` and the window is shown; only the readers of LiveTick are drawn again at
 * each. A hidden window's countdowns catch up when it is shown again.
 */
export function SecondsTick({ running: wanted, children }: { running: boolean; children: ReactNode }) {
  const shown = useWindowShown();
  const running = wanted && shown;
  const [tick, setTick] = useState(0);
  const paused = useRef(false);
  useEffect(() => {
    if (!running) {
      paused.current = true;
      return;
    }
    // Back from a pause: the readers catch up at once, not a second later.
    if (paused.current) setTick((t) => t + 1);
    paused.current = false;
    const timer = setInterval(() => setTick((t) => t + 1), tickMs);
    return () => clearInterval(timer);
  }, [running]);
  return <LiveTick value={tick}>{children}</LiveTick>;
}
