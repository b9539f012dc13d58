import type { PageContent } from "../build";

export const photoPages: Record<string, PageContent> = {};
