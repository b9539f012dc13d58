// Loaded by the frames the bridge test tries: a call that must never reach the core.
window.webkit.messageHandlers.kestrova.postMessage(JSON.stringify({ cmd: "frame_probe", args: {} }));
