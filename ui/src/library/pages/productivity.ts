import type { PageContent } from "../build";

export const productivityPages: Record<string, PageContent> = {};
