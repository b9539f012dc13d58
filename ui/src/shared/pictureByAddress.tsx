// Pictures named by an address in a snippet (an image snippet, an image in Markdown). The pages load nothing
// from elsewhere by themselves: a picture the snippet holds (a data address, or the address the core serves a
// long one from) is drawn; any other address is shown as a placeholder with the address, so a page from someone
// else cannot tell its sender when and where it is looked at. Copying an image snippet still fetches its
// address, on the user's click.
import type { Page } from "./model";
import "./pictureByAddress.css";

/** A picture written out in its own data address. */
export function isInlinePicture(src: unknown): src is string {
  return typeof src === "string" && /^data:image\//i.test(src);
}

/**
 * Where the core serves a picture of the configuration it holds (a long data address in an image snippet),
 * instead of sending the picture itself in every configuration to every page.
 */
export const heldPictureAddress = "kestrova-app://localhost/picture/";

export function isPictureAddress(src: unknown): src is string {
  return typeof src === "string" && src.startsWith(heldPictureAddress);
}

/** Whether the page draws the picture at `src` itself: a picture in its own data address or held by the core. */
export function isHeldPicture(src: unknown): src is string {
  return isInlinePicture(src) || isPictureAddress(src);
}

function dataAddressOf(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error("picture unreadable"));
    reader.readAsDataURL(blob);
  });
}

/**
 * The pages with every picture the core holds written out in its data address again: what leaves the program
 * (a file, a share link) carries the picture itself.
 */
export async function withPicturesInline(pages: Page[]): Promise<Page[]> {
  return Promise.all(
    pages.map(async (page) => {
      if (!page.snippets.some((s) => isPictureAddress(s.content))) return page;
      const snippets = await Promise.all(
        page.snippets.map(async (s) => {
          if (!isPictureAddress(s.content)) return s;
          const answer = await fetch(s.content);
          if (!answer.ok) throw new Error(`picture of "${s.name}" not loaded`);
          return { ...s, content: await dataAddressOf(await answer.blob()) };
        }),
      );
      return { ...page, snippets };
    }),
  );
}

export function PictureByAddress({ src, alt }: { src: string | undefined; alt: string }) {
  if (isHeldPicture(src)) return <img src={src} alt={alt} draggable={false} />;
  return (
    <span className="picture-by-address" role="img" aria-label={alt ? `${alt}: image not loaded` : "Image not loaded"}>
      <span className="picture-by-address-note">Image not loaded</span>
      <span className="picture-by-address-url">{src ?? ""}</span>
    </span>
  );
}
