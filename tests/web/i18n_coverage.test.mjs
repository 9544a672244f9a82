// Every English text the pages translate has a Polish and an Italian entry:
// plain texts a string, plural texts every plural form the language needs, and
// each translation keeps exactly the placeholders of its English text.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, readdirSync } from "node:fs";
import { join, dirname, relative } from "node:path";
import { fileURLToPath } from "node:url";
import vm from "node:vm";
import { extractFromScript, extractFromHtml, extractFromCpp, placeholders, writtenKeys } from "./i18n_extract.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const webDir = join(root, "web");
const LANGS = [
  { code: "pl", locale: "pl-PL", file: join(webDir, "dashboard", "lang-pl.js") },
  { code: "it", locale: "it-IT", file: join(webDir, "dashboard", "lang-it.js") },
];

function filesUnder(dir) {
  const out = [];
  for (const e of readdirSync(dir, { withFileTypes: true })) {
    const p = join(dir, e.name);
    if (e.isDirectory()) out.push(...filesUnder(p));
    else out.push(p);
  }
  return out.sort();
}

// Scripts and pages of web/, without the dictionaries themselves.
function pageSources() {
  return filesUnder(webDir)
    .filter((p) => /\.(js|html)$/.test(p) && !/\/lang-[a-z]+\.js$/.test(p))
    .map((p) => ({ path: p, name: relative(root, p), text: readFileSync(p, "utf8") }));
}

function extractAll() {
  const perFile = new Map();
  for (const f of pageSources()) {
    const found = f.path.endsWith(".html") ? extractFromHtml(f.text, f.name) : { ...extractFromScript(f.text, f.name), problems: [] };
    perFile.set(f.name, { source: f, found });
  }
  return perFile;
}

// The dictionaries run as the page loads them: one after the other in one
// global scope, which is also the window.
function loadDictionaries() {
  const sandbox = {};
  sandbox.window = sandbox;
  vm.createContext(sandbox);
  for (const lang of LANGS) vm.runInContext(readFileSync(lang.file, "utf8"), sandbox, { filename: lang.file });
  return sandbox.QV_DICT || {};
}

function samePlaceholders(english, translated) {
  return placeholders(english).join(",") === placeholders(translated).join(",");
}

// ---- the extractor itself ---------------------------------------------------

test("extractor reads calls, quote styles and escapes, and skips what is not a call", () => {
  const cases = [
    { src: 'T("Add server")', plain: ["Add server"] },
    { src: "T('Add server', { a: 1 })", plain: ["Add server"] },
    { src: 'T("say \\"hi\\" to {name}", { name: n })', plain: ['say "hi" to {name}'] },
    { src: "T('it\\'s {n}')", plain: ["it's {n}"] },
    { src: 'T("tab\\there\\u00e9\\x41")', plain: ["tab\there\u00e9A"] },
    { src: "T(`plain template`)", plain: ["plain template"] },
    { src: "T(`with ${x} inside`)", opaque: 1 },
    { src: "T(x.message)", opaque: 1 },
    { src: 'T("a" + b)', opaque: 1 },
    { src: 'Tn(n, "{n} pair", "{n} pairs")', plural: ["{n} pair|{n} pairs"] },
    { src: "Tn(f(a, [1, 2]), '{n} file', \"{n} files\", { t: g(1, 2) })", plural: ["{n} file|{n} files"] },
    { src: 'Tn(n, one, "{n} others")', opaque: 1 },
    { src: 'x = T("a") + T("b") + el("p", {text: T("c")})', plain: ["a", "b", "c"] },
    { src: 'T(\n  "over lines",\n  {})', plain: ["over lines"] },
    { src: '// T("in a comment")\n/* T("in a block") */', plain: [] },
    { src: 'const s = "T(\\"in a string\\")"; const u = \'T("x")\'', plain: [] },
    { src: 'const r = /T\\("in a regex"\\)/g; const q = a / b; T("after")', plain: ["after"] },
    { src: 'if (/[/]T("x")/.test(s)) T("y")', plain: ["y"] },
    { src: 'obj.T("method"); NT("other"); myTn(1, "a", "b")', plain: [] },
    { src: "function T(text, args) { return text; }", plain: [] },
    { src: "const s = `${T(\"inside a template\")} and more`", plain: ["inside a template"] },
  ];
  for (const c of cases) {
    const got = extractFromScript(c.src);
    assert.deepEqual(got.plain.map((k) => k.key), c.plain || [], c.src);
    assert.deepEqual(got.plural.map((k) => k.key), c.plural || [], c.src);
    assert.equal(got.opaque.length, c.opaque || 0, c.src);
  }
});

