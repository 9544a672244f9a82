#include "manual/style.h"

namespace qv::manual {

// The header leaves room on the right for the window's fixed Back button.
const std::string_view kStyleSheet = R"css(
:root{color-scheme:light dark;--bg:#eef0f3;--card:#fff;--ink:#121a23;--ink-2:#4a5663;--hair:#d5dae0;--link:#1c5cab;--code-bg:#0b1015;--code-ink:#e7ecf0}
@media (prefers-color-scheme:dark){:root{--bg:#0f151b;--card:#1b2530;--ink:#e7ecf0;--ink-2:#a9b4bf;--hair:#2b3642;--link:#7ab3f0}}
*{box-sizing:border-box}
html{-webkit-text-size-adjust:100%}
body{margin:0;background:var(--bg);color:var(--ink);font-family:system-ui,-apple-system,"Segoe UI",Roboto,"Helvetica Neue",Arial,sans-serif;font-size:16px;line-height:1.6}
.wrap{max-width:900px;margin:0 auto;padding:28px 22px 80px}
header{display:flex;flex-wrap:wrap;align-items:baseline;gap:4px 14px;padding:0 88px 14px 0;margin-bottom:8px;border-bottom:1px solid var(--hair)}
header b{font-size:20px;font-weight:700}
header span{font-size:14px;color:var(--ink-2)}
a{color:var(--link)}
h1,h2,h3,h4{line-height:1.3}
h1{font-size:30px;margin:28px 0 12px}
h2{font-size:23px;margin:52px 0 12px;padding-top:22px;border-top:1px solid var(--hair)}
h3{font-size:18px;margin:30px 0 8px}
h4{font-size:16px;margin:22px 0 6px}
p{margin:12px 0}
nav{background:var(--card);border:1px solid var(--hair);border-radius:12px;padding:16px 22px;margin:24px 0}
nav strong{display:block;margin-bottom:6px}
nav ol{columns:2;column-gap:36px;margin:0;padding-left:22px}
nav li{break-inside:avoid}
@media (max-width:640px){nav ol{columns:1}}
ul,ol{padding-left:26px}
li{margin:6px 0}
code{font-family:ui-monospace,SFMono-Regular,Menlo,Consolas,"Liberation Mono",monospace;font-size:.92em;background:var(--card);border:1px solid var(--hair);border-radius:5px;padding:1px 5px}
pre{background:var(--code-bg);color:var(--code-ink);border-radius:10px;padding:14px 16px;margin:14px 0;font-size:14px;line-height:1.5;overflow-x:auto}
pre code{background:none;border:0;border-radius:0;padding:0;font-size:inherit;color:inherit}
table{width:100%;border-collapse:collapse;font-size:15px;margin:16px 0}
th,td{border:1px solid var(--hair);padding:7px 10px;text-align:left;vertical-align:top;overflow-wrap:anywhere}
th{background:var(--card);font-weight:600}
@media (max-width:760px){table{display:block;overflow-x:auto}th,td{overflow-wrap:normal}}
)css";

}  // namespace qv::manual
