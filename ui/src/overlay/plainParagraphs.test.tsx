// Texts drawn without the Markdown parser draw exactly what react-markdown draws for them, and any text the
// parser could read as more than words goes to the parser.
import { render } from "@testing-library/react";
import Markdown from "react-markdown";
import { describe, expect, it } from "vitest";
import { renderMarkdown } from "./markdown";
import { remarkPlugins } from "./markdownLinks";
import { plainParagraphs } from "./plainParagraphs";

/** Every node of the drawing, text nodes apart, as the page's document holds it. */
function nodes(element: Node): string[] {
  return [...element.childNodes].flatMap((n) =>
    n.nodeType === Node.TEXT_NODE ? [JSON.stringify(n.textContent)] : [`<${n.nodeName}>`, ...nodes(n), `</${n.nodeName}>`],
  );
}

function drawn(element: React.ReactElement): string[] {
  return nodes(render(element).container);
}

describe("plain paragraphs", () => {
  it.each([
    "Thanks for the quick reply, number 5. I will look at the draft tomorrow morning.",
    "git status",
    'git add -A && git commit -m "{{message}}"',
    "Price: 10.50 $ (about 9 %) - see https://example.com/a?b=c#d or mail me@example.com",
    "First line\nsecond line\nthird line",
    "One paragraph\n\nanother one\nwith two lines\n\n\n\nand a third",
    "\n\nLeading and trailing blank lines\n\n",
    "2024 was a year; 3 items, 10.5 kg",
    "Tom & Jerry; a ~ b | c # d + e = f ! g",
    "Ünïcödé, 日本語のテキスト, Ελληνικά, emoji 🎉 inside",
    "Dear {{name}},\n\nthank you for your order #1234.\n\nBest regards\n{{sender}}",
    '"Quoted" first\n(and a note)\n$HOME/bin',
  ])("draws %j as react-markdown does", (text) => {
    expect(plainParagraphs(text)).not.toBeNull();
    const parsed = drawn(<Markdown remarkPlugins={remarkPlugins}>{text}</Markdown>);
    expect(drawn(renderMarkdown(text))).toEqual(parsed);
  });

  it.each([
    ["emphasis", "a *b* c"],
    ["strong", "a __b__ c"],
    ["code span", "run `ls` now"],
    ["link", "see [here](https://example.com)"],
    ["autolink", "see <https://example.com>"],
    ["raw HTML", "a <b>bold</b> word"],
    ["escape", "a \\* b"],
    ["character reference", "a &amp; b"],
    ["numeric reference", "a &#42; b"],
    ["heading", "# Title"],
    ["quote", "> quoted"],
    ["bullet list", "- item"],
    ["ordered list", "1. item"],
    ["ordered list with a parenthesis", "12) item"],
    ["list on a later line", "Items\n- one"],
    ["heading underline", "Title\n====="],
    ["rule", "Text\n\n---"],
    ["indented line", "Text\n    code"],
    ["line ending in spaces", "Text  \nmore"],
    ["blank line with spaces", "Text\n  \nmore"],
    ["tab", "a\tb"],
    ["carriage return", "a\r\nb"],
    ["fence", "~~~\ncode\n~~~"],
    ["empty", ""],
    ["only line feeds", "\n\n"],
  ])("leaves a text with a %s to the parser", (_, text) => {
    expect(plainParagraphs(text)).toBeNull();
  });
});
