import type { PageContent } from "../build";

export const creativePages: Record<string, PageContent> = {};
