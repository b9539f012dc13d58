import { describe, expect, it } from "vitest";
import { drawnMarkdown } from "./drawnText";

const html = (content: string) => drawnMarkdown(content).html.replace('<meta charset="utf-8">', "");

describe("a Markdown content copied as drawn", () => {
  // [what, content, the text as drawn]
  it.each([
    ["emphasis loses its marks", "**bold** and *it* and `code`", "bold and it and code"],
    ["escapes and entities read as drawn", "\\*not\\* &amp; a_b_c", "*not* & a_b_c"],
    ["every line break stays one", "one\ntwo\nthree", "one\ntwo\nthree"],
    ["paragraphs and headings keep a blank line", "# Title\n\nfirst\n\nsecond", "Title\n\nfirst\n\nsecond"],
    ["lists keep their markers and numbers", "- a\n- b\n  - c\n\n3. x\n4. y", "• a\n• b\n  • c\n\n3. x\n4. y"],
    ["a loose list item keeps its text on the marker's line", "- a\n\n- b", "• a\n• b"],
    ["a code block keeps its spaces and lines", "```\n  if (x)\n    y();\n```", "  if (x)\n    y();"],
    ["runs of spaces draw as one", "a    b", "a b"],
    ["a link shows its words", "[the docs](https://example.org/docs)", "the docs"],
    ["a colour swatch adds no text", "`#ff0000`", "#ff0000"],
    ["a quote and what follows", "> said\n\n| a |\n|---|", "said\n\n| a |\n|---|"],
  ])("%s", (_, content, text) => {
    expect(drawnMarkdown(content).text).toBe(text);
  });

  it("gives the HTML of the same drawing, with text and addresses escaped and nothing raw", () => {
    expect(html("**bold** <b>raw</b> & <script>alert(1)</script>")).toBe(
      "<p><strong>bold</strong> &lt;b&gt;raw&lt;/b&gt; &amp; &lt;script&gt;alert(1)&lt;/script&gt;</p>",
    );
    expect(html('[x](https://e.org/?a="b"&c=<d>)')).toBe('<p><a href="https://e.org/?a=%22b%22&amp;c=%3Cd%3E" draggable="false">x</a></p>');
    // A link the cell would not open keeps no address in the copy either.
    expect(html("[x](javascript:alert(1))")).toBe('<p><a draggable="false">x</a></p>');
    expect(drawnMarkdown("plain").html.startsWith('<meta charset="utf-8">')).toBe(true);
  });
});
