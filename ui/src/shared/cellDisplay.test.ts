import { describe, expect, it } from "vitest";
import { cellPrefix, isLightSwatch, linkPattern, maxCellChars, maxCellLines, shortenPath, shortenUrl } from "./cellDisplay";

describe("shortenUrl", () => {
  const longHostAndPath = "example.com/" + "a".repeat(48); // 60 characters
  it.each([
    ["not a URL", "not a url", "not a url"],
    ["relative path", "/docs/page", "/docs/page"],
    ["root of a www host", "https://www.Example.com/", "example.com"],
    ["port, query and fragment dropped", "http://www.example.com:8080/a/b?q=1#top", "example.com/a/b"],
    ["www. only at the start", "https://docs.www.example.com/x", "docs.www.example.com/x"],
    ["exactly 50 kept", "https://" + "example.com/" + "a".repeat(38), "example.com/" + "a".repeat(38)],
    ["60 cut to 49 and an ellipsis", "https://" + longHostAndPath, longHostAndPath.slice(0, 49) + "…"],
  ])("%s", (_, input, expected) => {
    const short = shortenUrl(input);
    expect(short).toBe(expected);
    expect(short.length).toBeLessThanOrEqual(Math.max(50, input.length));
  });
});

describe("shortenPath", () => {
  it.each([
    ["exactly 40 unchanged", "C:\\" + "x".repeat(37), "C:\\" + "x".repeat(37)],
    ["45 without separator", "y".repeat(8) + "z".repeat(37), "..." + "z".repeat(37)],
    ["two segments", "/" + "q".repeat(44), "..." + "q".repeat(37)],
    ["Windows head kept", "C:\\Users\\me\\Documents\\Projects\\2024\\notes.txt", "C:\\...\\2024\\notes.txt"],
    [
      "Unix root as head",
      "/home/someone/projects/another-long-name/readme-file.md",
      "/.../another-long-name/readme-file.md",
    ],
    [
      "long tail drops the head and is not cut",
      "D:\\data\\a-very-long-folder-name-here\\an-equally-long-file-name.txt",
      "...\\a-very-long-folder-name-here\\an-equally-long-file-name.txt",
    ],
    ["backslash anywhere wins", "/mnt/share/with\\backslash/and/more/segments/file.txt", "...\\backslash/and/more/segments/file.txt"],
  ])("%s", (_, input, expected) => {
    expect(shortenPath(input)).toBe(expected);
  });
});

describe("isLightSwatch", () => {
  it.each([
    ["#fff", true],
    ["#767676", true], // luminance 0.181
    ["#777777", true],
    ["#ffff", true], // 4 digits: alpha digit dropped
    ["#00000000", false],
    ["#ffffff00", true], // 8 digits: alpha pair ignored
    ["ffffff", true],
    ["#000000", false],
    ["#757575", false], // luminance 0.178
    ["white", false],
    ["#ggg", false],
    ["", false],
  ])("%j is light: %s", (color, light) => {
    expect(isLightSwatch(color)).toBe(light);
  });
});

describe("linkPattern", () => {
  it.each([
    ["https://x", true],
    ["HTTP://example.com", true],
    ["https://", false],
    ["ftp://example.com", false],
    [" https://example.com", false],
  ])("%j matches: %s", (text, matches) => {
    expect(linkPattern.test(text)).toBe(matches);
  });
});

describe("cellPrefix", () => {
  const lines = (n: number, width = 9) => Array.from({ length: n }, (_, i) => String(i).padEnd(width, "x")).join("\n");
  const textLines = maxCellLines.text;
  it.each([
    ["short text whole", "text", "a\nb", "a\nb", false],
    ["exactly the line limit whole", "text", lines(textLines), lines(textLines), false],
    ["one line more: the first lines, no trailing break", "text", lines(textLines + 1), lines(textLines), true],
    ["code has fewer lines", "code", lines(500), lines(maxCellLines.code), true],
    ["one long line: its first characters", "text", "z".repeat(1_000_000), "z".repeat(maxCellChars.text), true],
    // An emoji across the cut is left out whole, never halved.
    ["a character across the cut", "code", "q".repeat(maxCellChars.code - 1) + "😀rest", "q".repeat(maxCellChars.code - 1), true],
  ] as const)("%s", (_, kind, content, text, cut) => {
    expect(cellPrefix(content, kind)).toEqual({ text, cut });
  });
});
