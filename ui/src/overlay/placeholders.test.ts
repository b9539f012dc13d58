import { describe, expect, it } from "vitest";
import { fillPlaceholders, hasPlaceholders, listPlaceholders } from "./placeholders";

describe("placeholders", () => {
  const text = "Hi {{name}}, {{ name }} from {{city}}!";

  it("lists trimmed names once, in order of first appearance", () => {
    expect(listPlaceholders(text)).toEqual(["name", "city"]);
    expect(listPlaceholders("{{}} and {{   }}")).toEqual([""]);
    expect(hasPlaceholders("nothing {{}} here")).toBe(false);
    expect(hasPlaceholders("{{ x }}")).toBe(true);
  });

  it("fills every occurrence, an empty value included, and keeps unknown names", () => {
    const values = new Map([
      ["name", "Ada"],
      ["city", ""],
    ]);
    expect(fillPlaceholders(text, values)).toBe("Hi Ada, Ada from !");
    expect(fillPlaceholders("{{ who }} and {{}}", new Map())).toBe("{{who}} and {{}}");
  });

  it("takes a value literally, replacement patterns included", () => {
    expect(fillPlaceholders("a {{x}} b", new Map([["x", "$& $1 $$"]]))).toBe("a $& $1 $$ b");
  });

  it("finds nothing inherited under names like constructor", () => {
    expect(fillPlaceholders("{{constructor}}", new Map())).toBe("{{constructor}}");
  });
});
