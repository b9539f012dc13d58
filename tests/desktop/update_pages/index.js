window.__KESTROVA__.invoke("plugin:updater|check", {})
  .then(() => console.log("update-test main: check resolved"))
  .catch((e) => console.log("update-test main: refused: " + e));
