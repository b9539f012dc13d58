import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "../shared/fonts";
import "../shared/base.css";
import "./overlay.css";
import "./cells.css";
import "./modals.css";
import "./picker.css";
import { OverlayPage } from "./OverlayPage";
import { markUndrawnBackdrops } from "./backdrop";
import { followThemeSide } from "../shared/toolkitTheme";

markUndrawnBackdrops();
followThemeSide();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <OverlayPage />
  </StrictMode>,
);
