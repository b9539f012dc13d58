// Whether the desktop shows our tray icon. Without a system tray (GNOME, a bare window manager) its menu and
// its Quit are out of reach: the first show after that is found says where Settings and Quit are.
import { useEffect, useRef, useState } from "react";
import { trayShown as askTrayShown } from "../shared/commands";

export interface TrayNotice {
  /** False once the core has said the tray shows no icon. */
  trayShown: boolean;
  /** The one show that says so. */
  noticeDue: boolean;
}

export function useTrayNotice(): TrayNotice {
  const [trayShown, setTrayShown] = useState(true);
  const [seen, setSeen] = useState(false);
  const state = useRef({ trayShown: true, seen: false, known: false });
  state.current = { ...state.current, trayShown, seen };

  useEffect(() => {
    // Every show gives the page the focus, and every hide takes it.
    const ask = () => {
      // Once the icon is known to be shown, or the notice was read, nothing is asked again.
      if (state.current.seen || state.current.known) return;
      askTrayShown().then((shown) => {
        state.current.known = shown !== false;
        setTrayShown(shown !== false);
      }, () => {});
    };
    const left = () => {
      if (!state.current.trayShown) setSeen(true);
    };
    // Asked at the shows, not at the start: a tray may take the icon a moment after the program starts.
    window.addEventListener("focus", ask);
    window.addEventListener("blur", left);
    return () => {
      window.removeEventListener("focus", ask);
      window.removeEventListener("blur", left);
    };
  }, []);

  return { trayShown, noticeDue: !trayShown && !seen };
}
