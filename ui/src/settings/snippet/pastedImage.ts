// The image a paste into the snippet form brings, from the event or, where the engine leaves the event
// empty, from the clipboard itself.

/** The first image item of a paste event, when the event carries its items (Chromium does). */
function imageItemOf(data: DataTransfer | null): File | null {
  for (const item of data?.items ?? []) {
    const file = item.type.startsWith("image/") ? item.getAsFile() : null;
    if (file) return file;
  }
  return null;
}

/** The first image the clipboard holds, or null. */
async function clipboardImage(): Promise<Blob | null> {
  if (typeof navigator.clipboard?.read !== "function") return null;
  try {
    for (const item of await navigator.clipboard.read()) {
      const type = item.types.find((t) => t.startsWith("image/"));
      if (type) return await item.getType(type);
    }
  } catch (error) {
    console.error("Failed to read the clipboard:", error);
  }
  return null;
}

/**
 * What a paste event means for the form: "image" with the pasted image when the event names one (the
 * event's default is then to be prevented), "maybe" with a promise of the clipboard's image when the event
 * names nothing at all, and null for a paste that goes to the field as usual.
 *
 * WebKitGTK hands a paste event no types, items or files whatever the clipboard holds; its default action
 * still inserts text. So an empty event lets the default run and asks the clipboard, which reports the
 * image (the page may read the clipboard), read at once while the paste is still the user's own action.
 */
export function pastedImage(data: DataTransfer | null):
  | { kind: "image"; image: Blob }
  | { kind: "maybe"; image: Promise<Blob | null> }
  | null {
  const item = imageItemOf(data);
  if (item) return { kind: "image", image: item };
  const empty = !data || [data.types, data.items, data.files].every((list) => (list?.length ?? 0) === 0);
  return empty ? { kind: "maybe", image: clipboardImage() } : null;
}
