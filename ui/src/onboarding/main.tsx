import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "../shared/fonts";
import "../shared/base.css";
import "./onboarding.css";
import { applyTheme } from "../shared/themes";
import { OnboardingApp, initialTheme } from "./OnboardingApp";
import { followThemeSide } from "../shared/toolkitTheme";

// Before anything is drawn, so the window never flashes in other colours.
applyTheme(initialTheme);
// From the page's own start-up on (its first call lets the core's waiting events go out).
followThemeSide();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <OnboardingApp />
  </StrictMode>,
);
