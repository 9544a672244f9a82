"""The Debian package of scripts/package-deb.sh, built from build/: its control
data and dependencies (checked against what the program and the window
library link), its files, the desktop entry and icons, the copyright file and
manual page, lintian, hardening-check on the program, the packaged program
serving, and (as root, as CI runs)
installing it with apt-get, running it and purging it again."""
import gzip
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest
import urllib.request

from qvproc import BIN_DIR

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
PKG = "quorvantis-console"
LIB = "usr/lib/quorvantis-console"
SIZES = [16, 24, 32, 48, 64, 128, 256]
# What hardening-check looks for, as it names it: PIE, -fstack-protector-strong,
# _FORTIFY_SOURCE, -z relro, -z now, then -fstack-clash-protection and
# -fcf-protection (which it cannot always see; the test looks at the code).
HARDENING = ("Position Independent Executable", "Stack protected", "Fortify Source functions",
             "Read-only relocations", "Immediate binding", "Stack clash protection", "Control flow integrity")


def run(*argv, **kw):
    return subprocess.run(argv, check=True, capture_output=True, text=True, **kw).stdout


def read(path):
    with open(path) as f:
        return f.read()


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", head[16:24])


def owner_of(path):
    """The package that holds a library file (dpkg knows it by one of the
    names it has on a merged /usr)."""
    real = os.path.realpath(path)
    for candidate in (path, real, re.sub(r"^/usr/", "/", real), "/usr" + real):
        found = subprocess.run(["dpkg", "-S", candidate], capture_output=True, text=True)
        if found.returncode == 0:
            return found.stdout.split(":")[0]
    return None


def hardening_found(report):
    """hardening-check's report as {protection: what it found}."""
    return dict(re.findall(r"^ ([^:\n]+): (.*)$", report, re.M))


def start_files_marked_for_cet():
    """Whether the C start files the compiler links carry the IBT and SHSTK
    property."""
    start = run("gcc", "-print-file-name=Scrt1.o").strip()
    return re.search(r"x86 feature: IBT, SHSTK", run("readelf", "-n", start)) is not None


