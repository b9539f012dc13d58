window.__KESTROVA__.listen("request-hide", () => window.__KESTROVA__.invoke("hide_overlay", {}));
