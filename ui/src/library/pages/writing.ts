import type { PageContent } from "../build";

export const writingPages: Record<string, PageContent> = {};
