// The overlay's place in the desktop test: drives the real bridge and leaves its findings in config.json.
// Typing "h" stalls the page: its main thread is kept busy for half a minute. It takes keys from its start.
document.documentElement.setAttribute("data-overlay-drawn", "");
window.addEventListener("keydown", (e) => {
  if (e.key !== "h") return;
  const end = Date.now() + 30000;
  while (Date.now() < end);
});
(async () => {
  const K = window.__KESTROVA__;
  const results = [];
  const rejection = async (cmd, args) => {
    try { await K.invoke(cmd, args); return "resolved"; } catch (e) { return e; }
  };
  const config = await K.invoke("get_config");
  if (typeof config.hotkey === "string" && Array.isArray(config.pages)) results.push("get_config");
  if (await rejection("no_such_command", {}) === "Command no_such_command not found") results.push("not-found");
  if (await rejection("plugin:updater|check", {}) === "Command plugin:updater|check not allowed by ACL") results.push("acl");
  if (await rejection("plugin:opener|open_url", { url: "ftp://127.0.0.1/x" }) === "Not allowed to open url ftp://127.0.0.1/x")
    results.push("scope");
  const bad = await rejection("save_config_cmd", { config: { hotkey: "Ctrl+Space" } });
  if (typeof bad === "string" && bad.startsWith("invalid args `config` for command `save_config_cmd`: ")) results.push("decode");
  if (await K.invoke("plugin:app|name") === "Kestrova") results.push("app-name");
  // Half a surrogate pair fails that one call; the saves below show that the next ones still go through.
  if (await rejection("save_config_cmd", { config: { ...config, theme: "half \ud800" } }) === "invalid IPC message")
    results.push("lone-surrogate");

  let received;
  const event = new Promise((resolve) => { received = resolve; });
  const unlisten = await K.listen("config-changed", (e) => received(e));
  const answer = await K.invoke("save_config_cmd", { config: { ...config, theme: "desktop-test" } });
  if (answer === null) results.push("save-null");
  const e = await event;
  if (e.event === "config-changed" && e.payload.theme === "desktop-test") results.push("event");
  await unlisten();

  // Frames of other documents never reach the bridge: two srcdoc frames (one sandboxed) that load a script of
  // ours, and a javascript: frame. Each would call "frame_probe"; the page's own call shows the probe is heard.
  await rejection("frame_probe_top", {});
  const frames = [
    { srcdoc: '<script src="/probe.js"></script>' },
    { srcdoc: '<script src="/probe.js"></script>', sandbox: "allow-scripts" },
    { src: 'javascript:window.webkit.messageHandlers.kestrova.postMessage(JSON.stringify({cmd: "frame_probe"}))' },
  ];
  for (const attributes of frames) {
    const frame = document.createElement("iframe");
    Object.assign(frame, attributes);
    if (attributes.sandbox) frame.setAttribute("sandbox", attributes.sandbox);
    document.body.appendChild(frame);
  }
  // A frame that loads runs its script at once; a second is more than enough on a busy machine.
  await new Promise((resolve) => setTimeout(resolve, 1000));
  results.push("frames-tried");
  await K.invoke("save_config_cmd", { config: { ...e.payload, personas_selected: [...results, "done"] } });
})().catch((e) => console.error("bridge test failed:", e));
