// The close hint before the overlay's first show: what the page says while hidden is the frame the first show
// puts up. Each sequence starts from a fresh page (the count of shows lives in its module).
import { act, cleanup } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { configWith, page } from "../testing/overlayFixtures";

const release = /Release Ctrl\+Space to close/;
const escape = /a click outside the cells to close/;

describe("the close hint before the first show", () => {
  it("names the main hotkey while hidden, and gives it up at a first show no press announced", async () => {
    type Step = [string, (emit: (event: string, payload?: unknown) => void) => void, RegExp];
    const sequences: Step[][] = [
      [
        ["hidden, drawn ahead", (emit) => emit("window-shown", false), release],
        ["held first show", (emit) => (emit("hotkey-held", null), emit("window-shown", true)), release],
      ],
      [
        ["hidden, drawn ahead", (emit) => emit("window-shown", false), release],
        ["tray first show", (emit) => emit("window-shown", true), escape],
        ["hidden after it", (emit) => emit("window-shown", false), escape],
      ],
    ];
    for (const steps of sequences) {
      cleanup();
      vi.resetModules();
      const { renderOverlay, settle } = await import("../testing/renderOverlay");
      const { core } = await renderOverlay(configWith([page({ name: "One" })]));
      const hint = () => document.querySelector(".hotkey-hint")!.textContent;
      for (const [step, act_on, expected] of steps) {
        act(() => act_on((event, payload) => core.emit(event, payload)));
        await settle();
        expect([step, hint()]).toEqual([step, expect.stringMatching(expected)]);
      }
    }
  });
});
