"""The desktop program with its window, as a user starts it: under a private X
server, with HOME in a temporary folder, as an ordinary user. It logs, opens
its window on the console (or on the error page), reuses a console that
already runs, moves off a port that another program holds, and ends with
status 0 when its window is closed from the keyboard."""
import ctypes
import http.server
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.request

from qvproc import BIN_DIR, DESKTOP, wait_for

CLONE_NEWNET = 0x40000000
NOBODY = 65534
TITLE = "^Quorvantis Console$"

display = None
xvfb = None
private_network = False


def enter_private_network():
    """Gives this process and its children a network namespace of their own
    with only a loopback, so that port 8480 is ours whatever else runs here."""
    if os.geteuid() != 0 or not shutil.which("ip"):
        return False
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWNET) != 0:
        return False
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    return True


def port_free(port):
    import socket
    s = socket.socket()
    try:
        s.bind(("127.0.0.1", port))
        return True
    except OSError:
        return False
    finally:
        s.close()


def setUpModule():
    global display, xvfb, private_network
    missing = [t for t in ("Xvfb", "xdotool", "import", "convert") if not shutil.which(t)]
    if missing:
        raise unittest.SkipTest("needs " + ", ".join(missing))
    private_network = enter_private_network()
    r, w = os.pipe()
    # -ac: the program runs as another user than this test.
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1400x1000x24", "-nolisten", "tcp", "-ac"],
                            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    num = b""
    while not num.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            break
        num += chunk
    os.close(r)
    if not num.strip():
        raise unittest.SkipTest("Xvfb did not start")
    display = ":" + num.decode().strip()


def tearDownModule():
    if xvfb:
        xvfb.terminate()
        xvfb.wait(10)


def make_home():
    home = tempfile.mkdtemp(prefix="qvdesk")
    if os.geteuid() == 0:
        os.chown(home, NOBODY, NOBODY)
    return home


def as_user():
    # As root the console would keep its state in /var/lib: run as a user.
    if os.geteuid() == 0:
        return {"user": NOBODY, "group": NOBODY, "extra_groups": []}
    return {}


def user_env(home, with_display=True):
    env = {"PATH": "/usr/bin:/bin", "HOME": home, "LANG": "C.UTF-8"}
    if with_display:
        env["DISPLAY"] = display
    return env


def give_probe_key(home):
    """The key that a console of this user keeps in its state directory."""
    config = os.path.join(home, ".config")
    state = os.path.join(config, "Quorvantis Console")
    os.makedirs(state, mode=0o700)
    with open(os.path.join(state, "probe.key"), "w") as f:
        f.write(os.urandom(32).hex() + "\n")
    if os.geteuid() == 0:
        for path in (config, state, os.path.join(state, "probe.key")):
            os.chown(path, NOBODY, NOBODY)


def log_path(home):
    return os.path.join(home, ".config", "Quorvantis Console", "desktop.log")


def log_lines(home):
    try:
        with open(log_path(home)) as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []


def x(*args, timeout=20):
    return subprocess.run(["xdotool", *args], env={"DISPLAY": display, "PATH": os.environ["PATH"]},
                          capture_output=True, text=True, timeout=timeout)


def windows():
    r = x("search", "--onlyvisible", "--name", TITLE)
    return set(r.stdout.split())


def screenshot_colours(path):
    env = dict(os.environ, DISPLAY=display)
    subprocess.run(["import", "-window", "root", path], env=env, check=True, timeout=30)
    r = subprocess.run(["convert", path, "-format", "%k", "info:"], capture_output=True, text=True, check=True)
    return int(r.stdout.strip())


