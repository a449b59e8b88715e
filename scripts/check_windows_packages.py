#!/usr/bin/env python3
"""Checks what Windows and IT tools read from Brivalo's programs and packages (scripts/windows).

    check_windows_packages.py --version V --publisher P --upgrade-code GUID --icon ICO
                              [--portable DIR] FILE...

An .exe must carry version information whose file and product versions are V, with the
product name Brivalo, the company P and a description, every image of the icon ICO, and an
application manifest that runs it asInvoker on Windows 10 and later. Brivalo's own programs
(brivalo*.exe) are also long-path aware and name themselves as their original file name; the
setup program and its uninstaller (*-setup.exe, Uninstall.exe) are built by NSIS.

An .msi must be a per-user package (no elevation, no ALLUSERS) whose ProductVersion is V, whose
manufacturer is P, whose upgrade code is GUID, which replaces earlier versions of that code and
refuses to replace later ones, shows ICO in Installed apps, has a Start-menu entry for
brivalo.exe, puts its folder on the user's PATH and takes it off again, and, with --portable,
holds exactly DIR's files (read back with msiextract).

Prints one line per file; exits 1 when one falls short.
"""
import argparse
import filecmp
import os
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

RT_ICON, RT_VERSION, RT_MANIFEST = 3, 16, 24
WINDOWS_10 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"


def resources(data):
    """{(type, id): bytes} of a PE32+ image, first language of each."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    rva, _ = struct.unpack_from("<II", data, optional + 112 + 2 * 8)  # PE32+, entry 2
    table = optional + optional_size
    spans = [struct.unpack_from("<8xIIII", data, table + 40 * i) for i in range(sections)]
    if rva == 0:
        return {}  # no resources at all

    def offset(address):
        for vsize, vaddr, rawsize, rawptr in spans:
            if vaddr <= address < vaddr + max(vsize, rawsize):
                return rawptr + address - vaddr
        raise ValueError("address 0x%x in no section" % address)

    base = offset(rva)

    def entries(at):
        named, ids = struct.unpack_from("<12xHH", data, base + at)
        for i in range(named + ids):
            yield struct.unpack_from("<II", data, base + at + 16 + 8 * i)

    found = {}
    for kind, types in entries(0):
        for name, names in entries(types & 0x7FFFFFFF):
            for _, leaf in entries(names & 0x7FFFFFFF):
                address, size = struct.unpack_from("<II", data, base + leaf)
                found.setdefault((kind, name), data[offset(address):offset(address) + size])
    return found


def version_strings(block):
    """StringFileInfo values and the fixed file version of a VS_VERSIONINFO block."""
    strings, fixed = {}, None

    def walk(at, end, depth):
        nonlocal fixed
        while at + 6 <= end:
            length, value_length, kind = struct.unpack_from("<HHH", block, at)
            if length == 0:
                return
            key_end = block.index(b"\0\0", at + 6)
            while (key_end - at - 6) % 2:
                key_end = block.index(b"\0\0", key_end + 1)
            key = block[at + 6:key_end].decode("utf-16-le")
            value = (key_end + 2 + 3) & ~3
            if depth == 0 and value_length:
                ms, ls = struct.unpack_from("<8xII", block, value)
                fixed = "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
            if depth == 3:
                text = block[value:value + 2 * value_length].decode("utf-16-le")
                strings[key] = text.rstrip("\0")
            children = value + (value_length * (2 if kind == 1 else 1))
            walk((children + 3) & ~3, at + length, depth + 1)
            at = (at + length + 3) & ~3

    walk(0, len(block), 0)
    return strings, fixed


def icon_images(path):
    """The images of an .ico file, as the bytes an executable's RT_ICON resources hold."""
    ico = open(path, "rb").read()
    count = struct.unpack_from("<HHH", ico)[2]
    spans = [struct.unpack_from("<8xII", ico, 6 + 16 * i) for i in range(count)]
    return [ico[offset:offset + size] for size, offset in spans]


def check_exe(path, args):
    problems = []
    name = os.path.basename(path)
    own = name.lower().startswith("brivalo") and not name.lower().endswith("-setup.exe")
    found = resources(open(path, "rb").read())
    manifest = found.get((RT_MANIFEST, 1))
    if manifest is None:
        problems.append("no manifest")
    else:
        root = ET.fromstring(manifest)
        level = [e.get("level") for e in root.iter() if e.tag.endswith("}requestedExecutionLevel")]
        if level != ["asInvoker"]:
            problems.append("execution level %s" % level)
        if WINDOWS_10 not in [e.get("Id") for e in root.iter() if e.tag.endswith("}supportedOS")]:
            problems.append("Windows 10 not among the supported systems")
        long_paths = [e.text for e in root.iter() if e.tag.endswith("}longPathAware")]
        if own and long_paths != ["true"]:
            problems.append("not long-path aware")
    block = found.get((RT_VERSION, 1))
    strings, fixed = version_strings(block) if block else ({}, None)
    if block is None:
        problems.append("no version information")
    else:
        want = {"ProductName": "Brivalo", "CompanyName": args.publisher,
                "ProductVersion": args.version, "FileVersion": args.version}
        if own:
            want["OriginalFilename"] = name
        for key, value in want.items():
            if strings.get(key) != value:
                problems.append("%s %r, want %r" % (key, strings.get(key), value))
        if not strings.get("FileDescription"):
            problems.append("no FileDescription")
        if fixed != ".".join((args.version.split(".") + ["0"] * 4)[:4]):
            problems.append("fixed file version %s" % fixed)
    icons = {data for (kind, _), data in found.items() if kind == RT_ICON}
    images = icon_images(args.icon)
    missing = [image for image in images if image not in icons]
    if missing:
        problems.append("%d of %d images of %s missing"
                        % (len(missing), len(images), os.path.basename(args.icon)))
    summary = "version %s, %s, %r, %d icon images" % (
        strings.get("FileVersion"), strings.get("CompanyName"), strings.get("FileDescription"),
        len(images))
    return summary, problems


