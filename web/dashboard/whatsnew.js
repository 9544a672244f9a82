"use strict";
// What's new: the release notes of the version the agent runs, shown once
// after an update (until "Got it") and again from the footer's button.

var wn = { notes: null, core: null };

// The lines in the page's language, else the English ones, else none.
function qvChangeLines(notes) {
  const cur = notes && notes.current && typeof notes.current === "object" ? notes.current : null;
  if (!cur) return [];
  for (const lang of [LANG, "en"]) if (Array.isArray(cur[lang]) && cur[lang].length) return cur[lang].map(String);
  return [];
}

// "v1.4.0-rc1" -> "1.4.0".
function qvCoreVersion(v) { return String(v || "").replace(/^v/, "").split("-")[0]; }

function wnShow(scroll) {
  const box = $("#whatsnew");
  if (!box || !wn.notes) return;
  const lines = qvChangeLines(wn.notes);
  box.replaceChildren(
    el("h2", { text: T("New in version {v}", { v: wn.core }) }),
    el("ul", { class: "wn-lines" }, ...lines.map((l) => el("li", { text: l }))),
    el("p", {}, el("button", { type: "button", class: "btn primary", onclick: wnDismiss, text: T("Got it") })));
  box.hidden = false;
  wn.fromFooter = !!scroll;
  if (scroll) box.scrollIntoView({ block: "center" });
}

function wnDismiss() {
  qvStoreSet("qv-whatsnew", wn.core);
  $("#whatsnew").hidden = true;
  // The button that had the focus is hidden now: hand it back to the
  // footer's button when that opened the notes, else to the page's content.
  if (!(wn.fromFooter && qvFocusId("foot-news"))) qvFocusId("main");
}

async function wnLoad() {
  let notes;
  try { notes = await api("/changes"); } catch (e) { return; }
  if (!notes || typeof notes !== "object" || !qvChangeLines(notes).length) return;
  wn.notes = notes;
  wn.core = qvCoreVersion(notes.version);
  const btn = $("#foot-news");
  if (btn) {
    btn.hidden = false;
    btn.addEventListener("click", () => wnShow(true));
  }
  if (qvStoreGet("qv-whatsnew") !== wn.core) wnShow(false);
}

document.addEventListener("DOMContentLoaded", wnLoad);
