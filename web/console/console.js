"use strict";
(function () {
  const $ = (id) => document.getElementById(id);
  const say = (t) => { $("msg").textContent = t; };
  let state = null;

  async function refresh() {
    state = await qvApi("GET", "/console/api/state");
    $("who").textContent = state.name + (state.version ? " · " + state.version : "");
    $("gate").hidden = state.logged_in;
    $("home").hidden = !state.logged_in;
    if (!state.logged_in) {
      $("gate-button").textContent = state.setup_needed ? "Set password" : "Log in";
      $("gate-label").textContent = state.setup_needed ? "Choose a console password (at least 10 characters)" : "Password";
      $("pw").autocomplete = state.setup_needed ? "new-password" : "current-password";
      $("gate-hint").textContent = state.setup_needed ? "" :
        (state.reset_command ? "Forgot it? Run " + state.reset_command : "");
    }
  }

  $("gate").addEventListener("submit", async (e) => {
    e.preventDefault();
    try {
      await qvApi("POST", state.setup_needed ? "/console/api/setup" : "/console/api/login", { password: $("pw").value });
      $("pw").value = "";
      say("");
      await refresh();
    } catch (err) { say(err.message); }
  });
  $("change").addEventListener("submit", async (e) => {
    e.preventDefault();
    try {
      await qvApi("POST", "/console/api/password", { old: $("old").value, new: $("new").value });
      $("old").value = ""; $("new").value = "";
      say("Password changed.");
    } catch (err) { say(err.message); }
  });
  $("logout").addEventListener("click", async () => {
    await qvApi("POST", "/console/api/logout");
    await refresh();
  });
  refresh().catch((err) => say(err.message));
})();
