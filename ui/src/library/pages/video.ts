import type { PageContent } from "../build";

export const videoPages: Record<string, PageContent> = {};
