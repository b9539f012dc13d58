// Programming languages and developer tools.
import type { PageContent } from "../build";

export const devPages: Record<string, PageContent> = {
  git: {
    description: "Everyday Git commands for version control workflows",
    rows: [
      ["Status", "git status", "Show working tree status", "1x1"],
      ["Commit All", 'git add -A && git commit -m "{{message}}"', "Stage all changes and commit"],
      ["Push", "git push -u origin $(git branch --show-current)", "Push current branch and set up tracking"],
      ["New Branch", "git checkout -b {{branch}}", "Create and switch to new branch", "1x1"],
      ["Pull Rebase", "git pull --rebase origin {{branch}}", "Pull with rebase from a branch"],
      ["Merge", "git merge --no-ff {{branch}}", "Merge branch with merge commit"],
      ["Stash Save", 'git stash push -m "{{description}}"', "Stash working changes with a label"],
      ["Stash Pop", "git stash pop", "Restore most recent stash", "1x1"],
      ["Log (pretty)", "git log --oneline --graph --decorate -20", "Compact visual log of recent commits"],
      ["Diff Staged", "git diff --staged", "Show staged changes before commit", "1x1"],
      ["Rebase", "git rebase -i HEAD~{{count}}", "Rewrite last N commits interactively"],
      ["Cherry-pick", "git cherry-pick {{commit}}", "Apply a specific commit to current branch", "1x1"],
      ["Soft Reset", "git reset --soft HEAD~1", "Undo last commit, keep changes staged"],
      ["Hard Reset", "git reset --hard HEAD~1", "Undo last commit, discard all changes"],
    ],
  },
};
