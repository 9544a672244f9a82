"use strict";
// Tab wiring shared by the views: the small dots on the tab bar that a view
// shows when something on its tab needs a look.

// Shows or hides a tab's dot ("dot-files", "dot-advisor", ...).
function qvTabDot(id, on) {
  const d = document.getElementById(id);
  if (d) d.hidden = !on;
}

// A pill under the pair's charts, when the pair view offers them.
function qvStripPill(name, text, state, title) {
  if (typeof qvPill === "function") qvPill(name, text, state, title);
}