test("extractor reads data-t texts and the attributes data-t-attr names", () => {
  const html = [
    "<p data-t>  Paste the code\n      here.  </p>",
    '<a href="#/" data-tab="pairs">Not marked</a>',
    '<button data-t-attr="aria-label,title" aria-label="Messages" title=\'Tip &amp; more\'>x</button>',
    '<nav aria-label="Views" data-t-attr="aria-label" title="Untranslated">',
    "<!-- <p data-t>Commented out</p> -->",
    "<span data-t>Fish &amp; chips</span>",
    '<script>el("p", { text: T("From a script") });</script>',
    '<div data-t>Has <b>markup</b></div>',
  ].join("\n");
  const got = extractFromHtml(html);
  assert.deepEqual(got.plain.map((k) => k.key),
    ["Paste the code here.", "Messages", "Tip & more", "Views", "Fish & chips", "From a script"]);
  assert.equal(got.problems.length, 1);
  assert.match(got.problems[0].problem, /text only/);
});

test("dictionary keys are read from the table and from objects merged into it", () => {
  const src = [
    "var QV_DICT = window.QV_DICT || {};",
    'QV_DICT.pl = { "a": "A", "x|xs": { "one": "X", "other": "Xs" }, // "c": "in a comment"',
    '};',
    'Object.assign(QV_DICT.pl, { "b": "B", "a": "again", "y|ys": { one: "Y", other: "Ys" } });',
  ].join("\n");
  assert.deepEqual(writtenKeys(src).map((k) => k.key + "@" + k.line), ["a@2", "x|xs@2", "b@4", "a@4", "y|ys@4"]);
});

test("placeholders are compared as sets of names", () => {
  const cases = [
    ["{n} pairs on {node}", "{node}: {n} par", true],
    ["{a} and {b}", "{a} i {a}", false],
    ["no placeholders", "brak {x}", false],
    ["{m} to {r}", "{m} → {r}", true],
  ];
  for (const [en, tr, same] of cases) assert.equal(samePlaceholders(en, tr), same, en + " / " + tr);
});

// ---- the pages ----------------------------------------------------------------

