// Finds the English texts the pages hand to the translation functions: the
// literal arguments of T and Tn in scripts, and the data-t / data-t-attr
// texts of HTML. Scripts are read by a small JavaScript tokenizer, so that
// comments, other strings and regular expressions never count as calls.

const KEYWORDS_BEFORE_EXPR = new Set([
  "return", "typeof", "instanceof", "in", "of", "new", "delete", "void", "throw", "case", "do", "else", "yield", "await",
]);

// Reads one quoted string starting at src[i] (the quote); returns the decoded
// value and the index after the closing quote.
function readQuoted(src, i) {
  const q = src[i];
  let out = "";
  let j = i + 1;
  while (j < src.length) {
    const c = src[j];
    if (c === q) return { value: out, end: j + 1 };
    if (c === "\\") {
      const [text, next] = readEscape(src, j);
      out += text;
      j = next;
      continue;
    }
    if (c === "\n") throw new Error("unterminated string at offset " + i);
    out += c;
    j++;
  }
  throw new Error("unterminated string at offset " + i);
}

// Decodes the escape at src[i] (a backslash); returns [text, next index].
function readEscape(src, i) {
  const c = src[i + 1];
  const simple = { n: "\n", t: "\t", r: "\r", b: "\b", f: "\f", v: "\v", 0: "\0" };
  if (c in simple && !(c === "0" && /[0-9]/.test(src[i + 2] || ""))) return [simple[c], i + 2];
  if (c === "x") return [String.fromCharCode(parseInt(src.slice(i + 2, i + 4), 16)), i + 4];
  if (c === "u") {
    if (src[i + 2] === "{") {
      const close = src.indexOf("}", i + 3);
      return [String.fromCodePoint(parseInt(src.slice(i + 3, close), 16)), close + 1];
    }
    return [String.fromCharCode(parseInt(src.slice(i + 2, i + 6), 16)), i + 6];
  }
  if (c === "\r" && src[i + 2] === "\n") return ["", i + 3];
  if (c === "\n" || c === "\r" || c === "\u2028" || c === "\u2029") return ["", i + 2];
  return [c, i + 2];
}

// Reads a template literal starting at src[i] (the backtick). The value is
// the cooked text when there is no substitution, else null; the tokens of the
// substitutions come back in inner, so calls inside them are seen.
function readTemplate(src, i) {
  let out = "";
  let plain = true;
  const inner = [];
  let j = i + 1;
  while (j < src.length) {
    const c = src[j];
    if (c === "`") return { value: plain ? out : null, end: j + 1, inner };
    if (c === "\\") {
      const [text, next] = readEscape(src, j);
      out += text;
      j = next;
      continue;
    }
    if (c === "$" && src[j + 1] === "{") {
      plain = false;
      j = readSubstitution(src, j + 2, inner);
      continue;
    }
    out += c;
    j++;
  }
  throw new Error("unterminated template at offset " + i);
}

// Reads the JavaScript inside ${ ... } into toks and returns the index after
// its "}".
function readSubstitution(src, i, toks) {
  const own = [];
  let depth = 0;
  let j = i;
  for (;;) {
    const t = nextToken(src, j, own);
    if (!t) throw new Error("unterminated substitution at offset " + i);
    j = t.end;
    if (t.type === "punct" && t.value === "{") depth++;
    if (t.type === "punct" && t.value === "}") {
      if (depth === 0) return j;
      depth--;
    }
    own.push(t);
    toks.push(t, ...(t.inner || []));
  }
}

// Whether a "/" after the previous token starts a regular expression.
function slashStartsRegex(prev) {
  if (!prev) return true;
  if (prev.type === "num" || prev.type === "str" || prev.type === "tpl" || prev.type === "regex") return false;
  if (prev.type === "ident") return KEYWORDS_BEFORE_EXPR.has(prev.value);
  return !(prev.value === ")" || prev.value === "]" || prev.value === "}");
}

function readRegex(src, i) {
  let j = i + 1;
  let inClass = false;
  while (j < src.length) {
    const c = src[j];
    if (c === "\\") { j += 2; continue; }
    if (c === "\n") throw new Error("unterminated regular expression at offset " + i);
    if (c === "[") inClass = true;
    else if (c === "]") inClass = false;
    else if (c === "/" && !inClass) {
      j++;
      while (j < src.length && /[A-Za-z]/.test(src[j])) j++;
      return j;
    }
    j++;
  }
  throw new Error("unterminated regular expression at offset " + i);
}

