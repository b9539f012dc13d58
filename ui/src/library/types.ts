// The records of the built-in library: ready-made pages of snippets and the onboarding roles that suggest them.
import type { Page } from "../shared/model";

export interface LibraryPage {
  id: string;
  name: string;
  description: string;
  icon: string;
  tags: string[];
  /** The page a user gets a copy of (with fresh ids) when adding this library page. */
  page: Page;
}

export interface Role {
  id: string;
  name: string;
  description: string;
  icon: string;
  /** Library page ids, in order of suggestion. */
  suggestedPageIds: string[];
}
