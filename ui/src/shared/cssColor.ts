// Colour fields of the configuration (a colour snippet's content, a page's colour, a saved theme's colours) can
// come from page files and share links. Only a text that is a colour and nothing else may reach a style: a
// value such as "url(https://…)" in a property or a custom property would make the page load from elsewhere.

// Functions that make a colour. Others (var(), env(), attr()) pass any test of a value while it is parsed and
// are filled in later, so they are refused before the engine is asked.
const colorFunctions = new Set(["rgb", "rgba", "hsl", "hsla", "hwb", "lab", "lch", "oklab", "oklch", "color", "color-mix"]);

/** Whether `value` is a CSS colour, as the page's own engine reads one. */
export function isCssColor(value: unknown): value is string {
  if (typeof value !== "string" || !/^[#a-z0-9%.,()/+\- ]+$/i.test(value) || value.trim() === "") return false;
  for (const [, name] of value.matchAll(/([a-z-]+)\s*\(/gi)) if (!colorFunctions.has(name.toLowerCase())) return false;
  return typeof CSS !== "undefined" && typeof CSS.supports === "function" && CSS.supports("color", value);
}

/** `value` when it is a colour, otherwise `fallback`. */
export function cssColorOr<T>(value: unknown, fallback: T): string | T {
  return isCssColor(value) ? value : fallback;
}
