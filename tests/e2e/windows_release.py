"""The Windows release (scripts/package-windows) as a Windows user gets it, under wine in a
fresh prefix: the installer run silently, what it wrote, the installed program started, the
uninstaller run silently, and the portable zip unpacked into a folder with a space and an umlaut
in its name and started from there.

Usage: scripts/windows/release-test [DIR [SHOTS_DIR]]
       DIR        where package-windows left the release (default build-win-release)
       SHOTS_DIR  screenshots of the program's window as installed and as unpacked (default: a
                  folder it names at the end)

One PASS or FAIL line per check, the last line "N passed, N failed"; the exit code is non-zero
when a check fails. The prefix is made anew in DIR/test-prefix for each run and removed at the
end (X11_TEST_KEEP=1 keeps it). Needs what the wine session test needs, and the mingw-w64
objdump. With QUORBEL_SIGN_CERT (the certificate package-windows signed with) the zip's program,
the installer and, once installed, the program and its uninstaller must carry a signature
osslsigncode verifies against it; without it none may be signed. The winget manifests are
checked against the schemas in ../shared/schemas/winget-1.12.0 beside the checkout, or in
QUORBEL_WINGET_SCHEMAS.
"""

import datetime
import hashlib
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

import jsonschema
import yaml

from . import session as x11
from . import wine_session as session

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CaseFailure = session.CaseFailure
wait_for = session.wait_for

VERSION = "1.0.0"
# The product's name in "Apps", the Start menu and the installer, without the version, which
# winget and Windows match an installed copy by (the window's caption keeps it).
APP = "Tembrik Quorbel"
PUBLISHER = "Tembrik"
# The installer's version record: its strings say what its fixed part says, its product is
# named as its shortcut and its "Apps" entry are, its copyright line names the publisher, and
# every text is German (NSIS writes the one table in Unicode, code page 1200).
INSTALLER_VERSION = "1.0.0.0"
INSTALLER_STRINGS = {
    "ProductName": APP,
    "CompanyName": PUBLISHER,
    "FileDescription": "Installation von " + APP,
    "FileVersion": INSTALLER_VERSION,
    "ProductVersion": INSTALLER_VERSION,
    "LegalCopyright": "Copyright \u00a9 2026 %s, MIT-Lizenz" % PUBLISHER,
}
INSTALLER_TRANSLATIONS = [(0x407, 1200)]
ZIP = "Quorbel-%s-win64.zip" % VERSION
SETUP = "Quorbel-%s-setup.exe" % VERSION
ZIP_FILES = ["Quorbel.exe", "LICENSE.txt", "LIESMICH.txt", "README.txt"]
INSTALLED = ["Quorbel.exe", "LICENSE.txt", "uninstall.exe"]
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorbel"
# The supportedOS entry of Windows 10 and 11 in an application manifest.
WINDOWS_10_GUID = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"
WINGET_ID = "Tembrik.Quorbel"
# The manifest files and the type each declares, in the winget repository's layout.
WINGET_FILES = {
    WINGET_ID + ".yaml": "version",
    WINGET_ID + ".installer.yaml": "installer",
    WINGET_ID + ".locale.de-DE.yaml": "defaultLocale",
    WINGET_ID + ".locale.en-US.yaml": "locale",
}
WINGET_SCHEMAS = os.environ.get("QUORBEL_WINGET_SCHEMAS") or os.path.join(
    os.path.dirname(ROOT), "shared", "schemas", "winget-1.12.0")
# Where a user unpacks the zip: a space and a letter outside ASCII on the way.
UNPACK = "C:\\Eigene Bilder\\\u00c4"
INSTALL_WAIT = 120.0  # seconds for the installer or the uninstaller (LZMA unpacking under wine)
# DLLs that come with a Windows program rather than with Windows: a program importing one of
# them does not start on a bare system.
NOT_SYSTEM = re.compile(r"^(lib|qt\d|msvcp|vcruntime|.*pthread|.*gcc|.*stdc\+\+)", re.I)


# ---------------------------------------------------------------------------------------------
# The program file