test("the pages' texts are found in every file that translates", () => {
  const perFile = extractAll();
  let total = 0;
  const problems = [];
  for (const [name, { source, found }] of perFile) {
    const keys = found.plain.length + found.plural.length;
    total += keys;
    const calls = /(^|[^.\w$])Tn?\s*\(/.test(source.text);
    const marks = /\sdata-t(-attr)?[\s=>]/.test(source.text);
    if ((calls || marks) && keys === 0) problems.push(name + ": translates texts, but none were found");
    for (const p of found.problems) problems.push(p.at + ": " + p.problem);
  }
  assert.deepEqual(problems, []);
  assert.ok(total >= 120, "only " + total + " texts found in the pages");
});

test("Polish and Italian dictionaries cover every text of the pages", (t) => {
  const perFile = extractAll();
  const plain = new Map(), plural = new Map(), opaque = [];
  for (const { found } of perFile.values()) {
    for (const k of found.plain) if (!plain.has(k.key)) plain.set(k.key, k.at);
    for (const k of found.plural) if (!plural.has(k.key)) plural.set(k.key, k);
    opaque.push(...found.opaque);
  }
  for (const o of opaque) t.diagnostic("not a literal text, not checked: " + o.at + " " + o.call);

  const faults = [];
  const dicts = loadDictionaries();
  for (const lang of LANGS) {
    const dict = dicts[lang.code];
    if (!dict || typeof dict !== "object") {
      faults.push(lang.code + ": the file does not set QV_DICT." + lang.code);
      continue;
    }
    const written = writtenKeys(readFileSync(lang.file, "utf8"));
    const seen = new Map();
    for (const w of written) {
      if (seen.has(w.key)) faults.push(lang.code + ": " + JSON.stringify(w.key) + " written twice (lines " + seen.get(w.key) + " and " + w.line + ")");
      else seen.set(w.key, w.line);
    }
    const has = (k) => Object.prototype.hasOwnProperty.call(dict, k);
    for (const [key, at] of plain) {
      if (!has(key)) faults.push(lang.code + ": missing " + JSON.stringify(key) + "  (" + at + ")");
      else if (typeof dict[key] !== "string" || !dict[key].trim()) faults.push(lang.code + ": " + JSON.stringify(key) + " is not a text");
      else if (!samePlaceholders(key, dict[key])) faults.push(lang.code + ": placeholders differ in " + JSON.stringify(key) + " -> " + JSON.stringify(dict[key]));
    }
    const needed = new Intl.PluralRules(lang.locale).resolvedOptions().pluralCategories;
    for (const [key, k] of plural) {
      const entry = has(key) ? dict[key] : undefined;
      if (entry === undefined) {
        faults.push(lang.code + ": missing plural " + JSON.stringify(key) + "  (" + k.at + ")");
        continue;
      }
      if (!entry || typeof entry !== "object") {
        faults.push(lang.code + ": plural " + JSON.stringify(key) + " is not an object of forms");
        continue;
      }
      for (const cat of needed) {
        const form = entry[cat];
        if (typeof form !== "string" || !form.trim()) {
          faults.push(lang.code + ": plural " + JSON.stringify(key) + " lacks the form " + JSON.stringify(cat));
          continue;
        }
        // The "one" form stands for the English singular, the others for the plural.
        const english = cat === "one" ? k.one : k.other;
        if (!samePlaceholders(english, form)) faults.push(lang.code + ": placeholders differ in " + JSON.stringify(key) + " [" + cat + "] -> " + JSON.stringify(form));
      }
    }
    // Entries for texts the pages do not name (server messages, error texts)
    // still keep their placeholders; a plural entry is an object of forms.
    for (const [key, value] of Object.entries(dict)) {
      if (plain.has(key) || plural.has(key)) continue;
      if (typeof value === "string") {
        if (!samePlaceholders(key, value)) faults.push(lang.code + ": placeholders differ in " + JSON.stringify(key) + " -> " + JSON.stringify(value));
      } else if (value && typeof value === "object" && key.includes("|")) {
        const [one, other] = key.split("|");
        for (const cat of needed) {
          if (typeof value[cat] !== "string") faults.push(lang.code + ": plural " + JSON.stringify(key) + " lacks the form " + JSON.stringify(cat));
          else if (!samePlaceholders(cat === "one" ? one : other, value[cat])) faults.push(lang.code + ": placeholders differ in " + JSON.stringify(key) + " [" + cat + "]");
        }
      } else {
        faults.push(lang.code + ": " + JSON.stringify(key) + " has neither a text nor plural forms");
      }
    }
  }
  assert.ok(faults.length === 0, faults.length + " translation faults:\n" + faults.join("\n"));
});

// ---- the stand-in agent's texts -------------------------------------------------

test("extractor reads the stand-in agent's page texts from C++", () => {
  const src = 'a = pageMsg("Slow {n} \\"q\\"", {{"n", 1}});\nb = pagePlural("{n} table",\n    "{n} tables", 2);\nc = pageText(name); d = message("x");';
  const got = extractFromCpp(src);
  assert.deepEqual(got.plain.map((k) => k.key), ['Slow {n} "q"']);
  assert.deepEqual(got.plural.map((k) => k.key), ["{n} table|{n} tables"]);
});

test("every text the stand-in agent sends for the pages has Polish and Italian entries", () => {
  const simDir = join(root, "tools", "agent-sim");
  const faults = [];
  const dicts = loadDictionaries();
  let found = 0;
  // Its sources sit in folders by purpose (protocol, models, agent, routes).
  for (const name of readdirSync(simDir, { recursive: true }).filter((f) => f.endsWith(".cpp")).sort()) {
    const { plain, plural } = extractFromCpp(readFileSync(join(simDir, name), "utf8"), "tools/agent-sim/" + name);
    found += plain.length + plural.length;
    for (const lang of LANGS) {
      const dict = dicts[lang.code] || {};
      const needed = new Intl.PluralRules(lang.locale).resolvedOptions().pluralCategories;
      for (const k of plain) {
        if (typeof dict[k.key] !== "string") faults.push(lang.code + ": missing " + JSON.stringify(k.key) + "  (" + k.at + ")");
        else if (!samePlaceholders(k.key, dict[k.key])) faults.push(lang.code + ": placeholders differ in " + JSON.stringify(k.key));
      }
      for (const k of plural) {
        const entry = dict[k.key];
        if (!entry || typeof entry !== "object") { faults.push(lang.code + ": missing plural " + JSON.stringify(k.key) + "  (" + k.at + ")"); continue; }
        for (const cat of needed) if (typeof entry[cat] !== "string") faults.push(lang.code + ": plural " + JSON.stringify(k.key) + " lacks the form " + JSON.stringify(cat));
      }
    }
  }
  assert.ok(found >= 10, "only " + found + " texts found in the stand-in agent");
  assert.ok(faults.length === 0, faults.length + " translation faults:\n" + faults.join("\n"));
});
