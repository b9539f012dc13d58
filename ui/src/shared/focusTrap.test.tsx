import { fireEvent, render } from "@testing-library/react";
import { useRef, useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { useFocusTrap } from "./focusTrap";

function Dialog({ name, onEscape, children }: { name: string; onEscape?: () => void; children?: React.ReactNode }) {
  const box = useRef<HTMLDivElement>(null);
  useFocusTrap(box, onEscape);
  return (
    <div ref={box} role="dialog" aria-label={name}>
      <button>{name} first</button>
      <button>{name} last</button>
      {children}
    </div>
  );
}

function Page({ onBehind }: { onBehind(): void }) {
  const [open, setOpen] = useState<string[]>([]);
  const close = () => setOpen((o) => o.slice(0, -1));
  return (
    <>
      <button onClick={() => setOpen(["outer"])}>opener</button>
      <button onClick={onBehind}>behind</button>
      {open.length > 0 && (
        <Dialog name="outer" onEscape={close}>
          <button onClick={() => setOpen(["outer", "inner"])}>more</button>
          {open.length > 1 && <Dialog name="inner" onEscape={close} />}
        </Dialog>
      )}
    </>
  );
}

const focused = () => document.activeElement?.textContent;
const tab = (shiftKey = false) => fireEvent.keyDown(document.activeElement ?? document.body, { key: "Tab", shiftKey });
const escape = () => fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });

describe("dialog focus", () => {
  it("keeps Tab inside, pulls stray focus back, closes on Escape and gives the focus back", () => {
    const behind = vi.fn();
    const windowKeys = vi.fn((e: KeyboardEvent) => e.key);
    window.addEventListener("keydown", windowKeys);
    const view = render(<Page onBehind={behind} />);
    const opener = view.getByText("opener");
    opener.focus();
    fireEvent.click(opener);
    expect(focused()).toBe("outer first");

    tab(true);
    expect(focused()).toBe("more");
    tab();
    expect(focused()).toBe("outer first");
    // Shift+Tab as WebKitGTK gives it: its key unnamed, its position Tab.
    fireEvent.keyDown(document.activeElement!, { key: "Unidentified", code: "Tab", shiftKey: true });
    expect(focused()).toBe("more");
    tab();
    view.getByText("behind").focus();
    expect(focused()).toBe("outer first");

    view.getByText("more").focus();
    fireEvent.click(view.getByText("more"));
    expect(focused()).toBe("inner first");
    escape();
    expect(view.queryByRole("dialog", { name: "inner" })).toBeNull();
    expect(focused()).toBe("more");
    escape();
    expect(view.queryByRole("dialog")).toBeNull();
    expect(focused()).toBe("opener");
    expect(windowKeys.mock.results.map((r) => r.value)).not.toContain("Escape");
    expect(behind).not.toHaveBeenCalled();

    escape();
    expect(windowKeys.mock.results.at(-1)?.value).toBe("Escape");
    window.removeEventListener("keydown", windowKeys);
  });
});
