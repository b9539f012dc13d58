// One question at a time: the next is asked half a second after the last was answered, so a question that
// waits for an unlock prompt is the only one out.
(async () => {
  const K = window.__KESTROVA__;
  const log = (m) => console.log("keyring-test settings: " + m);
  for (;;) {
    try {
      log("has " + (await K.invoke("has_live_key", { keyId: "live-keyring-test" })));
    } catch (e) {
      log("failed " + e);
    }
    await new Promise((resolve) => setTimeout(resolve, 500));
  }
})();
