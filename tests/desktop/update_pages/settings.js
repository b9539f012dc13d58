(async () => {
  const K = window.__KESTROVA__;
  const log = (m) => console.log("update-test settings: " + m);
  const config = await K.invoke("get_config");
  log("hotkey " + config.hotkey);
  let found;
  try { found = await K.invoke("plugin:updater|check", {}); } catch (e) { log("check failed: " + e); return; }
  if (!found) { log("up to date"); return; }
  log("offered " + found.version);
  try { await K.invoke("plugin:updater|download_and_install", { rid: found.rid }); }
  catch (e) { log("install failed: " + e); return; }
  log("installed");
  try { await K.invoke("plugin:process|restart", {}); } catch (e) { log("restart failed: " + e); }
})();
