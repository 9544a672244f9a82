"use strict";
// Keeping the keyboard's place across redraws. Views rebuild their blocks
// from each answer; the element that had the focus is found again in the new
// content by what it is (its id, or its kind, name and text and how many
// alike come before it). A field being typed in is kept itself: the new
// drawing's field of the same id gives way to it, so that a half-typed value
// (a date not complete yet has no value to copy) survives.

function qvFocusSig(e) {
  if (e.id) return "#" + e.id;
  // A key of the view's own (a marker's id, a database's name) outlives a
  // changed label, as "Pin" becoming "Lift the pin".
  if (e.hasAttribute("data-key")) return e.tagName + "[" + e.getAttribute("data-key") + "]";
  return [e.tagName, e.getAttribute("data-key") || "", e.getAttribute("aria-label") || "", e.getAttribute("name") || "",
          (e.textContent || "").trim().slice(0, 80)].join("|");
}

function qvFocusAlike(scope, sig, tag) {
  return Array.from(scope.querySelectorAll(tag)).filter((e) => qvFocusSig(e) === sig);
}

// Where the focus is inside scope, to be found again after a redraw (null
// when it is elsewhere).
function qvFocusMark(scope) {
  const a = document.activeElement;
  if (!scope || !a || a === document.body || !scope.contains(a)) return null;
  const sig = qvFocusSig(a);
  let caret = null;
  try { caret = typeof a.selectionStart === "number" ? [a.selectionStart, a.selectionEnd] : null; } catch (e) { /* no caret here */ }
  return {
    sig: sig, tag: a.tagName, index: Math.max(0, qvFocusAlike(scope, sig, a.tagName).indexOf(a)), caret: caret,
    node: a.id && qvTypedField(a) ? a : null,
  };
}

// Puts the focus back on the element the mark names, or, when that is gone,
// on the element with the id fallback. Does nothing without a mark or when
// the focus is still on a live element.
function qvFocusBack(scope, mark, fallback) {
  const a = document.activeElement;
  // A control disabled while its request ran gets the focus back once it is
  // enabled again, unless the user has moved on from the fallback meanwhile.
  if (!mark && scope.qvFocusLater && a && a.id === scope.qvFocusLater.fallback) mark = scope.qvFocusLater.mark;
  else if (!mark || (a && a !== document.body && a.isConnected)) return;
  scope.qvFocusLater = null;
  const alike = qvFocusAlike(scope, mark.sig, mark.tag);
  let e = alike[Math.min(mark.index, alike.length - 1)] || null;
  if (e && mark.node && e !== mark.node && e.type === mark.node.type) {
    // The typed-in field takes its new twin's place and attributes (limits,
    // disabled), keeping what was typed.
    for (const at of Array.from(mark.node.attributes)) if (at.name !== "value" && !e.hasAttribute(at.name)) mark.node.removeAttribute(at.name);
    for (const at of Array.from(e.attributes)) if (at.name !== "value") mark.node.setAttribute(at.name, at.value);
    e.replaceWith(mark.node);
    e = mark.node;
  }
  if (e && e.disabled && fallback) scope.qvFocusLater = { mark: mark, fallback: fallback };
  if ((!e || e.disabled || e.hidden) && fallback) e = document.getElementById(fallback);
  if (!e || e === document.activeElement) return;
  e.focus({ preventScroll: true });
  if (mark.caret && e === document.activeElement) {
    try { e.setSelectionRange(mark.caret[0], mark.caret[1]); } catch (err) { /* not a text field */ }
  }
}

// True when el is a field that takes typed text.
function qvTypedField(a) {
  if (!a) return false;
  if (a.tagName === "TEXTAREA") return true;
  if (a.tagName !== "INPUT") return false;
  return !["button", "submit", "reset", "checkbox", "radio", "range", "file", "color", "image"].includes(a.type);
}

// Moves the focus to the element with this id, if there is one: a block
// that opens takes the focus, one that closes hands it back to its opener.
function qvFocusId(id) {
  const e = id ? document.getElementById(id) : null;
  if (!e) return false;
  e.focus({ preventScroll: true });
  return document.activeElement === e;
}

// A box whose content may overflow and scroll: it takes the keyboard's focus
// so that it can be scrolled without a mouse, and is named for what it holds.
function qvScrollable(node, name) {
  node.setAttribute("tabindex", "0");
  node.setAttribute("role", "group");
  node.setAttribute("aria-label", name);
  return node;
}

// Replaces box's content only when the new content differs from what is
// shown, so that a live region speaks a change once and not on every read.
// The nodes are compared as trees (kind, attributes, text), not as markup.
function qvReplaceIfChanged(box, ...nodes) {
  const probe = document.createElement("div");
  probe.append(...nodes.filter((n) => n !== null && n !== undefined));
  const now = box.childNodes, next = probe.childNodes;
  if (now.length === next.length && Array.from(next).every((n, i) => n.isEqualNode(now[i]))) return false;
  box.replaceChildren(...next);
  return true;
}