def ocr_words(wid, path):
    """The words tesseract reads in a screenshot of one window, each with the
    centre of its box in window coordinates."""
    env = dict(os.environ, DISPLAY=display)
    subprocess.run(["import", "-window", wid, path], env=env, check=True, timeout=30)
    # Twice the size reads the interface's small type more reliably.
    big = path + ".big.png"
    subprocess.run(["convert", path, "-resize", "200%", big], check=True, timeout=30)
    r = subprocess.run(["tesseract", big, "-", "tsv"], capture_output=True, text=True, timeout=60)
    words = []
    for line in r.stdout.splitlines()[1:]:
        f = line.split("\t")
        if len(f) == 12 and f[11].strip():
            left, top, width, height = (int(v) for v in f[6:10])
            words.append((f[11].strip(), (left + width // 2) // 2, (top + height // 2) // 2))
    return words


def keep_shot(path, name):
    """Keeps a screenshot in build/screenshots for a person to look at."""
    keep = os.path.join(BIN_DIR, "screenshots")
    os.makedirs(keep, exist_ok=True)
    shutil.copyfile(path, os.path.join(keep, name + ".png"))


def ocr_text(words):
    return " ".join(w for w, _, _ in words)


class Desktop:
    def __init__(self, test, home, args=(), path_first=None):
        self.home = home
        self.err = tempfile.TemporaryFile()
        env = user_env(home)
        if path_first:
            env["PATH"] = path_first + ":" + env["PATH"]
        self.proc = subprocess.Popen([DESKTOP, *args], env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=self.err, **as_user())
        test.addCleanup(self.kill)

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.err.close()

    def stderr(self):
        self.err.seek(0)
        return self.err.read().decode(errors="replace")

    def wait_log(self, msg, timeout=30):
        return wait_for(lambda: any(f"msg={msg} " in l or f'msg="{msg}"' in l for l in log_lines(self.home)), timeout)

    def close_with(self, wid, keys):
        x("windowfocus", "--sync", wid)
        x("key", "--clearmodifiers", keys)
        return self.proc.wait(30)


def new_window(before, timeout=60):
    found = {}

    def appeared():
        extra = windows() - before
        if extra:
            found["id"] = sorted(extra)[0]
        return bool(extra)

    wait_for(appeared, timeout, 0.2)
    return found.get("id")


class DesktopWindow(unittest.TestCase):
    def setUp(self):
        if not private_network and not port_free(8480):
            self.skipTest("port 8480 is in use on this machine and no private network could be made")
        self.tmp = tempfile.mkdtemp(prefix="qvshots")
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def home(self):
        h = make_home()
        self.addCleanup(shutil.rmtree, h, True)
        return h

    def assert_window_shows_something(self, name):
        shot = os.path.join(self.tmp, name + ".png")
        # The page is drawn some time after the window maps.
        self.assertTrue(wait_for(lambda: screenshot_colours(shot) > 20, 60, 0.5),
                        "the screen stayed blank (see " + shot + ")")

    def test_window_shows_the_gate_and_opens_the_manual_inside(self):
        if not shutil.which("tesseract"):
            self.skipTest("needs tesseract")
        home = self.home()
        before = windows()
        d = Desktop(self, home)
        self.assertTrue(d.wait_log("console ready"), d.stderr())
        wid = new_window(before)
        self.assertIsNotNone(wid, "no window appeared: " + d.stderr())
        # Its class names the desktop entry (StartupWMClass of quorvantis-desktop.desktop).
        self.assertIn(wid, x("search", "--classname", "^quorvantis-desktop$").stdout.split())
        self.assertIn(wid, x("search", "--class", "^quorvantis-desktop$").stdout.split())
        shot = os.path.join(self.tmp, "window.png")
        seen = {}

        def reads(*phrases):
            seen["text"] = ocr_text(ocr_words(wid, shot))
            return all(p in seen["text"] for p in phrases)

        # A fresh console asks for its password first.
        self.assertTrue(wait_for(lambda: reads("Set the console password"), 60, 1),
                        "the gate's title is not on the window: %r" % seen.get("text"))
        # Typed as a user would: the password field has the focus.
        x("windowfocus", "--sync", wid)
        for keys in (["type", "--delay", "20", "window password"], ["key", "Tab"],
                     ["type", "--delay", "20", "window password"], ["key", "Return"]):
            x(*keys)
        self.assertTrue(wait_for(lambda: reads("Add your first server"), 60, 1),
                        "the console page did not open after setting the password: %r" % seen.get("text"))
        keep_shot(shot, "window-console")
        manual = [(cx, cy) for w, cx, cy in ocr_words(wid, shot) if w == "Manual"]
        self.assertTrue(manual, "no Manual link on the window")
        cx, cy = manual[-1]
        x("mousemove", "--window", wid, str(cx), str(cy))
        x("click", "1")
        # The manual opens inside the window, not in a browser.
        self.assertTrue(wait_for(lambda: reads("operator's manual"), 60, 1),
                        "the manual did not open in the window: %r" % seen.get("text"))
        keep_shot(shot, "window-manual")
        self.assertEqual(d.close_with(wid, "ctrl+q"), 0, d.stderr())

    def test_window_on_the_console_then_a_second_start_reuses_it(self):
        home1 = self.home()
        before = windows()
        first = Desktop(self, home1)
        self.assertTrue(first.wait_log("console ready"), first.stderr())
        lines = log_lines(home1)
        self.assertRegex(lines[0], r"^time=\S+ level=INFO msg=starting product=Quorvantis version=v1\.29\.1 log=")
        self.assertIn('log="%s"' % log_path(home1), lines[0])
        self.assertIn("url=http://localhost:8480 ", "\n".join(lines))
        st = os.stat(log_path(home1))
        self.assertEqual(st.st_mode & 0o777, 0o600)
        self.assertEqual(os.stat(os.path.dirname(log_path(home1))).st_mode & 0o777, 0o700)

        with urllib.request.urlopen("http://127.0.0.1:8480/console/api/state", timeout=10) as r:
            self.assertEqual(json.loads(r.read())["product"], "Quorvantis")

        w1 = new_window(before)
        self.assertIsNotNone(w1, "no window appeared: " + first.stderr())
        self.assert_window_shows_something("console")

        # A second start of the same user finds the console and builds none of its own.
        seen = len(log_lines(home1))
        before = windows()
        second = Desktop(self, home1)
        self.assertTrue(second.wait_log("console already running"), second.stderr())
        again = log_lines(home1)[seen:]
        self.assertIn("url=http://localhost:8480/", [l for l in again if "console already running" in l][0])
        w2 = new_window(before)
        self.assertIsNotNone(w2, "the second start showed no window: " + second.stderr())
        self.assertEqual(second.close_with(w2, "ctrl+q"), 0, second.stderr())
        self.assertFalse(any("console ready" in l for l in log_lines(home1)[seen:]), log_lines(home1)[seen:])
        self.assertIsNone(first.proc.poll(), "closing the second window ended the first program")

        # Someone with other state (another home) cannot prove the key of
        # this console: that start runs a console of its own elsewhere.
        home2 = self.home()
        before = windows()
        other = Desktop(self, home2)
        self.assertTrue(other.wait_log("console ready"), other.stderr())
        ready = [l for l in log_lines(home2) if 'msg="console ready"' in l][0]
        self.assertNotIn("url=http://localhost:8480 ", ready)
        self.assertFalse(any("console already running" in l for l in log_lines(home2)), log_lines(home2))
        w3 = new_window(before)
        self.assertIsNotNone(w3, other.stderr())
        self.assertEqual(other.close_with(w3, "ctrl+q"), 0, other.stderr())

        # Closing the window (Ctrl+W) ends the program with status 0.
        self.assertEqual(first.close_with(w1, "ctrl+w"), 0, first.stderr())

    def test_foreign_program_on_8480_moves_the_console_to_a_system_port(self):
        # Another product, and a program that only says it is a console of
        # this product (it cannot prove the key of this user's state).
        for body in (b'{"product":"Something Else"}', b'{"product":"Quorvantis","probe":"00"}'):
            with self.subTest(body=body):
                self.foreign_program_on_8480(body)

    def foreign_program_on_8480(self, body):
        asked = []
        deadline = time.time() + 15
        while not port_free(8480) and time.time() < deadline:
            time.sleep(0.1)

        class Foreign(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                asked.append(self.path)
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *a):
                pass

        server = http.server.HTTPServer(("127.0.0.1", 8480), Foreign)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        try:
            home = self.home()
            give_probe_key(home)  # a console of this user has run here before
            before = windows()
            d = Desktop(self, home)
            self.assertTrue(d.wait_log("console ready"), d.stderr())
            ready = [l for l in log_lines(home) if 'msg="console ready"' in l][0]
            self.assertRegex(ready, r" url=http://localhost:\d+ ")
            self.assertNotIn("url=http://localhost:8480 ", ready)
            self.assertFalse(any("console already running" in l for l in log_lines(home)), log_lines(home))
            self.assertEqual(asked, ["/console/api/state"])
            w = new_window(before)
            self.assertIsNotNone(w, d.stderr())
            self.assertEqual(d.close_with(w, "ctrl+q"), 0, d.stderr())
        finally:
            server.shutdown()
            server.server_close()

    def test_state_directory_held_by_another_console_shows_the_error_page(self):
        home = self.home()
        holder = subprocess.Popen([DESKTOP, "serve", "--listen", "127.0.0.1:0"], env=user_env(home, False),
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  text=True, **as_user())

        def stop_holder():
            holder.send_signal(signal.SIGTERM)
            holder.communicate(timeout=30)

        self.addCleanup(stop_holder)
        self.assertTrue(holder.stdout.readline().startswith("http://localhost:"))

        before = windows()
        d = Desktop(self, home)
        w = new_window(before)
        self.assertIsNotNone(w, d.stderr())
        self.assert_window_shows_something("error_page")
        if shutil.which("tesseract"):
            # The page says what went wrong: the console's own error.
            shot = os.path.join(self.tmp, "error_page_text.png")
            seen = {}

            def reads(*phrases):
                seen["text"] = ocr_text(ocr_words(w, shot))
                return all(p in seen["text"] for p in phrases)

            self.assertTrue(wait_for(lambda: reads("could not start", "another Quorvantis console already uses"), 60, 1),
                            "the error page does not say why: %r" % seen.get("text"))
        # The error page's text is the console's error; the log holds "starting" only.
        lines = log_lines(home)
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("msg=starting ", lines[0])
        self.assertEqual(d.close_with(w, "ctrl+q"), 0, d.stderr())


# A stand-in console on 8480 whose pages drive the init script inside the
# real window and post what they saw back to it.
ROOT_PAGE = b"""<!doctype html><html><body><p>stand-in console</p><script>
const visits = Number(sessionStorage.getItem("visits") || 0) + 1;
sessionStorage.setItem("visits", String(visits));
function report(r) { return fetch("/report", {method: "POST", body: JSON.stringify(r)}); }
// Back in the window, a plain link to another program's page: it must go to
// the browser, and the window must not load it.
async function leave() {
  const away = document.createElement("a");
  away.href = "http://localhost:8481/outside"; away.textContent = "elsewhere";
  document.body.appendChild(away);
  away.click();
}
// Back from the manual may restore this page from the back-forward cache.
window.addEventListener("pageshow", async (e) => {
  if (!e.persisted) return;
  await report({page: "root", visits: "restored", back: document.querySelectorAll("#qv-back").length});
  leave();
});
window.addEventListener("load", async () => {
  if (visits > 1) {
    await report({page: "root", visits: visits, back: document.querySelectorAll("#qv-back").length});
    leave();
    return;
  }
  const opened = window.open("mailto:x@example.com");
  await report({page: "root", visits: visits, openReturnsNull: opened === null,
                back: document.querySelectorAll("#qv-back").length, bridge: typeof window.qvOpenExternal});
  const ext = document.createElement("a");
  ext.href = "https://example.com/docs?q=1"; ext.target = "_blank"; ext.textContent = "outside";
  document.body.appendChild(ext);
  ext.click();
  const plain = document.createElement("a");
  plain.href = "javascript:void 0"; plain.target = "_blank";
  document.body.appendChild(plain);
  plain.click();
  await report({page: "root", stayed: location.pathname});
  const inside = document.createElement("a");
  inside.href = "/manual"; inside.target = "_blank"; inside.textContent = "manual";
  document.body.appendChild(inside);
  inside.click();
});
</script></body></html>"""

MANUAL_PAGE = b"""<!doctype html><html><body><h1>Manual</h1><script>
window.addEventListener("load", async () => {
  const b = document.querySelectorAll("#qv-back");
  await fetch("/report", {method: "POST", body: JSON.stringify({page: "manual", back: b.length,
      text: b.length ? b[0].textContent : "", type: b.length ? b[0].type : "",
      position: b.length ? getComputedStyle(b[0]).position : ""})});
  if (b.length) b[0].click();
});
</script></body></html>"""


class StandInConsole(http.server.BaseHTTPRequestHandler):
    reports = []
    paths = []

    def do_GET(self):
        StandInConsole.paths.append(self.path)
        if self.path == "/console/api/state":
            self.reply(b'{"product":"Quorvantis"}', "application/json")
        elif self.path == "/":
            self.reply(ROOT_PAGE, "text/html; charset=utf-8")
        elif self.path == "/manual":
            self.reply(MANUAL_PAGE, "text/html; charset=utf-8")
        else:
            self.send_error(404)

    def do_POST(self):
        n = int(self.headers.get("Content-Length", "0"))
        StandInConsole.reports.append(json.loads(self.rfile.read(n)))
        self.reply(b"{}", "application/json")

    def reply(self, body, ctype):
        self.send_response(200)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *a):
        pass


class InitScript(unittest.TestCase):
    def setUp(self):
        if not private_network and not port_free(8480):
            self.skipTest("port 8480 is in use on this machine and no private network could be made")

    def test_links_window_open_and_back_button_in_the_window(self):
        StandInConsole.reports, StandInConsole.paths = [], []
        # A console of an earlier test may still be closing its listener.
        deadline = time.time() + 15
        while not port_free(8480) and time.time() < deadline:
            time.sleep(0.1)
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 8480), StandInConsole)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)

        # Another program's page, which the window must never load.
        elsewhere = []

        class Elsewhere(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                elsewhere.append(self.path)
                self.send_error(404)

            def log_message(self, *a):
                pass

        other = http.server.ThreadingHTTPServer(("127.0.0.1", 8481), Elsewhere)
        threading.Thread(target=other.serve_forever, daemon=True).start()
        self.addCleanup(other.server_close)
        self.addCleanup(other.shutdown)

        home = make_home()
        self.addCleanup(shutil.rmtree, home, True)
        # A stand-in browser opener that records its arguments.
        bindir = os.path.join(home, "bin")
        os.mkdir(bindir)
        opener = os.path.join(bindir, "xdg-open")
        with open(opener, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$#" "$@" >> "%s/opened"\n' % home)
        os.chmod(opener, 0o755)
        if os.geteuid() == 0:
            os.chown(bindir, NOBODY, NOBODY)

        # The stand-in cannot prove a console's key: the window is told where it is.
        d = Desktop(self, home, args=("--console", "http://localhost:8480/"), path_first=bindir)

        def report(page, key):
            return [r for r in StandInConsole.reports if r.get("page") == page and key in r]

        self.assertTrue(wait_for(lambda: report("root", "back") and report("manual", "back")
                                 and len(report("root", "back")) >= 2, 60),
                        "reports: %r, paths: %r" % (StandInConsole.reports, StandInConsole.paths))
        first = report("root", "openReturnsNull")[0]
        self.assertEqual(first["openReturnsNull"], True)
        self.assertEqual(first["back"], 0)
        self.assertEqual(first["bridge"], "function")
        self.assertEqual(report("root", "stayed")[0]["stayed"], "/")
        manual = report("manual", "back")[0]
        self.assertEqual(manual, {"page": "manual", "back": 1, "text": "\u2190 Back", "type": "button",
                                  "position": "fixed"})
        # The Back button went back to the console page, which has none.
        self.assertEqual(report("root", "back")[-1]["back"], 0)
        self.assertIn(report("root", "back")[-1]["visits"], (2, "restored"))

        # Only the outside links reached the browser: not mailto:, not javascript:.
        # The plain link to another origin went there too, and the window never loaded it.
        opened = os.path.join(home, "opened")
        want = "1\nhttps://example.com/docs?q=1\n1\nhttp://localhost:8481/outside\n"

        def opened_so_far():
            try:
                with open(opened) as f:
                    return f.read()
            except FileNotFoundError:
                return ""

        self.assertTrue(wait_for(lambda: opened_so_far() == want, 20), repr(opened_so_far()))
        self.assertEqual(elsewhere, [], "the window loaded another origin's page")
        self.assertIn('msg="opening the console given" url=http://localhost:8480/', "\n".join(log_lines(home)))
        self.assertNotIn("/console/api/state", StandInConsole.paths, "the given console is not probed")
        self.assertNotIn("could not open", "\n".join(log_lines(home)))
        self.assertNotIn("not opened", "\n".join(log_lines(home)))

        wid = sorted(windows())
        self.assertTrue(wid)
        self.assertEqual(d.close_with(wid[-1], "ctrl+q"), 0, d.stderr())


class CommandForms(unittest.TestCase):
    def test_has_window_needs_a_display(self):
        home = make_home()
        self.addCleanup(shutil.rmtree, home, True)
        with_display = subprocess.run([DESKTOP, "--has-window"], env=user_env(home), capture_output=True,
                                      timeout=30, **as_user())
        self.assertEqual(with_display.returncode, 0, with_display.stderr)
        without = subprocess.run([DESKTOP, "--has-window"], env=user_env(home, False), capture_output=True,
                                 timeout=30, **as_user())
        self.assertEqual(without.returncode, 1)
        self.assertFalse(os.path.exists(log_path(home)))

    def test_password_command_opens_no_log_and_no_window(self):
        home = make_home()
        self.addCleanup(shutil.rmtree, home, True)
        state = os.path.join(home, "state")
        before = windows()
        r = subprocess.run([DESKTOP, "console-password", "--state", state], env=user_env(home),
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=60, **as_user())
        self.assertNotEqual(r.returncode, 0)  # no password on standard input
        self.assertFalse(os.path.exists(log_path(home)))
        self.assertEqual(windows() - before, set())

    def test_unknown_argument_is_a_usage_error(self):
        r = subprocess.run([DESKTOP, "--bogus"], capture_output=True, text=True, timeout=30)
        self.assertEqual(r.returncode, 2)
        self.assertIn("usage:", r.stderr)

    def test_help_version_and_bad_command_lines(self):
        version = re.search(r'kVersion = "v?([^"]+)"', open(os.path.join(os.path.dirname(__file__), "..", "..",
                                                                           "src", "desktop", "serve_cmd.h")).read())
        # (arguments, exit status, standard output, what standard error says)
        cases = [
            (["--help"], 0, "Usage: quorvantis-desktop [COMMAND [OPTION]...]\n", ""),
            (["-h"], 0, "Usage: quorvantis-desktop [COMMAND [OPTION]...]\n", ""),
            (["--version"], 0, "quorvantis-desktop %s\n" % version.group(1), ""),
            (["--bogus"], 2, "", "quorvantis-desktop: unknown option '--bogus'\n"),
            (["frobnicate"], 2, "", "quorvantis-desktop: unknown command 'frobnicate'\n"),
            (["--version", "x"], 2, "", "quorvantis-desktop: --version takes no further arguments\n"),
            (["serve", "--help"], 0, "Usage: quorvantis-desktop serve [--listen ADDR]", ""),
            (["serve", "-h"], 0, "Usage: quorvantis-desktop serve [--listen ADDR]", ""),
            (["console-password", "--help"], 0, "Usage of console-password:\n", ""),
            (["--console"], 2, "", "quorvantis-desktop: --console needs a web address (http or https), got ''\n"),
            (["--console", "file:///etc/passwd"], 2, "",
             "quorvantis-desktop: --console needs a web address (http or https), got 'file:///etc/passwd'\n"),
            (["--console=http://localhost:1/", "x"], 2, "",
             "quorvantis-desktop: --console takes one web address and nothing after it\n"),
        ]
        for args, status, out, err in cases:
            with self.subTest(args=args):
                r = subprocess.run([DESKTOP, *args], capture_output=True, text=True, timeout=30)
                self.assertEqual(r.returncode, status, r.stderr)
                if status == 0:
                    self.assertTrue(r.stdout.startswith(out), r.stdout)
                    self.assertEqual(r.stderr, "")
                else:
                    self.assertEqual(r.stdout, "")
                    self.assertTrue(r.stderr.startswith(err), r.stderr)
                    self.assertIn("Try 'quorvantis-desktop --help'", r.stderr)


if __name__ == "__main__":
    unittest.main()