def pe_header(data):
    """(machine, number of COFF symbols, subsystem, section names) of a PE file."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise CaseFailure("not a PE file")
    machine, sections, _, table, symbols, opt_size = struct.unpack_from("<HHIIIH", data, pe + 4)
    opt = pe + 24
    magic = struct.unpack_from("<H", data, opt)[0]
    subsystem = struct.unpack_from("<H", data, opt + 68)[0] if magic == 0x20B else None

    def name(i):
        raw = data[opt + opt_size + 40 * i:opt + opt_size + 40 * i + 8].rstrip(b"\0").decode()
        # Longer names ("/4") stand in the string table after the symbols.
        if raw.startswith("/") and table:
            at = table + 18 * symbols + int(raw[1:])
            return data[at:data.index(b"\0", at)].decode()
        return raw

    return machine, symbols, subsystem, [name(i) for i in range(sections)]


def version_block(data, at=0):
    """One node of a version resource: (key, value, children, length). Text values as str,
    binary ones as bytes."""
    length, value_length, kind = struct.unpack_from("<HHH", data, at)
    end = at + 6
    while data[end:end + 2] != b"\0\0":
        end += 2
    key = data[at + 6:end].decode("utf-16-le")
    pos = (end + 2 + 3) & ~3
    if kind == 1:
        value = data[pos:pos + 2 * value_length].decode("utf-16-le").rstrip("\0")
        pos += 2 * value_length
    else:
        value = data[pos:pos + value_length]
        pos += value_length
    children = []
    pos = (pos + 3) & ~3
    while pos < at + length:
        child = version_block(data, pos)
        children.append(child)
        pos = (pos + child[3] + 3) & ~3
    return key, value, children, length


def version_record(data):
    """The version resource of a PE file: (file version, product version, {string: value},
    [(language, code page)])."""
    try:
        raw = session.pe_resources(data)[16][1]
    except (KeyError, ValueError, struct.error) as e:
        raise CaseFailure("no version record (%s)" % e)
    key, fixed, children, _ = version_block(raw)
    if key != "VS_VERSION_INFO" or struct.unpack_from("<I", fixed, 0)[0] != 0xFEEF04BD:
        raise CaseFailure("the version record has no fixed part")
    fms, fls, pms, pls = struct.unpack_from("<IIII", fixed, 8)

    def dotted(ms, ls):
        return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)

    strings, translations = {}, []
    for name, _, tables, _ in children:
        if name == "StringFileInfo":
            for _, _, values, _ in tables:
                strings.update((k, v) for k, v, _, _ in values)
        elif name == "VarFileInfo":
            for _, value, _, _ in tables:
                translations += list(struct.iter_unpack("<HH", value))
    return dotted(fms, fls), dotted(pms, pls), strings, translations


def manifest(data):
    try:
        return session.pe_resources(data)[24][1]
    except (KeyError, ValueError, struct.error) as e:
        raise CaseFailure("no manifest (%s)" % e)


def icon_problems(data, what):
    """Where the first icon group of a program file differs from the program's icon file."""
    with open(os.path.join(ROOT, "app", "resources", "quorbel.ico"), "rb") as f:
        ico = session.ico_images(f.read())
    try:
        groups = session.pe_resources(data)[14]
        group = session.pe_icon_group(data, next(iter(groups)))
    except (KeyError, ValueError, struct.error, StopIteration) as e:
        return ["%s has no icon (%s)" % (what, e)]
    if sorted((w, h, b, d) for w, h, b, d in group) != sorted((w, h, b, d) for w, h, b, d in ico):
        return ["%s's icon has the images %s, app/resources/quorbel.ico %s" %
                (what, [g[:3] for g in group], [i[:3] for i in ico])]
    return []


def imports(path):
    r = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", path], stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, check=True)
    return re.findall(r"^\s*DLL Name: (\S+)", r.stdout.decode(errors="replace"), re.M)


# ---------------------------------------------------------------------------------------------
# The Windows side: paths, registry, shortcuts


def lnk_target(data):
    """The target path of a shell link (.lnk): its LinkInfo's local base path."""
    if len(data) < 0x4C or struct.unpack_from("<I", data, 0)[0] != 0x4C:
        raise CaseFailure("not a shell link")
    flags = struct.unpack_from("<I", data, 0x14)[0]
    at = 0x4C
    if flags & 0x1:  # HasLinkTargetIDList
        at += 2 + struct.unpack_from("<H", data, at)[0]
    if not flags & 0x2:  # HasLinkInfo
        raise CaseFailure("the shortcut names no file (no LinkInfo)")
    header_size = struct.unpack_from("<I", data, at + 4)[0]
    base = struct.unpack_from("<I", data, at + 16)[0]
    if header_size >= 0x24:
        unicode_base = struct.unpack_from("<I", data, at + 28)[0]
        if unicode_base:
            end = at + unicode_base
            while data[end:end + 2] != b"\0\0":
                end += 2
            return data[at + unicode_base:end].decode("utf-16-le")
    end = data.index(b"\0", at + base)
    return data[at + base:end].decode("cp1252")


