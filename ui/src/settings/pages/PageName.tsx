// A page's name where the window shows it; a page without one shows its placeholder name, dimmed.
import type { Page } from "../../shared/model";
import { pageLabel } from "./pagesRules";

export function PageName({ page, position, className }: { page: Page; position: number; className?: string }) {
  const { text, placeholder } = pageLabel(page, position);
  const classes = [className, placeholder ? "page-name-placeholder" : ""].filter(Boolean).join(" ");
  return <span className={classes || undefined}>{text}</span>;
}
