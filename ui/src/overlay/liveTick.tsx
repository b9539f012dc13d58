// The overlay's once-a-second tick as countdowns and live cells read it: a tick draws their text again, not
// the page around them nor the frames of their cells.
import { createContext, useEffect, useState, type ReactNode } from "react";

const tickMs = 1000;

export const LiveTick = createContext(0);

/** Counts the seconds while `running`; only the readers of LiveTick are drawn again at each. */
export function SecondsTick({ running, children }: { running: boolean; children: ReactNode }) {
  const [tick, setTick] = useState(0);
  useEffect(() => {
    if (!running) return;
    const timer = setInterval(() => setTick((t) => t + 1), tickMs);
    return () => clearInterval(timer);
  }, [running]);
  return <LiveTick value={tick}>{children}</LiveTick>;
}
