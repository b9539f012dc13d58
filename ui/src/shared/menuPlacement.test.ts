import { describe, expect, it } from "vitest";
import { placeMenu } from "./menuPlacement";

const window = { width: 800, height: 600 };
const menu = { width: 170, height: 220 };

describe("placeMenu", () => {
  it.each([
    ["fits below and right of the point", 100, 100, { top: 100, left: 100 }],
    ["near the bottom it opens above the point", 500, 100, { top: 280, left: 100 }],
    ["near the right edge it opens to the left", 100, 700, { top: 100, left: 530 }],
    ["in the bottom right corner both", 590, 790, { top: 370, left: 620 }],
  ] as const)("%s", (_what, top, left, expected) => {
    expect(placeMenu(top, left, menu, window)).toEqual(expected);
  });

  it("pushes a menu taller than the room either side in from the bottom edge", () => {
    expect(placeMenu(150, 10, { width: 170, height: 400 }, { width: 800, height: 500 })).toEqual({ top: 96, left: 10 });
  });
});
