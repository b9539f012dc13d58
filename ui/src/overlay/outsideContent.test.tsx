// What a page from someone else can put in the overlay's styles and pictures: nothing that loads from
// elsewhere by itself.
import { describe, expect, it } from "vitest";
import { configWith, gridOf, page } from "../testing/overlayFixtures";
import { renderOverlay } from "../testing/renderOverlay";

const beacon = "https://203.0.113.9/beacon.png";
const dot = "data:image/png;base64,iVBORw0KGgo=";

describe("a page from elsewhere in the overlay", () => {
  it("draws pictures by address as their address, and only held pictures as pictures", async () => {
    const snippets = gridOf(4, [
      { content_type: "image", name: "Remote", content: beacon },
      { content_type: "image", name: "Held", content: dot },
      { content_type: "text", content: `see ![chart](${beacon})` },
    ]);
    const { container } = await renderOverlay(configWith([page({}, snippets)]));
    expect([...container.querySelectorAll("img")].map((i) => i.getAttribute("src"))).toEqual([dot]);
    const placeholders = [...container.querySelectorAll(".picture-by-address")];
    expect(placeholders.map((p) => p.querySelector(".picture-by-address-url")?.textContent)).toEqual([beacon, beacon]);
    expect(placeholders.map((p) => p.getAttribute("aria-label"))).toEqual(["Remote: image not loaded", "chart: image not loaded"]);
  });

  it("lets no colour that is not a colour reach a style", async () => {
    const hostile = `url(${beacon})`;
    const snippets = gridOf(4, [
      { content_type: "color", content: hostile },
      { content_type: "color", content: "#22c55e" },
      { content_type: "text", content: "`rgb(0 0 0) url(x)` and `rgb(1, 2, 3)`" },
    ]);
    const pages = [page({ color: hostile }, snippets), page({ color: "#ef4444" })];
    const { container } = await renderOverlay(configWith(pages));
    const styles = [...container.querySelectorAll("[style]")].map((e) => e.getAttribute("style")).join("\n");
    expect(styles).not.toContain("url(");
    expect(styles).toContain("--page-color: #ef4444");
    const cells = [...container.querySelectorAll<HTMLElement>(".color-cell")];
    expect(cells.map((c) => c.style.backgroundColor)).toEqual(["", "rgb(34, 197, 94)"]);
    expect([...container.querySelectorAll<HTMLElement>(".color-swatch")].map((s) => s.style.backgroundColor)).toEqual(["rgb(1, 2, 3)"]);
  });
});
