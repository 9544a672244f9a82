/*
 * Holds the page script as a C++ string. Clicks on target=_blank links and calls to window.open
 * both end in qvRoute, which compares origins and either navigates this window or hands the
 * address to the native qvOpenExternal function, if the page has it. The Back button is added
 * separately, once the document has a body.
 */
#include "desktop/init_script.h"

namespace qv::desktop {

const char* const kInitScript = R"JS((function () {
  "use strict";
  // Same origin: navigate here. Other http(s) addresses: the default browser.
  // Anything else (mailto:, javascript:, file:, ...) is ignored.
  function qvRoute(target) {
    var u;
    try {
      u = new URL(String(target), window.location.href);
    } catch (e) {
      return;
    }
    if (u.origin === window.location.origin) {
      window.location.href = u.href;
    } else if (u.protocol === "https:" || u.protocol === "http:") {
      if (typeof window.qvOpenExternal === "function") window.qvOpenExternal(u.href);
    }
  }

  // The script may run again on the same document: listen once.
  if (!window.__qvLinksRouted) {
    Object.defineProperty(window, "__qvLinksRouted", { value: true });
    document.addEventListener("click", function (ev) {
      var node = ev.target;
      if (node && node.nodeType !== 1) node = node.parentElement;
      var link = node && node.closest ? node.closest("a[target=_blank]") : null;
      if (!link || !link.getAttribute("href")) return;
      ev.preventDefault();
      qvRoute(link.href);
    }, true);
  }

  window.open = function (url) {
    if (arguments.length > 0 && url !== undefined && url !== null) qvRoute(String(url));
    return null;
  };

  // The manual is a page of its own: give it a way back to the console.
  function qvAddBack() {
    if (!window.location.pathname.endsWith("/manual")) return;
    if (document.getElementById("qv-back")) return;
    var b = document.createElement("button");
    b.id = "qv-back";
    b.type = "button";
    b.textContent = "\u2190 Back";
    b.style.cssText = "position:fixed;top:12px;right:16px;z-index:1000;" +
      "font-weight:600;font-size:14px;font-family:system-ui,-apple-system,sans-serif;" +
      "padding:8px 14px;border-radius:999px;border:1px solid #c5ced6;background:#fff;" +
      "color:#15202b;cursor:pointer;box-shadow:0 1px 4px rgba(0,0,0,0.15)";
    b.addEventListener("click", function () {
      if (window.history.length > 1) window.history.back();
      else window.location.href = "/";
    });
    document.body.appendChild(b);
  }
  if (document.body) qvAddBack();
  else document.addEventListener("DOMContentLoaded", qvAddBack);
})();
)JS";

}  // namespace qv::desktop
