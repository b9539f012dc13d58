#!/usr/bin/env python3
"""Writes the bench's configuration: two full 8 x 8 pages of 64 snippets each (plain text, Markdown and
code), the hotkey Ctrl+Space, the theme given as the second argument.   full_pages.py <config.json> [theme]"""
import json
import sys

CODE = """function debounce(fn, ms) {
  let t;
  return (...args) => {
    clearTimeout(t);
    t = setTimeout(() => fn(...args), ms);
  };
}"""
MARKDOWN = """## Standup {n}
- **Yesterday:** shipped the grid
- Today: `#22c55e` swatches
> Keep it short."""
TEXT = ("Thanks for the quick reply, number {n}. I will look at the draft tomorrow morning and send my notes "
        "before the meeting, together with the figures from last week.")


def snippet(page, n):
    kind = ("text", "markdown", "code")[n % 3]
    content = {"text": TEXT, "markdown": MARKDOWN, "code": CODE}[kind].replace("{n}", str(n))
    return {
        "id": f"{page}-{n}",
        "name": f"{kind.title()} {n}",
        "content": content,
        "description": "",
        "content_type": "code" if kind == "code" else "text",
        "col": n % 8,
        "row": n // 8,
        "col_span": 1,
        "row_span": 1,
    }


def main():
    path = sys.argv[1]
    theme = sys.argv[2] if len(sys.argv) > 2 else "kestrova"
    pages = [{"id": f"p{p}", "name": f"Full page {p}", "cell_budget": 64,
              "snippets": [snippet(f"p{p}", n) for n in range(64)]} for p in (1, 2)]
    config = {"hotkey": "Ctrl+Space", "pages": pages, "theme": theme, "onboarding_completed": True,
              "page_hotkeys": {}}
    with open(path, "w", encoding="utf-8") as f:
        json.dump(config, f, indent=2)


main()
