// Pictures named by an address in a snippet (an image snippet, an image in Markdown). The pages load nothing
// from elsewhere by themselves: a picture the snippet holds (a data address) is drawn; any other address is
// shown as a placeholder with the address, so a page from someone else cannot tell its sender when and where
// it is looked at. Copying an image snippet still fetches its address, on the user's click.
import "./pictureByAddress.css";

/** Whether the page draws the picture at `src` itself: only a picture held in its own data address. */
export function isHeldPicture(src: unknown): src is string {
  return typeof src === "string" && /^data:image\//i.test(src);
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
