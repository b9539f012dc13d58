import type { PageContent } from "../build";

export const designPages: Record<string, PageContent> = {};