// The token at or after src[i], or null at the end. toks are the tokens read
// so far (the last one decides between division and a regular expression).
function nextToken(src, i, toks) {
  let j = i;
  for (;;) {
    while (j < src.length && /\s/.test(src[j])) j++;
    if (src.startsWith("//", j)) {
      while (j < src.length && src[j] !== "\n") j++;
      continue;
    }
    if (src.startsWith("/*", j)) {
      const close = src.indexOf("*/", j + 2);
      if (close < 0) throw new Error("unterminated comment at offset " + j);
      j = close + 2;
      continue;
    }
    break;
  }
  if (j >= src.length) return null;
  const c = src[j];
  if (c === '"' || c === "'") {
    const s = readQuoted(src, j);
    return { type: "str", value: s.value, start: j, end: s.end };
  }
  if (c === "`") {
    const s = readTemplate(src, j);
    return { type: "tpl", value: s.value, start: j, end: s.end, inner: s.inner };
  }
  if (/[A-Za-z_$\u00c0-\uffff]/.test(c)) {
    let k = j + 1;
    while (k < src.length && /[A-Za-z0-9_$\u00c0-\uffff]/.test(src[k])) k++;
    return { type: "ident", value: src.slice(j, k), start: j, end: k };
  }
  if (/[0-9]/.test(c) || (c === "." && /[0-9]/.test(src[j + 1] || ""))) {
    let k = j + 1;
    while (k < src.length && /[0-9A-Za-z_.]/.test(src[k])) k++;
    return { type: "num", value: src.slice(j, k), start: j, end: k };
  }
  if (c === "/" && slashStartsRegex(toks[toks.length - 1])) {
    const end = readRegex(src, j);
    return { type: "regex", value: src.slice(j, end), start: j, end };
  }
  for (const p of ["...", "=>", "?.", "&&", "||", "??", "==", "!=", "<=", ">=", "++", "--"]) {
    if (src.startsWith(p, j)) return { type: "punct", value: p, start: j, end: j + p.length };
  }
  return { type: "punct", value: c, start: j, end: j + 1 };
}

export function tokenize(src) {
  const toks = [];
  let i = 0;
  for (;;) {
    const t = nextToken(src, i, toks);
    if (!t) return toks;
    toks.push(t, ...(t.inner || []));
    i = t.end;
  }
}

function lineOf(src, offset) {
  let n = 1;
  for (let i = 0; i < offset; i++) if (src[i] === "\n") n++;
  return n;
}

// The tokens of one call argument starting at toks[i]: up to the comma or
// closing parenthesis at the call's own level. Returns [tokens, index of that
// comma or parenthesis].
function argument(toks, i) {
  const start = i;
  let depth = 0;
  for (; i < toks.length; i++) {
    const v = toks[i].type === "punct" ? toks[i].value : null;
    if (v === "(" || v === "[" || v === "{") depth++;
    else if (v === ")" || v === "]" || v === "}") {
      if (depth === 0) break;
      depth--;
    } else if (v === "," && depth === 0) break;
  }
  return [toks.slice(start, i), i];
}

// A literal text argument: one string, or one template without substitutions.
function literal(arg) {
  if (arg.length !== 1) return null;
  const t = arg[0];
  if (t.type === "str") return t.value;
  if (t.type === "tpl" && t.value !== null) return t.value;
  return null;
}

// Every T / Tn call in a script: keys found, and calls whose text is not a
// literal (the test cannot check those).
export function extractFromScript(src, file = "<script>") {
  const toks = tokenize(src);
  const plain = [];
  const plural = [];
  const opaque = [];
  for (let i = 0; i < toks.length; i++) {
    const t = toks[i];
    if (t.type !== "ident" || (t.value !== "T" && t.value !== "Tn")) continue;
    if (!toks[i + 1] || toks[i + 1].value !== "(" || toks[i + 1].type !== "punct") continue;
    const prev = toks[i - 1];
    if (prev && prev.type === "punct" && (prev.value === "." || prev.value === "?.")) continue;
    if (prev && prev.type === "ident" && prev.value === "function") continue;
    const at = file + ":" + lineOf(src, t.start);
    const args = [];
    let j = i + 2;
    while (j < toks.length && args.length < 4) {
      const [arg, stop] = argument(toks, j);
      args.push(arg);
      j = stop + 1;
      if (!toks[stop] || toks[stop].value === ")") break;
    }
    const shown = src.slice(t.start, Math.min(src.length, t.start + 70)).split("\n")[0];
    if (t.value === "T") {
      const key = literal(args[0] || []);
      if (key === null) opaque.push({ at, call: shown });
      else plain.push({ key, at });
    } else {
      const one = literal(args[1] || []), other = literal(args[2] || []);
      if (one === null || other === null) opaque.push({ at, call: shown });
      else plural.push({ one, other, key: one + "|" + other, at });
    }
  }
  return { plain, plural, opaque };
}

const ENTITIES = { amp: "&", lt: "<", gt: ">", quot: '"', apos: "'", nbsp: "\u00a0" };
function decodeEntities(text) {
  return text.replace(/&(#x[0-9a-f]+|#[0-9]+|[a-z]+);/gi, (whole, name) => {
    if (name[0] === "#") return String.fromCodePoint(name[1] === "x" || name[1] === "X" ? parseInt(name.slice(2), 16) : parseInt(name.slice(1), 10));
    const v = ENTITIES[name.toLowerCase()];
    return v === undefined ? whole : v;
  });
}

