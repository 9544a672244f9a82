"use strict";
// Translation: the English text in the code and the HTML is its own key.
// The dictionaries (lang-*.js) load first and fill QV_DICT; this script picks
// the language, offers T, Tn and Tm, and translates the static page.

var QV_LANGS = { en: "English", pl: "Polski", it: "Italiano" };
var QV_LOCALES = { en: "en-US", pl: "pl-PL", it: "it-IT" };
var QV_DICT = window.QV_DICT || {};

// Local storage may be blocked (private modes, policies): reads give null and
// writes are dropped without a word.
function qvStoreGet(key) {
  try { return window.localStorage.getItem(key); } catch (e) { return null; }
}
function qvStoreSet(key, value) {
  try { window.localStorage.setItem(key, value); } catch (e) { /* blocked storage */ }
}

function qvPickLang(stored, preferred) {
  if (stored && Object.prototype.hasOwnProperty.call(QV_LANGS, stored)) return stored;
  for (const l of preferred || []) {
    const two = String(l).slice(0, 2).toLowerCase();
    if (Object.prototype.hasOwnProperty.call(QV_LANGS, two)) return two;
  }
  return "en";
}

var LANG = qvPickLang(qvStoreGet("qv-lang"), navigator.languages || [navigator.language]);
var LOCALE = QV_LOCALES[LANG];
var QV_PLURAL = new Intl.PluralRules(LOCALE);
var QV_NF = new Intl.NumberFormat(LOCALE);
document.documentElement.lang = LANG;

function qvDictEntry(key) {
  const d = QV_DICT[LANG];
  return d && Object.prototype.hasOwnProperty.call(d, key) ? d[key] : undefined;
}

// Fills {name} placeholders; a missing value leaves the placeholder visible,
// a message record is translated in its turn.
function qvFill(text, args) {
  if (!args) return text;
  return text.replace(/\{([A-Za-z0-9_]+)\}/g, (whole, key) => {
    const v = args[key];
    if (v === null || v === undefined) return whole;
    if (typeof v === "object" && typeof v.tpl === "string") return Tm(v);
    return String(v);
  });
}

function T(text, args) {
  const entry = qvDictEntry(text);
  return qvFill(typeof entry === "string" ? entry : text, args);
}

function Tn(n, one, other, args) {
  const a = Object.assign({}, args || {});
  a.n = typeof n === "number" ? QV_NF.format(n) : n;
  const entry = qvDictEntry(one + "|" + other);
  if (entry && typeof entry === "object") {
    const form = entry[QV_PLURAL.select(Number(n))];
    return qvFill(typeof form === "string" ? form : entry.other, a);
  }
  return qvFill(n === 1 ? one : other, a);
}

function Tm(record, fallback) {
  if (record && typeof record === "object" && typeof record.tpl === "string") {
    const args = record.args && typeof record.args === "object" ? record.args : undefined;
    if (args && args.n !== undefined && args.n !== null && record.other) return Tn(args.n, record.tpl, record.other, args);
    return T(record.tpl, args);
  }
  if (fallback !== undefined && fallback !== null) return fallback;
  if (record !== undefined && record !== null) return record;
  return "";
}

// ---- shared by the console page and the dashboard ----------------------

function $(selector) { return document.querySelector(selector); }

function qvBuild(node, attrs, children) {
  for (const [k, v] of Object.entries(attrs || {})) {
    if (v === null || v === undefined || v === false) continue;
    if (k === "class") node.setAttribute("class", v);
    else if (k === "text") node.textContent = v;
    else if (k.startsWith("on") && typeof v === "function") node.addEventListener(k.slice(2), v);
    else node.setAttribute(k, v === true ? "" : String(v));
  }
  for (const c of children.flat()) {
    if (c === null || c === undefined || c === false) continue;
    node.appendChild(typeof c === "string" || typeof c === "number" ? document.createTextNode(String(c)) : c);
  }
  return node;
}

// el("p", {class: "x", text: "..."}, child, ...): text always as text.
function el(tag, attrs, ...children) { return qvBuild(document.createElement(tag), attrs, children); }
function sv(tag, attrs, ...children) {
  return qvBuild(document.createElementNS("http://www.w3.org/2000/svg", tag), attrs, children);
}

// Numbers, sizes and times in the interface language.
var QV_NF1 = new Intl.NumberFormat(LOCALE, { minimumFractionDigits: 1, maximumFractionDigits: 1 });

