// Markdown of text snippets and the placeholder dialog's preview: line breaks kept, no raw HTML, a colour
// swatch before inline colour codes, and links that never navigate the window.
import { createElement, Fragment, type ComponentProps, type ComponentType, type MouseEvent, type ReactElement, type ReactNode } from "react";
import Markdown, { type Components } from "react-markdown";
import { isCssColor } from "../shared/cssColor";
import { PictureByAddress } from "../shared/pictureByAddress";
import { ContentCache } from "./contentCache";
import { parsedMarkdown } from "./contentWork";
import type { DrawnNode } from "./markdownDrawing";
import { openedByShell, remarkPlugins, urlTransform } from "./markdownLinks";
import { plainParagraphs } from "./plainParagraphs";

const colorText = /^(#[0-9a-f]{3,8}|(rgba?|hsla?)\(.+\))$/i;

export function isColorText(text: string): boolean {
  return colorText.test(text.trim());
}

function CodeWithSwatch({ className, children, node: _node, ...rest }: ComponentProps<"code"> & { node?: unknown }) {
  const text = typeof children === "string" ? children.trim() : "";
  const swatch = !className && isColorText(text) && isCssColor(text);
  return (
    <code className={className} {...rest}>
      {/* backgroundColor, not background: a colour text cannot bring in an image from elsewhere. */}
      {swatch && <span className="color-swatch" style={{ backgroundColor: text }} />}
      {children}
    </code>
  );
}

/** Ctrl/Shift-clicks on such links are opened with the default program by the shell's link handling. */
export function isShellOpenedClick(e: Pick<MouseEvent, "ctrlKey" | "shiftKey" | "target">): boolean {
  if (!e.ctrlKey && !e.shiftKey) return false;
  const link = e.target instanceof Element ? e.target.closest("a[href]") : null;
  if (!(link instanceof HTMLAnchorElement)) return false;
  try {
    return openedByShell.has(new URL(link.href).protocol);
  } catch {
    return false;
  }
}

function SafeLink({ node: _node, ...rest }: ComponentProps<"a"> & { node?: unknown }) {
  // Any other click, a middle click or a drag would navigate the overlay's own window: a click counts as a
  // click on the cell instead.
  const onClick = (e: MouseEvent<HTMLAnchorElement>) => {
    if (!isShellOpenedClick(e)) e.preventDefault();
  };
  const cancel = (e: { preventDefault(): void }) => e.preventDefault();
  return <a {...rest} onClick={onClick} onAuxClick={cancel} onDragStart={cancel} draggable={false} />;
}

function Picture({ src, alt }: ComponentProps<"img"> & { node?: unknown }) {
  return <PictureByAddress src={typeof src === "string" ? src : undefined} alt={alt ?? ""} />;
}

const components: Components = { code: CodeWithSwatch, a: SafeLink, img: Picture };

// The elements of each content, reused by every later drawing of it.
const rendered = new ContentCache<ReactElement>(1024);

const drawnComponents = components as Record<string, ComponentType<Record<string, unknown>>>;

function drawnNode(node: DrawnNode): ReactNode {
  if (typeof node === "string") return node;
  const [tag, props, ...children] = node;
  return createElement(Object.hasOwn(drawnComponents, tag) ? drawnComponents[tag] : tag, props, ...children.map(drawnNode));
}

/** What react-markdown draws for paragraphs of plain words: one line feed between them, a break between lines. */
function plainElements(paragraphs: readonly (readonly string[])[]): ReactElement {
  return (
    <>
      {paragraphs.flatMap((lines, i) => [
        ...(i > 0 ? ["\n"] : []),
        <p key={`p-${i}`}>{lines.flatMap((line, j) => (j > 0 ? [<br key={`br-${j}`} />, "\n", line] : [line]))}</p>,
      ])}
    </>
  );
}

export function renderMarkdown(content: string): ReactElement {
  return rendered.get(content, (text) => {
    const plain = plainParagraphs(text);
    if (plain) return plainElements(plain);
    // Drawn in the content worker (markdownDrawing.ts), or else here by react-markdown.
    const drawing = parsedMarkdown.take(text);
    if (drawing) return createElement(Fragment, null, ...drawing.map(drawnNode));
    return Markdown({ children: text, remarkPlugins, components, urlTransform }) as ReactElement;
  });
}

/**
 * Has those of the Markdown texts not drawn yet parsed in the worker; what it gives back settles once they
 * are, and there is nothing to wait for when none is missing.
 */
export function parseMarkdownAhead(texts: readonly string[]): Promise<void> | undefined {
  return parsedMarkdown.missing(texts.filter((text) => !rendered.has(text) && plainParagraphs(text) === null));
}
export function MarkdownContent({ content }: { content: string }) {
  return renderMarkdown(content);
}
