import { afterEach, describe, expect, it, vi } from "vitest";
import type { Page, Snippet } from "./model";
import { heldPictureAddress, isHeldPicture, withPicturesInline } from "./pictureByAddress";

const snippet = (id: string, content: string, content_type = "image"): Snippet =>
  ({ id, name: id, content, description: "", content_type, col: 0, row: 0, col_span: 1, row_span: 1 }) as Snippet;
const page = (id: string, snippets: Snippet[]): Page => ({ id, name: id, cell_budget: 24, snippets }) as Page;

describe("pictures the core holds", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("are drawn from their address, and leave the program written out in their data address", async () => {
    const address = `${heldPictureAddress}0-0/0123456789abcdef0123456789abcdef`;
    expect(isHeldPicture(address)).toBe(true);
    expect(isHeldPicture("https://example.com/a.png")).toBe(false);
    const fetched: string[] = [];
    vi.stubGlobal("fetch", async (url: string) => {
      fetched.push(url);
      return { ok: true, blob: async () => new Blob([new Uint8Array([137, 80, 78, 71])], { type: "image/png" }) };
    });
    const plain = page("plain", [snippet("t", "text", "text")]);
    const pictures = page("pictures", [snippet("held", address), snippet("inline", "data:image/png;base64,AAAA")]);
    const [plainOut, picturesOut] = await withPicturesInline([plain, pictures]);
    expect(plainOut).toBe(plain);
    expect(picturesOut.snippets.map((s) => s.content)).toEqual(["data:image/png;base64,iVBORw==", "data:image/png;base64,AAAA"]);
    expect(fetched).toEqual([address]);
  });

  it("are never sent out as an address: one that does not load fails the export", async () => {
    vi.stubGlobal("fetch", async () => ({ ok: false, blob: async () => new Blob([]) }));
    await expect(withPicturesInline([page("p", [snippet("held", `${heldPictureAddress}0-0/x`)])])).rejects.toThrow(
      'picture of "held" not loaded',
    );
  });
});
