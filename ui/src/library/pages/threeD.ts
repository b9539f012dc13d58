import type { PageContent } from "../build";

export const threeDPages: Record<string, PageContent> = {};
