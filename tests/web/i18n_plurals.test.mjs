// Counts shown with a noun or verb take the plural form their number needs in
// each language. The dictionaries and the translation script run as the page
// loads them (one global scope per language), and Tn / Tm are asked the way
// the pages and the agents' message records ask them.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import vm from "node:vm";

const dashboard = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "web", "dashboard");
const SCRIPTS = ["lang-pl.js", "lang-it.js", "i18n.js"].map((f) => ({ f, src: readFileSync(join(dashboard, f), "utf8") }));

// The page's translation functions for one language, as a browser that
// prefers that language gets them.
function pageIn(lang) {
  const sandbox = {
    navigator: { languages: [lang], language: lang },
    localStorage: { getItem: () => null, setItem: () => {} },
    document: { documentElement: {}, querySelectorAll: () => [] },
  };
  sandbox.window = sandbox;
  vm.createContext(sandbox);
  for (const s of SCRIPTS) vm.runInContext(s.src, sandbox, { filename: s.f });
  assert.equal(sandbox.LANG, lang);
  return sandbox;
}
const PAGES = { en: pageIn("en"), pl: pageIn("pl"), it: pageIn("it") };

// one, other, extra arguments, then per language the expected text for each n.
// Polish: 1 one; 2-4, 22-24 few; 0, 5-21, 25... many. Italian: 1 one, else other.
const CASES = [
  ["every minute", "every {n} minutes", {}, {
    en: { 1: "every minute", 5: "every 5 minutes" },
    pl: { 1: "co minutę", 2: "co 2 minuty", 5: "co 5 minut", 15: "co 15 minut", 22: "co 22 minuty", 60: "co 60 minut" },
    it: { 1: "ogni minuto", 5: "ogni 5 minuti", 60: "ogni 60 minuti" },
  }],
  ["{n} row", "{n} rows", {}, {
    en: { 0: "0 rows", 1: "1 row", 2: "2 rows" },
    pl: { 0: "0 wierszy", 1: "1 wiersz", 3: "3 wiersze", 5: "5 wierszy", 12: "12 wierszy", 22: "22 wiersze", 101: "101 wierszy", 102: "102 wiersze" },
    it: { 0: "0 righe", 1: "1 riga", 2: "2 righe" },
  }],
  ["{n} row, {pct}%", "{n} rows, {pct}%", { pct: "<1" }, {
    en: { 1: "1 row, <1%", 7: "7 rows, <1%" },
    pl: { 1: "1 wiersz, <1%", 4: "4 wiersze, <1%", 7: "7 wierszy, <1%" },
    it: { 1: "1 riga, <1%", 7: "7 righe, <1%" },
  }],
  ["up to {n} transaction behind", "up to {n} transactions behind", {}, {
    en: { 1: "up to 1 transaction behind", 3: "up to 3 transactions behind" },
    pl: { 1: "opóźnienie do 1 transakcji", 3: "opóźnienie do 3 transakcji", 7: "opóźnienie do 7 transakcji" },
    it: { 1: "fino a 1 transazione in arretrato", 3: "fino a 3 transazioni in arretrato" },
  }],
  ["Removed files go to the bin and stay there for {n} day.", "Removed files go to the bin and stay there for {n} days.", {}, {
    en: { 1: "Removed files go to the bin and stay there for 1 day.", 14: "Removed files go to the bin and stay there for 14 days." },
    pl: { 1: "Usunięte pliki trafiają do kosza i pozostają w nim przez 1 dzień.", 2: "Usunięte pliki trafiają do kosza i pozostają w nim przez 2 dni.",
      14: "Usunięte pliki trafiają do kosza i pozostają w nim przez 14 dni." },
    it: { 1: "I file rimossi finiscono nel cestino e vi restano per 1 giorno.", 14: "I file rimossi finiscono nel cestino e vi restano per 14 giorni." },
  }],
];

test("counts take the plural form of their number in every language", () => {
  for (const [one, other, args, want] of CASES) {
    for (const [lang, forms] of Object.entries(want)) {
      for (const [n, text] of Object.entries(forms)) {
        assert.equal(PAGES[lang].Tn(Number(n), one, other, args), text, lang + " n=" + n + ": " + other);
      }
    }
  }
});

test("large counts are grouped as the language groups them", () => {
  assert.equal(PAGES.en.Tn(12345, "{n} row", "{n} rows"), "12,345 rows");
  assert.equal(PAGES.pl.Tn(12345, "{n} row", "{n} rows").replace(/\s/g, " "), "12 345 wierszy");
  assert.equal(PAGES.it.Tn(12345, "{n} row", "{n} rows"), "12.345 righe");
});

// The advisor's parallel-apply finding arrives as a message record: as a
// plural record from agents that send one, as a single-form record from
// agents that do not; the latter reads as a label with its number.
test("the threads applying changes read right from either kind of record", () => {
  const plural = (n) => ({ tpl: "{n} thread applies changes", other: "{n} threads apply changes", args: { n } });
  const single = (n) => ({ tpl: "{n} thread applies changes", args: { n } });
  const want = {
    en: [[plural(1), "1 thread applies changes"], [plural(4), "4 threads apply changes"]],
    pl: [[plural(1), "1 wątek stosuje zmiany"], [plural(4), "4 wątki stosują zmiany"], [plural(8), "8 wątków stosuje zmiany"],
      [single(4), "wątki stosujące zmiany: 4"]],
    it: [[plural(1), "1 thread applica le modifiche"], [plural(4), "4 thread applicano le modifiche"],
      [single(4), "thread che applicano le modifiche: 4"]],
  };
  for (const [lang, cases] of Object.entries(want)) {
    for (const [record, text] of cases) assert.equal(PAGES[lang].Tm(record), text, lang + " " + JSON.stringify(record));
  }
});