function fmtInt(n) { return n === null || n === undefined ? "?" : QV_NF.format(n); }
function fmtRate(r) {
  if (r === null || r === undefined) return "?";
  return r < 10 ? QV_NF1.format(r) : QV_NF.format(Math.round(r));
}
function fmtMs(ms) {
  if (ms === null || ms === undefined) return "?";
  return (ms < 10 ? QV_NF1.format(ms) : String(Math.round(ms))) + " ms";
}
// Whole bytes print as they are; a fraction (an average, a rate) below
// 1 KiB gets one decimal like the larger units.
function bytes(n) {
  if (!n || typeof n !== "number" || Number.isNaN(n)) return "0 B";
  const units = ["B", "KiB", "MiB", "GiB", "TiB"];
  let v = n, u = 0;
  while (Math.abs(v) >= 1024 && u < units.length - 1) { v /= 1024; u++; }
  return (u === 0 && Number.isInteger(v) ? String(v) : QV_NF1.format(v)) + " " + units[u];
}
// Times the agent sent may be unreadable: they show as "?" instead of
// stopping the drawing (the date formats throw on an invalid date).
function ago(text) {
  if (!text) return T("never");
  const s = Math.max(0, Math.round((Date.now() - new Date(text).getTime()) / 1000));
  if (!(s >= 0)) return "?";
  if (s < 5) return T("just now");
  if (s < 90) return T("{n} s ago", { n: s });
  if (s < 5400) return T("{n} min ago", { n: Math.round(s / 60) });
  return T("{n} h ago", { n: Math.round(s / 3600) });
}
function uptime(text) {
  if (!text) return "";
  const s = Math.max(0, Math.floor((Date.now() - new Date(text).getTime()) / 1000));
  if (!(s >= 0)) return "";
  const d = Math.floor(s / 86400), h = Math.floor((s % 86400) / 3600), m = Math.floor((s % 3600) / 60);
  if (d) return d + " d " + h + " h";
  if (h) return h + " h " + m + " min";
  return m + " min";
}
var QV_CLOCK = new Intl.DateTimeFormat(LOCALE, { hour: "2-digit", minute: "2-digit", hourCycle: "h23" });
var QV_CLOCK_S = new Intl.DateTimeFormat(LOCALE, { hour: "2-digit", minute: "2-digit", second: "2-digit", hourCycle: "h23" });
function qvFmtTime(format, ms) {
  const d = new Date(ms);
  return ms === null || ms === undefined || Number.isNaN(d.getTime()) ? "?" : format.format(d);
}
function clock(ms) { return qvFmtTime(QV_CLOCK, ms); }
function clockS(ms) { return qvFmtTime(QV_CLOCK_S, ms); }

// ---- requests and polling, shared by the console page and the dashboard -----

// No answer may hang a view: each request gets this long for its head and body.
var QV_REQUEST_MS = 30000;
// A hidden page (another tab, a minimised window) asks at most this often.
var QV_HIDDEN_MS = 60000;

// fetch with a time limit over the whole exchange; gives the status and the
// body parsed as JSON (null when empty or unparsable).
async function qvFetchJSON(url, options) {
  const ctl = new AbortController();
  const timer = setTimeout(() => ctl.abort(), QV_REQUEST_MS);
  try {
    const r = await fetch(url, Object.assign({}, options || {}, { signal: ctl.signal }));
    const text = await r.text();
    let body = null;
    try { body = text ? JSON.parse(text) : null; } catch (e) { body = null; }
    return { status: r.status, ok: r.ok, body: body };
  } catch (e) {
    throw ctl.signal.aborted ? new Error("timed out") : e;
  } finally {
    clearTimeout(timer);
  }
}

function qvPace(ms) { return document.hidden ? Math.max(ms, QV_HIDDEN_MS) : ms; }
function qvOnShown(fn) {
  document.addEventListener("visibilitychange", () => { if (!document.hidden) fn(); });
}

// fn every ms, at most once a minute while the page is hidden, and at once
// when it shows again with a run due.
function qvEvery(fn, ms) {
  let last = 0;
  const run = () => {
    last = Date.now();
    try { fn(); } catch (e) { console.warn("timer: " + e); }
  };
  setInterval(() => { if (!document.hidden || Date.now() - last >= QV_HIDDEN_MS) run(); }, ms);
  qvOnShown(() => { if (Date.now() - last >= ms) run(); });
}

// A polling loop. read(current) does one read and gives the delay until the
// next (0: no next read); current() tells whether a newer read started since,
// in which case its answer must not be used. The next read is armed whatever
// happens to this one (fallbackMs after an error), slower while the page is
// hidden, and a slowed loop reads at once when the page shows again.
function qvLoop(read, fallbackMs) {
  const loop = {
    seq: 0, timer: null, slowed: false,
    async run() {
      clearTimeout(loop.timer);
      loop.timer = null;
      const seq = ++loop.seq;
      const current = () => seq === loop.seq;
      let next = fallbackMs;
      try {
        next = await read(current);
        if (typeof next !== "number") next = fallbackMs;
      } catch (e) {
        console.warn("poll: " + e);
        next = fallbackMs;
      } finally {
        if (current() && next > 0) loop.arm(next);
      }
    },
    // Drops any read under way (an action has changed what it would show)
    // and reads again after ms.
    restart(ms) {
      loop.seq++;
      loop.arm(ms);
    },
    arm(ms) {
      clearTimeout(loop.timer);
      loop.slowed = document.hidden && ms < QV_HIDDEN_MS;
      loop.timer = setTimeout(loop.run, qvPace(ms));
    },
  };
  qvOnShown(() => { if (loop.slowed && loop.timer) loop.run(); });
  return loop;
}

