// "{{name}}" placeholders of text and code snippets. Names are compared trimmed.

const placeholderPattern = /\{\{([^}]+)\}\}/g;

export function listPlaceholders(text: string): string[] {
  const names = new Set<string>();
  for (const m of text.matchAll(placeholderPattern)) names.add(m[1].trim());
  return [...names];
}

export function hasPlaceholders(text: string): boolean {
  return text.search(placeholderPattern) >= 0;
}

export function fillPlaceholders(text: string, values: ReadonlyMap<string, string>): string {
  // A replacer function, so "$&" and its kind in a value stay literal.
  return text.replace(placeholderPattern, (_whole, raw: string) => {
    const name = raw.trim();
    return values.get(name) ?? `{{${name}}}`;
  });
}
