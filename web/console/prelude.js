// Shared by the console's scripts: API calls with the marker header.
"use strict";
async function qvApi(method, path, body) {
  const opts = { method, headers: { "X-QV": "1" }, credentials: "same-origin" };
  if (body !== undefined) {
    opts.headers["Content-Type"] = "application/json";
    opts.body = JSON.stringify(body);
  }
  const res = await fetch(path, opts);
  let data = {};
  try { data = await res.json(); } catch (e) { data = {}; }
  if (!res.ok) throw new Error(data.error || res.statusText);
  return data;
}