def msi_table(path, table):
    """The rows of one table of an MSI package, as msiinfo exports them."""
    out = subprocess.run(["msiinfo", "export", path, table], capture_output=True, text=True,
                         check=True).stdout
    return [line.rstrip("\r").split("\t") for line in out.splitlines()[3:]]


def check_msi(path, args):
    problems = []
    properties = {row[0]: row[1] for row in msi_table(path, "Property") if len(row) > 1}
    want = {"ProductVersion": args.version, "Manufacturer": args.publisher,
            "ProductName": "Brivalo", "UpgradeCode": "{%s}" % args.upgrade_code.upper()}
    for key, value in want.items():
        if properties.get(key, "").upper() != value.upper():
            problems.append("%s %r, want %r" % (key, properties.get(key), value))
    if "ALLUSERS" in properties:
        problems.append("ALLUSERS is %r: a per-machine install" % properties["ALLUSERS"])
    info = subprocess.run(["msiinfo", "suminfo", path], capture_output=True, text=True,
                          check=True).stdout
    words = [line.split(":", 1)[1].split()[0] for line in info.splitlines()
             if line.startswith("Source:")]
    if not words or not int(words[0]) & 8:
        problems.append("the package asks for elevation (word count %s)" % words)
    upgrades = msi_table(path, "Upgrade")
    # UpgradeCode, VersionMin, VersionMax, Language, Attributes, Remove, ActionProperty
    codes = {row[0].upper() for row in upgrades}
    if codes != {want["UpgradeCode"].upper()}:
        problems.append("upgrade rows for %s" % sorted(codes))
    # Attributes: 2 only detects, 512 includes the maximum (a rebuild of this version).
    if not any(row[2] == args.version and int(row[4]) & 514 == 512 for row in upgrades):
        problems.append("replaces no earlier version or rebuild of this one")
    if not any(row[1] == args.version and int(row[4]) & 2 for row in upgrades):
        problems.append("does not notice a later version")
    icon = properties.get("ARPPRODUCTICON")
    with tempfile.TemporaryDirectory() as tmp:
        stream = os.path.join(tmp, "icon")
        if not icon or subprocess.run(["msiinfo", "extract", path, "Icon.%s" % icon],
                                      stdout=open(stream, "wb")).returncode != 0 \
                or open(stream, "rb").read() != open(args.icon, "rb").read():
            problems.append("Installed apps shows no %s" % os.path.basename(args.icon))
        if args.portable:
            subprocess.run(["msiextract", "-C", tmp, path], check=True, capture_output=True)
            problems += differences(args.portable, find_install_dir(tmp))
    if not any(row[1] == "ProgramMenuFolder" and row[4] == "[INSTALLDIR]brivalo.exe"
               for row in msi_table(path, "Shortcut")):
        problems.append("no Start-menu entry for brivalo.exe")
    environment = [row[1:3] for row in msi_table(path, "Environment")]
    if environment != [["=-Path", "[~];[INSTALLDIR]"]]:
        problems.append("PATH entries %s" % environment)
    actions = {row[0] for row in msi_table(path, "InstallExecuteSequence")}
    for action in ("WriteEnvironmentStrings", "RemoveEnvironmentStrings",
                   "RemoveExistingProducts"):
        if action not in actions:
            problems.append("no %s" % action)
    summary = "version %s, %s, upgrade code %s, per user" % (
        properties.get("ProductVersion"), properties.get("Manufacturer"),
        properties.get("UpgradeCode"))
    return summary, problems


def find_install_dir(root):
    """The folder msiextract made for INSTALLDIR: the one that holds brivalo.exe."""
    for folder, _, files in os.walk(root):
        if "brivalo.exe" in files:
            return folder
    return root


def differences(want, got):
    """How the folder got differs from the folder want, file by file, bytes included."""
    def listing(top):
        return sorted(os.path.relpath(os.path.join(folder, name), top)
                      for folder, _, files in os.walk(top) for name in files)
    problems = []
    wanted, held = listing(want), listing(got)
    if wanted != held:
        problems.append("files %s missing, %s extra" % (sorted(set(wanted) - set(held)),
                                                        sorted(set(held) - set(wanted))))
    changed = [name for name in set(wanted) & set(held)
               if not filecmp.cmp(os.path.join(want, name), os.path.join(got, name),
                                  shallow=False)]
    if changed:
        problems.append("files %s differ from the portable folder" % sorted(changed))
    return problems


def main():
    parser = argparse.ArgumentParser()
    for option in ("--version", "--publisher", "--upgrade-code", "--icon"):
        parser.add_argument(option, required=True)
    parser.add_argument("--portable")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    ok = True
    for path in args.files:
        check = check_msi if path.lower().endswith(".msi") else check_exe
        try:
            summary, problems = check(path, args)
        except (OSError, ValueError, struct.error, subprocess.CalledProcessError) as error:
            summary, problems = "", ["unreadable: %s" % error]
        print("  %-18s %s" % (os.path.basename(path), "; ".join(problems) or summary))
        ok = ok and not problems
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
