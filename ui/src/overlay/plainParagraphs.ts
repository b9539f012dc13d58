// Most text snippets hold no Markdown at all: a line or a few paragraphs of words. Their drawing needs no
// parse, and running the Markdown pipeline for them was most of what a page of such cells cost the web
// process (the engine keeps the memory of that work for as long as the page lives).

// Characters that open an inline construct (escapes, code spans, emphasis, links and pictures, autolinks and
// raw HTML, character references), and control characters other than the line feed (tabs indent).
const inlineSyntax = /[\\`*_[\]<>]|&[#A-Za-z0-9]|[^\P{Cc}\n]/u;
// A line that begins with a letter, a number that is not a list's "1." or "1)", or one of these marks, begins
// no heading, quote, list, fence, rule, block of HTML, link definition or heading underline.
const plainStart = /^(?:\p{L}|\d(?!\d*[.)])|[{("'$@%/])/u;

/**
 * The paragraphs of a text that Markdown (with its line feeds kept as breaks) would draw as exactly its
 * words, each paragraph as its lines; null for any text it would read otherwise, or that it might. A line
 * indented or ending in spaces, or a blank line holding spaces, is left to the parser.
 */
export function plainParagraphs(text: string): string[][] | null {
  if (inlineSyntax.test(text)) return null;
  const paragraphs: string[][] = [];
  let open: string[] | null = null;
  for (const line of text.split("\n")) {
    if (line === "") {
      open = null;
      continue;
    }
    if (line.trim() !== line || !plainStart.test(line)) return null;
    if (open === null) paragraphs.push((open = []));
    open.push(line);
  }
  return paragraphs.length === 0 ? null : paragraphs;
}