class Windows:
    """The prefix seen from Windows: its folders, its registry, programs run to their end."""

    def __init__(self, x):
        self.x = x
        self.drive = os.path.join(x.prefix, "drive_c")

    def run(self, *argv, timeout=INSTALL_WAIT):
        try:
            r = subprocess.run([self.x.loader, *argv], env=self.x.env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise CaseFailure("%s did not end within %.0f s" % (" ".join(argv), timeout))
        return r.returncode, r.stdout.decode("utf-8", errors="replace")

    def folder(self, variable):
        code, out = self.run("cmd", "/c", "echo", "%" + variable + "%", timeout=60)
        value = out.strip()
        if code != 0 or not re.match(r"^[A-Za-z]:\\", value):
            raise CaseFailure("%%%s%% is %r" % (variable, value))
        return value

    def linux(self, path):
        """The Linux path of a C: path."""
        if not path.upper().startswith("C:\\"):
            raise CaseFailure("%s is not on drive C:" % path)
        return os.path.join(self.drive, *path[3:].split("\\"))

    def registry(self, key):
        """The values of a registry key: {name: (type, text)}, or None when there is no key."""
        code, out = self.run("reg", "query", key, timeout=60)
        if code != 0:
            return None
        values = {}
        for line in out.splitlines():
            m = re.match(r"^    (.+?)    (REG_\w+)    ?(.*)$", line)
            if m:
                values[m.group(1)] = (m.group(2), m.group(3))
        return values

    def files(self):
        """Every file and folder under drive_c, relative to it."""
        found = set()
        for top, dirs, names in os.walk(self.drive):
            rel = os.path.relpath(top, self.drive)
            for n in dirs + names:
                found.add(os.path.normpath(os.path.join(rel, n)))
        return found


def winget_yaml(text):
    """A manifest as winget reads it: the YAML with its dates as the text they are written as."""
    def plain(v):
        if isinstance(v, dict):
            return {k: plain(x) for k, x in v.items()}
        if isinstance(v, list):
            return [plain(x) for x in v]
        return v.isoformat() if isinstance(v, datetime.date) else v
    return plain(yaml.safe_load(text))


def winget_problems(manifest, kind):
    """Where a manifest breaks the schema of its type (draft-07, its references internal)."""
    with open(os.path.join(WINGET_SCHEMAS, "manifest.%s.1.12.0.json" % kind)) as f:
        schema = json.load(f)
    validator = jsonschema.Draft7Validator(
        schema, format_checker=jsonschema.Draft7Validator.FORMAT_CHECKER)
    return ["%s: %s" % ("/".join(str(p) for p in e.absolute_path) or "(top)", e.message)
            for e in validator.iter_errors(manifest)]


def signing_certificate():
    """The certificate the release was signed with (QUORBEL_SIGN_CERT), or None."""
    return os.environ.get("QUORBEL_SIGN_CERT") or None


def has_signature(path):
    """Whether a PE file has a certificate table (its security directory)."""
    with open(path, "rb") as f:
        data = f.read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    # PE32+: the data directories start 112 bytes into the optional header; security is the 5th.
    size = struct.unpack_from("<II", data, pe + 24 + 112 + 4 * 8)[1]
    return size != 0


def signature_problems(path, what):
    """osslsigncode's verdict on a file's Authenticode signature, against the signing
    certificate as the one trusted root."""
    r = subprocess.run(["osslsigncode", "verify", "-CAfile", signing_certificate(), "-in", path],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    out = r.stdout.decode(errors="replace")
    if r.returncode != 0 or "Signature verification: ok" not in out:
        lines = [line for line in out.splitlines() if line.strip()]
        return ["%s: osslsigncode verify ended with %d: %s" %
                (what, r.returncode, " / ".join(lines[-4:]))]
    return []


def crlf_only(data):
    return b"\n" in data and data.count(b"\n") == data.count(b"\r\n") and b"\r\r" not in data


# ---------------------------------------------------------------------------------------------
# The checks


class Run:
    def __init__(self, x, release, shots_dir, work):
        self.x = x
        self.release = release
        self.shots_dir = shots_dir
        self.work = work
        self.win = Windows(x)
        self.zip_exe = None
        self.install_dir = None  # its Windows path, once the installer ran
        self.shortcut = None
        self.before = None  # the files of the fresh prefix
        self.program = None
        self.winget_entries = None  # from the installer's winget manifest, once read

    def keep(self, shot, name):
        os.makedirs(self.shots_dir, exist_ok=True)
        shot.save_png(os.path.join(self.shots_dir, name + ".png"))

    def path(self, name):
        return os.path.join(self.release, name)

    def read(self, name):
        try:
            with open(self.path(name), "rb") as f:
                return f.read()
        except OSError as e:
            raise CaseFailure("%s: %s" % (name, e.strerror))

    def needs_install(self):
        if self.install_dir is None:
            raise CaseFailure("not run: the installer did not install")

    # -- the files as downloaded ---------------------------------------------------------------

    def sums(self):
        listed = {}
        for line in self.read("SHA256SUMS").decode().splitlines():
            m = re.match(r"^([0-9a-f]{64})  (\S+)$", line)
            if not m:
                raise CaseFailure("SHA256SUMS has a line %r" % line)
            listed[m.group(2)] = m.group(1)
        if sorted(listed) != sorted([ZIP, SETUP]):
            raise CaseFailure("SHA256SUMS lists %s" % sorted(listed))
        for name, digest in listed.items():
            if hashlib.sha256(self.read(name)).hexdigest() != digest:
                raise CaseFailure("%s does not have the sum SHA256SUMS gives" % name)

    def zip_contents(self):
        try:
            archive = zipfile.ZipFile(self.path(ZIP))
        except (OSError, zipfile.BadZipFile) as e:
            raise CaseFailure("%s: %s" % (ZIP, e))
        with archive:
            names = archive.namelist()
            if sorted(names) != sorted(ZIP_FILES):
                raise CaseFailure("the zip holds %s, not %s" % (names, ZIP_FILES))
            texts = {n: archive.read(n) for n in ZIP_FILES}
        self.zip_exe = texts.pop("Quorbel.exe")
        with open(os.path.join(ROOT, "LICENSE"), "rb") as f:
            licence = f.read()
        problems = []
        if texts["LICENSE.txt"] != licence.replace(b"\n", b"\r\n"):
            problems.append("LICENSE.txt is not LICENSE with CRLF line ends")
        for name, data in texts.items():
            if not crlf_only(data):
                problems.append("%s has line ends other than CRLF" % name)
        if not texts["LIESMICH.txt"].startswith(b"\xef\xbb\xbf"):
            problems.append("LIESMICH.txt has no UTF-8 byte-order mark")
        try:
            liesmich = texts["LIESMICH.txt"].decode("utf-8-sig")
            readme = texts["README.txt"].decode("utf-8")
        except UnicodeDecodeError:
            problems.append("a text file is not UTF-8")
        else:
            # What a user must know before the first run, in both.
            for name, text, words in (("LIESMICH.txt", liesmich, ("kein Rückgängig", "Esc")),
                                      ("README.txt", readme, ("no undo", "Esc"))):
                problems += ["%s does not say %r" % (name, w) for w in words if w not in text]
        if problems:
            raise CaseFailure("; ".join(problems))

    def exe_file(self):
        if self.zip_exe is None:
            raise CaseFailure("not run: no Quorbel.exe from the zip")
        machine, symbols, subsystem, sections = pe_header(self.zip_exe)
        problems = []
        if machine != 0x8664:
            problems.append("machine 0x%x is not x86-64" % machine)
        if subsystem != 2:
            problems.append("subsystem %s is not the Windows GUI" % subsystem)
        if symbols or any(s.startswith((".debug", "/")) for s in sections):
            problems.append("not stripped: %d symbols, sections %s" % (symbols, sections))
        path = os.path.join(self.work, "Quorbel.exe")
        with open(path, "wb") as f:
            f.write(self.zip_exe)
        system32 = os.path.join(self.win.drive, "windows", "system32")
        present = {n.lower() for n in os.listdir(system32)}
        dlls = imports(path)
        if not dlls:
            problems.append("objdump finds no imports")
        for dll in dlls:
            # API sets are names the system's loader maps onto its own DLLs: no files.
            api_set = dll.lower().startswith(("api-ms-win-", "ext-ms-win-"))
            if NOT_SYSTEM.match(dll) or not (api_set or dll.lower() in present):
                problems.append("imports %s, which is no system DLL" % dll)
        print("  imports: %s" % ", ".join(dlls))
        if problems:
            raise CaseFailure("; ".join(problems))

    def exe_resources(self):
        if self.zip_exe is None:
            raise CaseFailure("not run: no Quorbel.exe from the zip")
        data = self.zip_exe
        problems = []
        with open(os.path.join(ROOT, "app", "Quorbel.manifest"), "rb") as f:
            if manifest(data) != f.read():
                problems.append("the manifest is not app/Quorbel.manifest")
        # The program draws at the system's scale through Qt's own DPI handling, which a
        # declaration in the manifest would override.
        for word in ("dpiAware", "supportedOS"):
            if word.lower() in manifest(data).decode(errors="replace").lower():
                problems.append("the program's manifest declares %s" % word)
        found = version_record(data)
        want = ("1.0.0.0", "1.0.0.0", {"FileVersion": "1.0.0.0", "ProductVersion": "1.0.0.0"},
                [(0x409, 1252)])
        if found != want:
            problems.append("version record %s, not %s" % (found, want))
        problems += icon_problems(data, "Quorbel.exe")
        try:
            session.pe_icon_group(data, "MAINICON")
        except (KeyError, ValueError, struct.error):
            problems.append("no icon group MAINICON")
        if problems:
            raise CaseFailure("; ".join(problems))

    def installer_resources(self):
        data = self.read(SETUP)
        problems = []
        text = manifest(data).decode("utf-8", errors="replace")
        if not re.search(r'<requestedExecutionLevel\s+level="asInvoker"', text):
            problems.append("the installer's manifest asks for more than asInvoker")
        # Sharp at 125-200 % scaling, and no compatibility mode on Windows 10 and 11.
        if not re.search(r"<dpiAware[^>]*>\s*true\s*</dpiAware>", text):
            problems.append("the installer's manifest does not declare it DPI-aware")
        if WINDOWS_10_GUID not in text.lower():
            problems.append("the installer's manifest does not name Windows 10 as supported")
        file_version, product_version, strings, translations = version_record(data)
        for k in sorted(set(strings) | set(INSTALLER_STRINGS)):
            if strings.get(k) != INSTALLER_STRINGS.get(k):
                problems.append("the installer's %s is %r, not %r" %
                                (k, strings.get(k), INSTALLER_STRINGS.get(k)))
        if (file_version, product_version) != (INSTALLER_VERSION, INSTALLER_VERSION):
            problems.append("the installer's version is %s, %s" % (file_version, product_version))
        if translations != INSTALLER_TRANSLATIONS:
            problems.append("the installer's version record is in %s, not %s" %
                            (translations, INSTALLER_TRANSLATIONS))
        machine = pe_header(data)[0]
        if machine != 0x8664:
            problems.append("the installer's machine 0x%x is not x86-64" % machine)
        problems += icon_problems(data, "the installer")
        if problems:
            raise CaseFailure("; ".join(problems))

    def winget_manifests(self):
        """The manifests against the schemas of their version, offline, and against the
        installer they describe."""
        problems = []
        manifests = {}
        for name, kind in WINGET_FILES.items():
            with open(self.path(os.path.join("winget", name)), encoding="utf-8") as f:
                manifests[kind] = winget_yaml(f.read())
            problems += ["%s: %s" % (name, p) for p in winget_problems(manifests[kind], kind)]
        # The check itself must see a fault: an installer type winget does not know.
        broken = dict(manifests["installer"], InstallerType="nsis")
        if not winget_problems(broken, "installer"):
            problems.append("the schema check passes an installer of type 'nsis'")
        for kind, m in manifests.items():
            for key, want in (("PackageIdentifier", WINGET_ID), ("PackageVersion", VERSION),
                              ("ManifestType", kind)):
                if m.get(key) != want:
                    problems.append("the %s manifest's %s is %r" % (kind, key, m.get(key)))
        if manifests["version"].get("DefaultLocale") != "de-DE":
            problems.append("the default locale is %r" % manifests["version"].get("DefaultLocale"))
        for kind, locale in (("defaultLocale", "de-DE"), ("locale", "en-US")):
            if manifests[kind].get("PackageLocale") != locale:
                problems.append("the %s manifest is for %r" %
                                (kind, manifests[kind].get("PackageLocale")))
        if manifests["defaultLocale"].get("ShortDescription") == manifests["locale"].get(
                "ShortDescription"):
            problems.append("both locales have the same short description")
        installer = manifests["installer"]
        setups = installer.get("Installers") or [{}]
        for key, want in (("InstallerType", "nullsoft"), ("Scope", "user")):
            if installer.get(key) != want:
                problems.append("%s is %r, not %r" % (key, installer.get(key), want))
        digest = hashlib.sha256(self.read(SETUP)).hexdigest()
        if len(setups) != 1 or setups[0].get("InstallerSha256", "").lower() != digest:
            problems.append("the installers listed are %s; %s has the SHA-256 %s" %
                            (setups, SETUP, digest))
        elif not setups[0].get("InstallerUrl", "").endswith("/" + SETUP):
            problems.append("InstallerUrl %r does not name %s" % (setups[0]["InstallerUrl"], SETUP))
        self.winget_entries = installer.get("AppsAndFeaturesEntries")
        if problems:
            raise CaseFailure("; ".join(problems))

    def signed_downloads(self):
        """The zip's program and the installer, signed with the certificate the build was
        given."""
        with open(os.path.join(self.work, "zip-Quorbel.exe"), "wb") as f:
            f.write(self.zip_exe or b"")
        problems = signature_problems(os.path.join(self.work, "zip-Quorbel.exe"),
                                      "the zip's Quorbel.exe")
        problems += signature_problems(self.path(SETUP), SETUP)
        if problems:
            raise CaseFailure("; ".join(problems))

    def unsigned_downloads(self):
        """Built without a certificate, nothing carries a signature (none of a stale build)."""
        with open(os.path.join(self.work, "zip-Quorbel.exe"), "wb") as f:
            f.write(self.zip_exe or b"")
        files = (("the zip's Quorbel.exe", os.path.join(self.work, "zip-Quorbel.exe")),
                 (SETUP, self.path(SETUP)))
        signed = [n for n, p in files if has_signature(p)]
        if signed:
            raise CaseFailure("signed without a certificate: %s" % ", ".join(signed))

    def signed_installed(self):
        """What the installer put on disk is signed too, the uninstaller above all: it is made
        by the installer, not copied from the build."""
        self.needs_install()
        problems = []
        for n in ("Quorbel.exe", "uninstall.exe"):
            problems += signature_problems(self.win.linux(self.install_dir + "\\" + n),
                                           "the installed " + n)
        if problems:
            raise CaseFailure("; ".join(problems))

    # -- install, use, uninstall ----------------------------------------------------------------

    def install(self):
        self.before = self.win.files()
        local = self.win.folder("LOCALAPPDATA")
        roaming = self.win.folder("APPDATA")
        code, _ = self.win.run(self.path(SETUP), "/S")
        if code != 0:
            raise CaseFailure("the installer ended with %d" % code)
        folder = local + "\\Programs\\Quorbel"
        shortcut = roaming + "\\Microsoft\\Windows\\Start Menu\\Programs\\" + APP + ".lnk"
        expected = {os.path.relpath(self.win.linux(folder + "\\" + n), self.win.drive)
                    for n in INSTALLED}
        expected.add(os.path.relpath(self.win.linux(shortcut), self.win.drive))
        new = self.win.files() - self.before
        # The folders on the way to them are new too, where the prefix had none.
        made = {f for f in new if not os.path.isdir(os.path.join(self.win.drive, f))}
        if made != expected:
            raise CaseFailure("the installer made the files %s; expected %s" %
                              (sorted(made), sorted(expected)))
        self.install_dir = folder
        self.shortcut = shortcut

    def installed_files(self):
        self.needs_install()
        problems = []
        with open(self.win.linux(self.install_dir + "\\Quorbel.exe"), "rb") as f:
            if self.zip_exe is not None and f.read() != self.zip_exe:
                problems.append("the installed Quorbel.exe differs from the zip's")
        with open(self.win.linux(self.install_dir + "\\LICENSE.txt"), "rb") as f:
            with open(os.path.join(ROOT, "LICENSE"), "rb") as g:
                if f.read() != g.read().replace(b"\n", b"\r\n"):
                    problems.append("the installed LICENSE.txt is not LICENSE with CRLF")
        with open(self.win.linux(self.install_dir + "\\uninstall.exe"), "rb") as f:
            problems += icon_problems(f.read(), "uninstall.exe")
        if problems:
            raise CaseFailure("; ".join(problems))

    def shortcut_target(self):
        self.needs_install()
        with open(self.win.linux(self.shortcut), "rb") as f:
            target = lnk_target(f.read())
        want = self.install_dir + "\\Quorbel.exe"
        if target.lower() != want.lower():
            raise CaseFailure("the shortcut points at %r, not %r" % (target, want))

    def uninstall_entry(self):
        self.needs_install()
        values = self.win.registry(UNINSTALL_KEY)
        if values is None:
            raise CaseFailure("no key %s" % UNINSTALL_KEY)
        exe = self.install_dir + "\\Quorbel.exe"
        uninstaller = '"%s\\uninstall.exe"' % self.install_dir
        want = {
            "DisplayName": ("REG_SZ", APP),
            "DisplayVersion": ("REG_SZ", VERSION),
            "Publisher": ("REG_SZ", PUBLISHER),
            "DisplayIcon": ("REG_SZ", exe + ",0"),
            "InstallLocation": ("REG_SZ", self.install_dir),
            "UninstallString": ("REG_SZ", uninstaller),
            "QuietUninstallString": ("REG_SZ", uninstaller + " /S"),
        }
        problems = ["%s is %s, not %s" % (k, values.get(k), v)
                    for k, v in want.items() if values.get(k) != v]
        # What winget matches the installed copy by must be what the installer wrote.
        if self.winget_entries is None:
            problems.append("no AppsAndFeaturesEntries from the winget manifest to compare")
        else:
            written = {k: values.get(k, (None, None))[1]
                       for k in ("DisplayName", "Publisher", "DisplayVersion")}
            written["ProductCode"] = UNINSTALL_KEY.rsplit("\\", 1)[1]
            if self.winget_entries != [written]:
                problems.append("the winget manifest's AppsAndFeaturesEntries are %s; the "
                                "installer wrote %s" % (self.winget_entries, [written]))
        kind, size = values.get("EstimatedSize", (None, None))
        # In KiB: what the program and its licence take, give or take the rounding.
        installed = sum(os.path.getsize(self.win.linux(self.install_dir + "\\" + n))
                        for n in ("Quorbel.exe", "LICENSE.txt"))
        if kind != "REG_DWORD" or abs(int(size, 16) - installed / 1024) > 2:
            problems.append("EstimatedSize is %s %s, not about %d KiB" %
                            (kind, size, installed // 1024))
        if problems:
            raise CaseFailure("; ".join(problems))

    def installed_starts(self):
        self.needs_install()
        self.starts(self.install_dir + "\\Quorbel.exe", "installed")

    def while_running(self):
        """Neither the installer nor the uninstaller can replace or delete a running program:
        then they must say so by their exit code and change nothing, so that the entry in the
        "Apps" list still leads to a complete uninstall later."""
        self.needs_install()
        exe = self.install_dir + "\\Quorbel.exe"
        p = session.WineProgram(self.x, exe, self.win.linux(self.install_dir))
        self.program = p
        try:
            session.shows_window(p)
            problems = []
            code, _ = self.win.run(self.path(SETUP), "/S")
            if code != 2:
                problems.append("the installer ended with %d, not 2" % code)
            # _?= runs it in place and to its end, instead of from a copy in %TEMP%.
            code, _ = self.win.run(self.install_dir + "\\uninstall.exe", "/S",
                                   "_?=" + self.install_dir)
            if code != 2:
                problems.append("the uninstaller ended with %d, not 2" % code)
            problems += ["%s is gone" % n for n in INSTALLED
                         if not os.path.exists(self.win.linux(self.install_dir + "\\" + n))]
            if not os.path.exists(self.win.linux(self.shortcut)):
                problems.append("the shortcut is gone")
            if self.win.registry(UNINSTALL_KEY) is None:
                problems.append("the uninstall key is gone")
            session.closes_with_0(p)
        finally:
            x11.stop_process(p.proc)
        if problems:
            raise CaseFailure("with the program running: " + "; ".join(problems))

    def starts(self, exe, name):
        folder = self.win.linux(exe.rsplit("\\", 1)[0])
        for attempt in (1, 2):
            p = session.WineProgram(self.x, exe, folder)
            self.program = p
            try:
                self.keep(session.shows_window(p), name)
                session.closes_with_0(p)
                return
            except CaseFailure as e:
                # Once in a few runs the first start right after the silent install ends at
                # once with exit 1, before any window (wine settling the fresh prefix; not
                # understood yet). A second start must then succeed, and the line says so.
                if attempt == 2 or not str(e).startswith("the program ended at its start"):
                    raise
                print("  %s; starting it once more" % e, flush=True)
                time.sleep(2)
            finally:
                x11.stop_process(p.proc)

    def uninstall(self):
        self.needs_install()
        # As the "Apps" list starts it: by its Windows path, which sets the folder it removes.
        code, _ = self.win.run(self.install_dir + "\\uninstall.exe", "/S")
        if code != 0:
            raise CaseFailure("the uninstaller ended with %d" % code)
        folder = self.win.linux(self.install_dir)
        shortcut = self.win.linux(self.shortcut)

        # The uninstaller runs on from a copy of itself in the temporary folder, so that it can
        # delete its own file: wait for what it removes.
        def left():
            found = [p for p in (folder, shortcut) if os.path.exists(p)]
            if self.win.registry(UNINSTALL_KEY) is not None:
                found.append(UNINSTALL_KEY)
            return found

        wait_for(lambda: not left(), INSTALL_WAIT, interval=1.0)
        problems = ["%s is still there" % p for p in left()]
        # Nothing else either, but for the folders a fresh profile makes once used (the
        # program folder's parent, Windows' own) and the temporary folder.
        temp = os.path.relpath(self.win.linux(self.win.folder("TEMP")), self.win.drive)
        extra = sorted(f for f in self.win.files() - self.before
                       if not (os.path.isdir(os.path.join(self.win.drive, f)) or
                               f.startswith(temp + os.sep)))
        if extra:
            problems.append("left behind: %s" % extra)
        if problems:
            raise CaseFailure("; ".join(problems))

    def zip_starts(self):
        if self.zip_exe is None:
            raise CaseFailure("not run: no Quorbel.exe from the zip")
        target = self.win.linux(UNPACK)
        os.makedirs(target)
        with zipfile.ZipFile(self.path(ZIP)) as archive:
            archive.extractall(target)
        self.starts(UNPACK + "\\Quorbel.exe", "unpacked")


CHECKS = [
    ("sums-match-the-files", "sums"),
    ("zip-holds-exe-and-crlf-texts", "zip_contents"),
    ("exe-stripped-gui-imports-system-dlls", "exe_file"),
    ("exe-manifest-version-icon", "exe_resources"),
    ("installer-asInvoker-version-icon", "installer_resources"),
    ("winget-manifests-valid-and-name-the-installer", "winget_manifests"),
    ("installer-silent-writes-its-files", "install"),
    ("installed-files-as-shipped", "installed_files"),
    ("shortcut-targets-installed-exe", "shortcut_target"),
    ("uninstall-entry-in-HKCU-as-winget-expects", "uninstall_entry"),
    ("installed-exe-shows-window-exits-0", "installed_starts"),
    ("installers-change-nothing-while-program-runs", "while_running"),
    ("uninstaller-silent-leaves-nothing", "uninstall"),
    ("zip-in-umlaut-folder-shows-window-exits-0", "zip_starts"),
]


def checks():
    """The checks in order; the signatures' where the release was signed."""
    found = list(CHECKS)
    at = [n for n, _ in found].index("installer-silent-writes-its-files")
    if signing_certificate():
        found.insert(at, ("zip-exe-and-installer-signed", "signed_downloads"))
        found.insert(at + 2, ("installed-exe-and-uninstaller-signed", "signed_installed"))
    else:
        found.insert(at, ("zip-exe-and-installer-unsigned", "unsigned_downloads"))
    return found


def main(argv):
    release = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(ROOT, "build-win-release"))
    shots_dir = os.path.abspath(argv[2]) if len(argv) > 2 else None
    runner = x11.Runner("windows-release-test")
    loader, server = session.wine_tools()
    if not loader or not server:
        runner.say("no wine64 (scripts/setup installs it)")
        return 2
    tools = ["Xvfb", "openbox", "xdotool", "import", "x86_64-w64-mingw32-objdump"]
    if signing_certificate():
        tools.append("osslsigncode")
    if runner.missing(tools):
        return 2
    prefix = os.path.join(release, "test-prefix")
    shutil.rmtree(prefix, ignore_errors=True)
    work = tempfile.mkdtemp(prefix="quorbel-release-")
    if shots_dir is None:
        shots_dir = os.path.join(work, "shots")
    x = session.WineSession(work, prefix, loader, server)
    run = None

    def begin():
        nonlocal run
        # One server for every wine start of the run, where wineboot's has gone already
        # (the session stops it at the end either way).
        subprocess.run([server, "-p"], env=x.env, stderr=subprocess.DEVNULL)
        run = Run(x, release, shots_dir, work)

    def attempt(check):
        try:
            getattr(run, check[1])()
        except CaseFailure as e:
            return str(e)
        except Exception as e:  # a fault of the test itself fails this check only
            return "error while checking: %r" % e
        return None

    try:
        runner.run(x, checks(), attempt, begin=begin,
                   begun=lambda: print("prefix made in %.0fs" % runner.elapsed(), flush=True),
                   failed=lambda name: x11.save_failure(x, run.program, shots_dir,
                                                        "failed-" + name),
                   unstarted="the session did not start")
    finally:
        shots_dir = x11.move_out_of(work, shots_dir, "-shots") or shots_dir
        print("%.0fs in all; screenshots in %s" % (runner.elapsed(), shots_dir))
        runner.clean_up(work, prefix)
        code = runner.summary()
    return code


if __name__ == "__main__":
    sys.exit(main(sys.argv))
