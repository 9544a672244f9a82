"use strict";
// What the shared overview script expects of its host page, set before it
// loads: it must not start itself here, its API base is the console's own,
// and there is no local snapshot or remote view. The translation script
// already supplies $, el, sv and the formatters.
var qvConsolePage = true;
var API_BASE = "";
var snap = null;
var pairId = null;
function renderRemote() {}
