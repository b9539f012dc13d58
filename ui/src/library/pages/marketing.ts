import type { PageContent } from "../build";

export const marketingPages: Record<string, PageContent> = {};