function parseAttributes(text) {
  const attrs = new Map();
  const re = /([^\s"'<>\/=]+)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'=<>`]+)))?/g;
  let m;
  while ((m = re.exec(text))) {
    const value = m[2] !== undefined ? m[2] : m[3] !== undefined ? m[3] : m[4] !== undefined ? m[4] : "";
    attrs.set(m[1].toLowerCase(), decodeEntities(value));
  }
  return attrs;
}

// data-t texts (trimmed, white space collapsed as the page does) and the
// values of the attributes data-t-attr names; inline scripts as scripts.
export function extractFromHtml(html, file = "<html>") {
  const plain = [];
  const problems = [];
  const scripts = { plain: [], plural: [], opaque: [] };
  const noComments = html.replace(/<!--[\s\S]*?-->/g, (c) => c.replace(/[^\n]/g, " "));
  const tagRe = /<([A-Za-z][A-Za-z0-9-]*)((?:[^>"']|"[^"]*"|'[^']*')*)>/g;
  let m;
  while ((m = tagRe.exec(noComments))) {
    const tag = m[1].toLowerCase();
    const attrs = parseAttributes(m[2]);
    const at = file + ":" + lineOf(noComments, m.index);
    if (tag === "script" && !attrs.has("src")) {
      const close = noComments.toLowerCase().indexOf("</script", tagRe.lastIndex);
      const found = extractFromScript(noComments.slice(tagRe.lastIndex, close), at);
      for (const k of Object.keys(scripts)) scripts[k].push(...found[k]);
      continue;
    }
    if (attrs.has("data-t")) {
      const close = noComments.toLowerCase().indexOf("</" + tag, tagRe.lastIndex);
      const inner = close < 0 ? "" : noComments.slice(tagRe.lastIndex, close);
      if (close < 0 || inner.includes("<")) problems.push({ at, problem: "data-t element <" + tag + "> must hold text only" });
      else {
        const key = decodeEntities(inner).trim().replace(/\s+/g, " ");
        if (key) plain.push({ key, at });
        else problems.push({ at, problem: "data-t element <" + tag + "> is empty" });
      }
    }
    if (attrs.has("data-t-attr")) {
      for (const name of attrs.get("data-t-attr").split(",").map((s) => s.trim().toLowerCase()).filter(Boolean)) {
        if (attrs.has(name) && attrs.get(name)) plain.push({ key: attrs.get(name), at });
      }
    }
  }
  return { plain: plain.concat(scripts.plain), plural: scripts.plural, opaque: scripts.opaque, problems };
}

// Placeholder names in a text, sorted, with repeats once.
export function placeholders(text) {
  return [...new Set([...String(text).matchAll(/\{([A-Za-z0-9_]+)\}/g)].map((m) => m[1]))].sort();
}

// The keys of a dictionary file's tables as written, repeats included: the
// quoted keys of every outermost object literal (the QV_DICT.xx table and any
// object merged into it); plural forms sit one level deeper.
export function writtenKeys(src) {
  const toks = tokenize(src);
  const keys = [];
  let depth = 0;
  for (let i = 0; i < toks.length; i++) {
    const t = toks[i];
    if (t.type === "punct" && t.value === "{") depth++;
    else if (t.type === "punct" && t.value === "}") depth--;
    else if (depth === 1 && t.type === "str" && toks[i + 1] && toks[i + 1].value === ":") {
      keys.push({ key: t.value, line: lineOf(src, t.start) });
    }
  }
  return keys;
}

// Texts the stand-in agent sends for the pages: the literal arguments of
// pageText("..."), pageMsg("...") and pagePlural("one", "other") in its C++
// sources (ordinary string literals; escapes \" \\ \n \t decoded).
export function extractFromCpp(src, file = "<cpp>") {
  const lit = '"((?:[^"\\\\\\n]|\\\\.)*)"';
  const decode = (s) => s.replace(/\\(.)/g, (w, c) => ({ n: "\n", t: "\t" })[c] || c);
  const plain = [], plural = [];
  for (const m of src.matchAll(new RegExp("\\bpage(?:Text|Msg)\\(\\s*" + lit, "g"))) {
    plain.push({ key: decode(m[1]), at: file + ":" + lineOf(src, m.index) });
  }
  for (const m of src.matchAll(new RegExp("\\bpagePlural\\(\\s*" + lit + "\\s*,\\s*" + lit, "g"))) {
    const one = decode(m[1]), other = decode(m[2]);
    plural.push({ one, other, key: one + "|" + other, at: file + ":" + lineOf(src, m.index) });
  }
  return { plain, plural };
}
