#!/usr/bin/env python3
"""Checks the Windows resources of Brivalo's executables (scripts/windows).

    check_pe_resources.py VERSION EXE...

Each EXE must carry an application manifest that runs it asInvoker, declares Windows 10 and
later and long-path awareness, and version information whose file and product versions are
VERSION, with the product name Brivalo and a description. Prints one line per executable;
exits 1 when one falls short.
"""
import os
import struct
import sys
import xml.etree.ElementTree as ET

RT_VERSION, RT_MANIFEST = 16, 24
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


def check(path, version):
    problems = []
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
        if [e.text for e in root.iter() if e.tag.endswith("}longPathAware")] != ["true"]:
            problems.append("not long-path aware")
    block = found.get((RT_VERSION, 1))
    strings, fixed = version_strings(block) if block else ({}, None)
    if block is None:
        problems.append("no version information")
    else:
        want = {"ProductName": "Brivalo", "ProductVersion": version, "FileVersion": version,
                "OriginalFilename": os.path.basename(path)}
        for key, value in want.items():
            if strings.get(key) != value:
                problems.append("%s %r, want %r" % (key, strings.get(key), value))
        if not strings.get("FileDescription"):
            problems.append("no FileDescription")
        if fixed != ".".join((version.split(".") + ["0"] * 4)[:4]):
            problems.append("fixed file version %s" % fixed)
    print("  %-18s manifest asInvoker, Windows 10+, longPathAware; version %s, %r"
          % (os.path.basename(path), strings.get("FileVersion"), strings.get("FileDescription"))
          if not problems else "  %-18s %s" % (os.path.basename(path), "; ".join(problems)))
    return not problems


if __name__ == "__main__":
    results = [check(exe, sys.argv[1]) for exe in sys.argv[2:]]
    sys.exit(0 if results and all(results) else 1)