// ---- text for a shell -------------------------------------------------------

// One shell word that stands for exactly s: plain when it is made only of
// characters no shell treats specially, else in single quotes.
function qvShellWord(s) {
  s = String(s === null || s === undefined ? "" : s);
  if (/^[A-Za-z0-9@%+=:,.\/_-]+$/.test(s)) return s;
  return "'" + s.replace(/'/g, "'\\''") + "'";
}

// A value put on one line of a text file (a comment of a configuration):
// control characters such as line breaks are written as escapes.
function qvOneLine(s) {
  s = String(s === null || s === undefined ? "" : s);
  return /[\u0000-\u001f\u007f"]/.test(s) ? JSON.stringify(s) : s;
}

// A link the console may follow after an action: only a path of this
// origin ("/s/db1/#/setup"), never "//host", a scheme or a backslash trick.
function qvLocalPath(p) {
  return typeof p === "string" && /^\/(?![\/\\])/.test(p) && !/[\\\u0000-\u001f]/.test(p);
}

// Puts words into a live region (present on the page beforehand) so that
// assistive technology speaks them once; the same words a second time are
// spoken again, so the region is emptied first and filled a moment later.
function qvSay(region, text) {
  if (!region) return;
  text = String(text);
  if (region.textContent !== text) { region.textContent = text; return; }
  region.textContent = "";
  setTimeout(() => { region.textContent = text; }, 60);
}

// Static text: elements marked data-t keep their English source and show its
// translation; data-t-attr names attributes translated the same way.
function qvTranslatePage(root) {
  const scope = root || document;
  for (const e of scope.querySelectorAll("[data-t]")) {
    if (!e.hasAttribute("data-t-src")) e.setAttribute("data-t-src", e.textContent.trim().replace(/\s+/g, " "));
    e.textContent = T(e.getAttribute("data-t-src"));
  }
  for (const e of scope.querySelectorAll("[data-t-attr]")) {
    for (const attr of e.getAttribute("data-t-attr").split(",").map((s) => s.trim()).filter(Boolean)) {
      const keep = "data-t-src-" + attr;
      if (!e.hasAttribute(keep)) {
        if (!e.hasAttribute(attr)) continue;
        e.setAttribute(keep, e.getAttribute(attr));
      }
      e.setAttribute(attr, T(e.getAttribute(keep)));
    }
  }
}

// The language picker: a button that shows the language in use and opens a
// short list of the others, each a button named in its own language. It
// works with Tab, Enter, Space and Escape alone; a native select reloaded the
// page on the first arrow key, before the user had reached their language.
// A choice is stored and the page loads again.
function qvLangSwitch() {
  const wrap = el("div", { class: "lang" });
  const list = el("ul", { id: "lang-list", class: "lang-list", hidden: true });
  const btn = el("button", { type: "button", class: "btn lang-btn", "aria-expanded": "false", "aria-controls": "lang-list",
    "aria-label": T("Language") + ": " + QV_LANGS[LANG], title: T("Language") },
  el("span", { lang: LANG, text: QV_LANGS[LANG] }));
  const show = (open) => {
    list.hidden = !open;
    btn.setAttribute("aria-expanded", open ? "true" : "false");
  };
  for (const code of Object.keys(QV_LANGS)) {
    const pick = el("button", { type: "button", class: "lang-pick", lang: code, "aria-current": code === LANG ? "true" : null, text: QV_LANGS[code] });
    pick.addEventListener("click", () => {
      if (code === LANG) { show(false); btn.focus(); return; }
      qvStoreSet("qv-lang", code);
      location.reload();
    });
    list.append(el("li", null, pick));
  }
  btn.addEventListener("click", () => {
    show(list.hidden);
    if (!list.hidden) list.querySelector("[aria-current]").focus();
  });
  wrap.addEventListener("keydown", (ev) => {
    if (ev.key !== "Escape" || list.hidden) return;
    ev.preventDefault();
    show(false);
    btn.focus();
  });
  // The list closes when the focus or a click goes elsewhere.
  wrap.addEventListener("focusout", (ev) => { if (!wrap.contains(ev.relatedTarget)) show(false); });
  document.addEventListener("click", (ev) => { if (!wrap.contains(ev.target)) show(false); });
  wrap.append(btn, list);
  return wrap;
}

qvTranslatePage();
