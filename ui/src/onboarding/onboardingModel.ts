// What the onboarding page works out from the user's choices: the suggested pages, the hotkey and the first
// configuration. Plain functions, so the page only holds state and draws it.
import { getLibraryPage, roles as libraryRoles, type LibraryPage, type Role } from "../library";
import type { AppConfig } from "../shared/model";
import { buildPageBundle, reassignPageIds } from "../shared/pageBundle";

export const modifierWords = ["Ctrl", "Shift", "Alt", "Super"] as const;

export const keyWords: readonly string[] = [
  "Space",
  "Tab",
  "Enter",
  "Escape",
  ..."ABCDEFGHIJKLMNOPQRSTUVWXYZ",
  ..."0123456789",
  ...Array.from({ length: 12 }, (_, i) => `F${i + 1}`),
];

/** Each library page once, in the order the selected roles first suggest it; unknown ids are skipped. */
export function collectSuggestedPages(
  selectedRoleIds: readonly string[],
  roleList: readonly Role[] = libraryRoles,
  lookup: (id: string) => LibraryPage | undefined = getLibraryPage,
): LibraryPage[] {
  const seen = new Set<string>();
  const pages: LibraryPage[] = [];
  for (const roleId of selectedRoleIds) {
    const role = roleList.find((r) => r.id === roleId);
    for (const id of role?.suggestedPageIds ?? []) {
      if (seen.has(id)) continue;
      seen.add(id);
      const page = lookup(id);
      if (page) pages.push(page);
    }
  }
  return pages;
}

export interface HotkeyChoice {
  modifiers: string[];
  key: string;
}

/** Reads a stored hotkey into ticked modifiers and a key word; what it does not find keeps the defaults. */
export function parseHotkey(hotkey: string, fallback: HotkeyChoice): HotkeyChoice {
  const modifiers: string[] = [];
  let key: string | null = null;
  for (const word of hotkey.split("+").map((w) => w.trim())) {
    if (!word) continue;
    const modifier = modifierWords.find((m) => m.toLowerCase() === word.toLowerCase());
    if (modifier) {
      if (!modifiers.includes(modifier)) modifiers.push(modifier);
    } else key = word;
  }
  return {
    modifiers: modifiers.length > 0 ? modifiers : [...fallback.modifiers],
    key: key ?? fallback.key,
  };
}

export const isHotkeyValid = (choice: HotkeyChoice) => choice.modifiers.length > 0 && choice.key !== "";

export const hotkeyText = (choice: HotkeyChoice) => [...choice.modifiers, choice.key].join("+");

export interface OnboardingChoices {
  selectedRoles: readonly string[];
  tickedPages: ReadonlySet<string>;
  hotkey: HotkeyChoice;
  theme: string;
}

/** True when the user starts with no roles and no pages ("Start Blank"). */
export const startsBlank = (choices: OnboardingChoices) =>
  choices.selectedRoles.length === 0 && choices.tickedPages.size === 0;

/**
 * The configuration the onboarding writes: the loaded one with the user's choices. Pages already there (the
 * onboarding opened again, or reached from elsewhere) are kept, and the chosen ones come after them.
 */
export function onboardedConfig(loaded: AppConfig, choices: OnboardingChoices): AppConfig {
  const common = { hotkey: hotkeyText(choices.hotkey), theme: choices.theme, onboarding_completed: true };
  const kept = loaded.pages;
  if (startsBlank(choices)) {
    if (kept.length > 0) return { ...loaded, ...common, personas_selected: [] };
    return { ...loaded, ...common, pages: [], added_library_pages: [], personas_selected: [] };
  }
  const chosen = collectSuggestedPages(choices.selectedRoles).filter((p) => choices.tickedPages.has(p.id));
  const bundle = reassignPageIds(
    buildPageBundle(
      chosen.map((p) => p.page),
      "",
      "",
      "Kestrova",
    ),
  );
  const pageHotkeys: Record<string, string> = { ...loaded.page_hotkeys };
  if (kept.length === 0) bundle.pages.slice(0, 9).forEach((page, i) => (pageHotkeys[page.id] = `Ctrl+Shift+${i + 1}`));
  return {
    ...loaded,
    ...common,
    pages: [...kept, ...bundle.pages],
    added_library_pages: [...new Set([...(kept.length > 0 ? (loaded.added_library_pages ?? []) : []), ...chosen.map((p) => p.id)])],
    page_hotkeys: pageHotkeys,
    personas_selected: [...choices.selectedRoles],
  };
}
