// Tries to leave our pages: the shell must refuse the navigation.
window.addEventListener("load", () => { location.href = "http://127.0.0.1:18086/foreign.html"; });
