import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "../shared/fonts";
import "../shared/base.css";
import "./onboarding.css";
import { applyTheme } from "../shared/themes";
import { OnboardingApp, initialTheme } from "./OnboardingApp";

// Before anything is drawn, so the window never flashes in other colours.
applyTheme(initialTheme);

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <OnboardingApp />
  </StrictMode>,
);
