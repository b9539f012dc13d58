// The overlay's once-a-second tick as live cells read it: a tick draws their value and age lines again, not
// the frames of their cells.
import { createContext } from "react";

export const LiveTick = createContext(0);
