import type { PageContent } from "../build";

export const audioPages: Record<string, PageContent> = {};