def serve_answers_state(program, state_dir):
    """Starts program serve on a free loopback port; the state request's status."""
    env = dict(os.environ, HOME=state_dir)
    p = subprocess.Popen([program, "serve", "--listen", "127.0.0.1:0", "--state", os.path.join(state_dir, "s")],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
    try:
        url = p.stdout.readline().strip().rstrip("/")
        with urllib.request.urlopen(url + "/console/api/state", timeout=10) as r:
            return r.status
    finally:
        p.terminate()
        p.wait(10)
        p.stdout.close()
        p.stderr.close()


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="qv-package-")
        out = run("bash", os.path.join(ROOT, "scripts", "package-deb.sh"), os.path.join(cls.tmp, "out"),
                  env=dict(os.environ, QV_BIN_DIR=BIN_DIR))
        cls.deb = out.strip().splitlines()[-1]
        cls.root = os.path.join(cls.tmp, "root")
        run("dpkg-deb", "-x", cls.deb, cls.root)
        info = run("dpkg-deb", "-f", cls.deb)
        cls.control = dict(re.findall(r"^([\w-]+): (.*)$", info, re.M))
        print("\npackage %s: %d KiB, depends on %s" % (os.path.basename(cls.deb), os.path.getsize(cls.deb) // 1024,
                                                       cls.control.get("Depends")))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def depends(self):
        return {d.strip().split(" ")[0] for d in self.control["Depends"].split(",")}

    def test_1_control_data(self):
        info = run("dpkg-deb", "-I", self.deb)
        self.assertIn("new Debian package", info)
        c = self.control
        self.assertEqual(c["Package"], PKG)
        self.assertEqual(c["Architecture"], run("dpkg", "--print-architecture").strip())
        version = re.search(r'kVersion = "v?([^"]+)"', read(os.path.join(ROOT, "src/desktop/serve_cmd.h")))
        self.assertEqual(c["Version"], version.group(1))
        self.assertTrue(c["Description"])
        self.assertRegex(c["Maintainer"], r"^.+ <[^@ ]+@[^@ ]+>$")

    def test_2_dependencies_cover_every_library_linked(self):
        deps = self.depends()
        # Every library the program and the window library name (NEEDED), by
        # the package that holds it on this machine.
        for f in ("quorvantis-desktop", "libwebview.so.0.12"):
            path = os.path.join(self.root, LIB, f)
            needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]", run("readelf", "-d", path))
            self.assertTrue(needed, f)
            resolved = dict(re.findall(r"^\s*(\S+) => (/\S+)", run("ldd", path), re.M))
            for soname in needed:
                with self.subTest(file=f, library=soname):
                    self.assertIn(soname, resolved)
                    self.assertIn(owner_of(resolved[soname]), deps)
        for must in ("libwebkitgtk-6.0-4", "libgtk-4-1", "libssl3", "libsodium23", "libc6"):
            self.assertIn(must, deps)

    def test_3_files(self):
        listing = run("dpkg-deb", "-c", self.deb)
        entries = {}
        for line in listing.splitlines():
            mode, owner, _, _, _, path = line.split(None, 5)
            self.assertEqual(owner, "root/root", line)
            entries[path.split(" -> ")[0].lstrip(".")] = (mode, path)
        files = {p: m for p, (m, _) in entries.items() if not m.startswith("d")}
        want = {
            "/usr/bin/quorvantis-desktop": "lrwxrwxrwx",
            "/" + LIB + "/quorvantis-desktop": "-rwxr-xr-x",
            "/" + LIB + "/libwebview.so.0.12": "-rw-r--r--",
            "/usr/share/applications/quorvantis-desktop.desktop": "-rw-r--r--",
            "/usr/share/icons/hicolor/scalable/apps/%s.svg" % PKG: "-rw-r--r--",
            "/usr/share/man/man1/quorvantis-desktop.1.gz": "-rw-r--r--",
            "/usr/share/doc/%s/copyright" % PKG: "-rw-r--r--",
            "/usr/share/doc/%s/changelog.gz" % PKG: "-rw-r--r--",
            "/usr/share/lintian/overrides/%s" % PKG: "-rw-r--r--",
        }
        for size in SIZES:
            want["/usr/share/icons/hicolor/%dx%d/apps/%s.png" % (size, size, PKG)] = "-rw-r--r--"
        self.assertEqual(files, want)
        self.assertTrue(entries["/usr/bin/quorvantis-desktop"][1].endswith(
            "-> ../lib/quorvantis-console/quorvantis-desktop"))

    def test_4_desktop_entry_and_icons(self):
        entry = os.path.join(self.root, "usr/share/applications/quorvantis-desktop.desktop")
        result = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
        keys = dict(re.findall(r"^(\w+)=(.*)$", read(entry), re.M))
        self.assertEqual(keys["Categories"], "Development;Database;")
        self.assertEqual(keys["Name"], "Quorvantis Console")
        self.assertEqual(keys["Icon"], PKG)
        self.assertEqual(keys["Exec"], "quorvantis-desktop")
        self.assertEqual(keys["StartupWMClass"], "quorvantis-desktop")
        for size in SIZES:
            path = os.path.join(self.root, "usr/share/icons/hicolor/%dx%d/apps/%s.png" % (size, size, PKG))
            self.assertEqual(png_size(path), (size, size))
        svg = read(os.path.join(self.root, "usr/share/icons/hicolor/scalable/apps/%s.svg" % PKG))
        self.assertEqual(svg, read(os.path.join(ROOT, "web/dashboard/favicon.svg")))

    def test_5_copyright_and_manual(self):
        text = read(os.path.join(self.root, "usr/share/doc/%s/copyright" % PKG))
        self.assertIn("SIL Open Font License, Version 1.1", text)
        self.assertIn("Permission is hereby granted, free of charge", text)
        self.assertIn("This file is part of the lwIP TCP/IP stack.", text)
        self.assertEqual(re.findall(r"^License: (.+)$", text, re.M),
                         ["proprietary", "MIT", "OFL-1.1 and BSD-3-Clause", "OFL-1.1", "BSD-3-Clause"])
        with gzip.open(os.path.join(self.root, "usr/share/man/man1/quorvantis-desktop.1.gz"), "rt") as f:
            manual = f.read()
        for needed in ("serve", "console-password", "--listen", "--state", "desktop.log", ".SH FILES"):
            self.assertIn(needed.replace("-", "\\-") if needed.startswith("--") else needed, manual)

    @classmethod
    def lintian(cls):
        """lintian's report on the package, informational tags included (it
        takes a minute, so it runs once)."""
        if not hasattr(cls, "_lintian"):
            cls._lintian = subprocess.run(["lintian", "--fail-on", "error", "--display-info", cls.deb],
                                          capture_output=True, text=True)
        return cls._lintian

    def test_6_lintian_finds_no_error(self):
        result = self.lintian()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotRegex(result.stdout, r"(?m)^E: ")

    def test_6_lintian_finds_no_hardening_gap(self):
        # Overridden tags are not shown; each override says why it is there.
        self.assertNotRegex(self.lintian().stdout, r"(?m)^\w: \S+: hardening-", self.lintian().stdout)

    def test_6_program_is_hardened(self):
        program = os.path.join(self.root, LIB, "quorvantis-desktop")
        x86 = run("dpkg", "--print-architecture").strip() in ("amd64", "i386")
        # A program carries the control-flow property only when every object
        # linked into it does, the C start files included; where the system's
        # do not (Debian 12's), the code itself is checked for the markers.
        marked = x86 and start_files_marked_for_cet()
        argv = ["hardening-check", program] + ([] if marked else ["--nocfprotection"])
        result = subprocess.run(argv, capture_output=True, text=True)
        found = hardening_found(result.stdout)
        for protection in HARDENING[:5]:
            with self.subTest(protection=protection):
                self.assertRegex(found.get(protection, "missing"), r"^yes", result.stdout)
        code = run("objdump", "-d", "--no-show-raw-insn", program)
        # hardening-check knows stack-clash protection only by a probing loop;
        # frames of a few pages are probed without one.
        with self.subTest(protection="Stack clash protection"):
            if not found.get("Stack clash protection", "").startswith("yes"):
                self.assertRegex(code, r"\sor[lq]?\s+\$0x0,\(%[re]sp\)", "no stack probe in the program")
        if x86:
            with self.subTest(protection="Control flow integrity"):
                if marked:
                    self.assertRegex(found.get("Control flow integrity", "missing"), r"^yes")
                else:
                    branch_targets, returns = code.count("endbr"), len(re.findall(r"\sret", code))
                    self.assertGreater(branch_targets, returns // 2, "too few endbr64 branch targets")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_6_window_library_keeps_its_protections(self):
        # Prebuilt upstream (see the lintian override): held to what it has.
        result = subprocess.run(["hardening-check", os.path.join(self.root, LIB, "libwebview.so.0.12")],
                                capture_output=True, text=True)
        found = hardening_found(result.stdout)
        for protection in ("Stack protected", "Read-only relocations"):
            with self.subTest(protection=protection):
                self.assertRegex(found.get(protection, "missing"), r"^yes", result.stdout)

    def test_7_packaged_program_serves(self):
        state = tempfile.mkdtemp(dir=self.tmp)
        self.assertEqual(serve_answers_state(os.path.join(self.root, "usr/bin/quorvantis-desktop"), state), 200)

    @unittest.skipUnless(os.geteuid() == 0, "installing a package needs root (CI runs as root)")
    def test_8_installs_runs_and_purges(self):
        apt = ["apt-get", "-y", "-q", "-o", "DPkg::Lock::Timeout=300", "--no-install-recommends"]
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        subprocess.run(apt + ["purge", PKG], capture_output=True, env=env)
        run(*apt, "install", os.path.abspath(self.deb), env=env)
        try:
            installed = [p for p in run("dpkg", "-L", PKG).splitlines() if p.strip()]
            self.assertIn("/usr/bin/quorvantis-desktop", installed)
            result = subprocess.run(["desktop-file-validate", "/usr/share/applications/quorvantis-desktop.desktop"],
                                    capture_output=True, text=True)
            self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
            state = tempfile.mkdtemp(dir=self.tmp)
            self.assertEqual(serve_answers_state("/usr/bin/quorvantis-desktop", state), 200)
            self.assertEqual(run("/usr/bin/quorvantis-desktop", "--version"),
                             "quorvantis-desktop %s\n" % self.control["Version"])
        finally:
            run(*apt, "purge", PKG, env=env)
        # Every file and every directory of its own is gone; shared ones such as /usr/bin stay.
        leftover = [p for p in installed if os.path.lexists(p) and (not os.path.isdir(p) or "quorvantis" in p)]
        self.assertEqual(leftover, [])
        self.assertNotIn(PKG, subprocess.run(["dpkg-query", "-W", "-f=${Status}", PKG], capture_output=True,
                                             text=True).stdout.replace("not-installed", ""))


if __name__ == "__main__":
    unittest.main()
