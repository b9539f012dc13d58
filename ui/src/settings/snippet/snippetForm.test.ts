import { describe, expect, it } from "vitest";
import { buildSnippet, defaultContent, isContentComplete, isFormComplete, localDateText, pickerColor, updateSnippet } from "./snippetForm";

const live = (spec: object) => JSON.stringify(spec);

describe("isContentComplete", () => {
  it.each([
    ["text", "  hi ", true],
    ["text", " \n ", false],
    ["code", "x", true],
    ["secret", "   ", false],
    ["showcase", "Big", true],
    ["command", "ls", true],
    ["file", " ", false],
    ["file", "/tmp/a ", true],
    ["image", "data:image/png;base64,AAAA", true],
    ["image", "", false],
    ["color", "#abc", true],
    ["color", "#A1B2C3", true],
    ["color", "#a1b2c3d4", true],
    ["color", "#abcd", false],
    ["color", "abc", false],
    ["color", "#ggg", false],
    ["link", "HTTP://example.com", true],
    ["link", "https://", false],
    ["link", "ftp://example.com", false],
    ["countdown", "2026-12-24", true],
    ["countdown", "2026-12-24T18:00", true],
    ["countdown", "T18:00", false],
    ["countdown", "", false],
    ["live", live({ url: "https://api.example.com/x", json_path: "data.value" }), true],
    ["live", live({ url: "https://api.example.com/x", json_path: "  " }), false],
    ["live", live({ url: "https://api.example.com/x" }), false],
    ["live", live({ url: "HTTPS://api.example.com/x", json_path: "a" }), false],
    ["live", live({ url: "https://has space", json_path: "a" }), false],
    ["live", "not json", false],
  ])("%s %j → %s", (type, content, want) => expect(isContentComplete(type, content)).toBe(want));
});

describe("the form", () => {
  it("needs a name for every type but showcase", () => {
    expect(isFormComplete({ name: " ", content: "x", description: "", content_type: "text" })).toBe(false);
    expect(isFormComplete({ name: "", content: "Big", description: "", content_type: "showcase" })).toBe(true);
  });

  it("builds a snippet: trimmed text types, others as typed, showcase named by its content", () => {
    const rect = { col: 1, row: 2, colSpan: 3, rowSpan: 1 };
    expect(buildSnippet({ name: " N ", content: " body ", description: " d ", content_type: "text" }, rect, 5)).toEqual({
      id: "snp-5",
      name: "N",
      content: "body",
      description: "d",
      content_type: "text",
      col: 1,
      row: 2,
      col_span: 3,
      row_span: 1,
    });
    expect(buildSnippet({ name: "x", content: "/tmp/a ", description: "", content_type: "file" }, rect, 5).content).toBe("/tmp/a ");
    expect(buildSnippet({ name: "x", content: " ls ", description: "", content_type: "command" }, rect, 5).content).toBe(" ls ");
    expect(buildSnippet({ name: "ignored", content: " Hello ", description: "gone", content_type: "showcase" }, rect, 5)).toMatchObject({
      name: "Hello",
      content: "Hello",
      description: "",
    });
    // A pasted text with half a surrogate pair would make every later save fail.
    expect(buildSnippet({ name: "a\ud800", content: "b\udc00", description: "c\ud83d", content_type: "text" }, rect, 5)).toMatchObject({
      name: "a\ufffd",
      content: "b\ufffd",
      description: "c\ufffd",
    });
  });

  it("an edited snippet keeps its id, place, spans and size word", () => {
    const old = { id: "s", name: "a", content: "b", description: "", content_type: "text", size: "large", col: 1, row: 1, col_span: 2, row_span: 2 };
    expect(updateSnippet(old, { name: "N", content: "#fff", description: "", content_type: "color" })).toEqual({
      ...old,
      name: "N",
      content: "#fff",
      content_type: "color",
    });
  });

  it("a countdown's default is today's local date, also near midnight", () => {
    // 23:30 local on 31 December: the UTC date may already be the next year's first day.
    expect(localDateText(new Date(2026, 11, 31, 23, 30))).toBe("2026-12-31");
    expect(localDateText(new Date(2026, 0, 1, 0, 10))).toBe("2026-01-01");
    expect(defaultContent("countdown", new Date(2026, 4, 7, 12))).toBe("2026-05-07");
    expect(defaultContent("color")).toBe("#3b82f6");
    expect(defaultContent("link")).toBe("");
  });

  it.each([
    ["#abc", "#aabbcc"],
    ["#A1B2C3", "#a1b2c3"],
    ["#a1b2c3d4", "#a1b2c3"],
    ["#12", "#808080"],
  ])("the colour picker shows %s as %s", (content, want) => expect(pickerColor(content)).toBe(want));
});
