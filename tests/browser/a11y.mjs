// Accessibility checks for the browser tests: axe-core, evaluated inside the
// page (an evaluation is not bound by the page's script policy), with the
// WCAG 2.0 and 2.1 A and AA rules. Serious and critical findings fail the
// caller; a finding known to be a false alarm is listed in FALSE_ALARMS with
// its reason, matched by rule and target, never by rule alone.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { root } from "./fixture.mjs";

const axeSource = readFileSync(join(root, "node_modules", "axe-core", "axe.min.js"), "utf8");

export const WCAG_TAGS = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"];

// Known false alarms: rule id, a pattern the target selector must match, and
// why the finding is not a fault.
export const FALSE_ALARMS = [];

function falseAlarm(rule, target) {
  return FALSE_ALARMS.find((f) => f.rule === rule && f.target.test(target));
}

// Runs axe-core on the page as it is now; answers every finding of the
// given impacts as { rule, impact, target, summary, help }.
export async function axeFindings(page, { impacts = ["serious", "critical"], include } = {}) {
  const loaded = await page.evaluate(() => typeof window.axe === "object");
  if (!loaded) await page.evaluate(axeSource);
  const res = await page.evaluate(async ({ tags, include }) => {
    const r = await window.axe.run(include || document, { runOnly: { type: "tag", values: tags }, resultTypes: ["violations"] });
    return r.violations.map((v) => ({
      rule: v.id, impact: v.impact, help: v.help,
      nodes: v.nodes.map((n) => ({ target: n.target.join(" "), impact: n.impact, summary: n.failureSummary || "" })),
    }));
  }, { tags: WCAG_TAGS, include });
  const out = [];
  for (const v of res) {
    for (const n of v.nodes) {
      const impact = n.impact || v.impact;
      if (!impacts.includes(impact)) continue;
      if (falseAlarm(v.rule, n.target)) continue;
      out.push({ rule: v.rule, impact, target: n.target, summary: n.summary.replace(/\s+/g, " ").trim(), help: v.help });
    }
  }
  return out;
}

export function formatFindings(list) {
  return list.map((f) => `  [${f.impact}] ${f.rule} at ${f.target}: ${f.help}. ${f.summary}`).join("\n");
}

// Fails when axe-core finds anything serious or critical on the page.
export async function assertAccessible(page, label) {
  const found = await axeFindings(page);
  assert.ok(found.length === 0, `${label}: ${found.length} accessibility findings\n${formatFindings(found)}`);
}

// One first-level heading per view and headings that go down one level at a
// time; axe-core files these under best practice, so they run apart.
export async function headingFindings(page) {
  const loaded = await page.evaluate(() => typeof window.axe === "object");
  if (!loaded) await page.evaluate(axeSource);
  const res = await page.evaluate(async () => {
    const r = await window.axe.run(document, { runOnly: { type: "rule", values: ["page-has-heading-one", "heading-order"] }, resultTypes: ["violations"] });
    return r.violations.flatMap((v) => v.nodes.map((n) => ({
      rule: v.id, impact: n.impact || v.impact, help: v.help, target: n.target.join(" "), summary: (n.failureSummary || "").replace(/\s+/g, " ").trim(),
    })));
  });
  return res.filter((f) => !falseAlarm(f.rule, f.target));
}

// Records, from now on, every text put into the live regions with these ids,
// as { id, text } in order, so that a test can tell what a screen reader was
// given to speak and how often. The record lives in the page: a reload ends it.
export async function recordSpoken(page, ids) {
  await page.evaluate((ids) => {
    window.qvSpoken = window.qvSpoken || [];
    for (const id of ids) {
      const region = document.getElementById(id);
      if (!region) throw new Error("no live region #" + id);
      new MutationObserver(() => {
        const text = region.textContent;
        if (text) window.qvSpoken.push({ id, text });
      }).observe(region, { childList: true, characterData: true, subtree: true });
    }
  }, ids);
}

// What the recorded regions were given so far, the texts of one region when
// id is named.
export async function spoken(page, id) {
  const all = await page.evaluate(() => window.qvSpoken || []);
  return id ? all.filter((s) => s.id === id).map((s) => s.text) : all;
}
