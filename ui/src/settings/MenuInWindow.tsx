// A menu opened at a point of the settings window, over a backdrop that closes it: measured once drawn and
// moved to stay inside the window; the keyboard stays in it and Escape closes it.
import { useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { useFocusTrap } from "../shared/focusTrap";
import { placeMenu } from "../shared/menuPlacement";

export function MenuInWindow(props: { className: string; top: number; left: number; onClose(): void; children: ReactNode }) {
  const { top, left, onClose } = props;
  const box = useRef<HTMLDivElement>(null);
  const [at, setAt] = useState({ top, left });
  useFocusTrap(box, onClose);
  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    const size = { width: el.offsetWidth, height: el.offsetHeight };
    setAt(placeMenu(top, left, size, { width: window.innerWidth, height: window.innerHeight }));
  }, [top, left]);
  return (
    <>
      <div className="menu-backdrop" onClick={onClose} onContextMenu={(e) => e.preventDefault()} />
      <div ref={box} className={props.className} role="menu" style={{ top: at.top, left: at.left }}>
        {props.children}
      </div>
    </>
  );
}
