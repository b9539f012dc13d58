import type { PageContent } from "../build";

export const dataPages: Record<string, PageContent> = {};
