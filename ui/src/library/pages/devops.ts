import type { PageContent } from "../build";

export const devopsPages: Record<string, PageContent> = {};
