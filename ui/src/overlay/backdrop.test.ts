import { describe, expect, it } from "vitest";
import { backdropFiltersDrawn } from "./backdrop";

const webkitGtk = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15";
const chromium = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/140.0.0.0 Safari/537.36";
const handler = { messageHandlers: { kestrova: { postMessage: async () => null } } };

describe("backdropFiltersDrawn", () => {
  it.each([
    ["the program's WebKitGTK view", handler, webkitGtk, false],
    ["Chromium with the test core", handler, chromium, true],
    ["a page opened in a browser", undefined, webkitGtk, true],
  ])("%s", (_what, webkit, userAgent, drawn) => {
    expect(backdropFiltersDrawn({ webkit, navigator: { userAgent } as Navigator })).toBe(drawn);
  });
});
