#!/usr/bin/python3
"""Checks the Windows executable as a file: a PE32+ x86-64 console program
that needs no DLL beside it, hardened (ASLR with high entropy, DEP, no
section both writable and executable), whose resources hold the payloads
(type "TXT", language 2052), the icon group 120 with one 256x256 PNG image,
the manifest asking for asInvoker and declaring long-path awareness, and
the version block. The payloads that are Windows programs themselves (the
archiver's files) must be hardened alike.

usage: checkexe.py EXE PAYLOAD_ID=FILE...
"""
import struct
import sys

import pefile

SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "shell32.dll", "user32.dll", "winmm.dll"}
DLL_CHARACTERISTICS = {
    "HIGH_ENTROPY_VA": pefile.DLL_CHARACTERISTICS["IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA"],
    "DYNAMIC_BASE": pefile.DLL_CHARACTERISTICS["IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE"],
    "NX_COMPAT": pefile.DLL_CHARACTERISTICS["IMAGE_DLLCHARACTERISTICS_NX_COMPAT"],
}
WRITABLE = pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_MEM_WRITE"]
EXECUTABLE = pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_MEM_EXECUTE"]
RELOCATIONS_STRIPPED = pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_RELOCS_STRIPPED"]


def check(condition, message):
    if not condition:
        raise SystemExit("FAILED: " + message)


def check_hardening(pe, name):
    """ASLR (with a relocation table to move by) at high entropy, DEP, and
    no section that can be both written and run."""
    flags = pe.OPTIONAL_HEADER.DllCharacteristics
    missing = [flag for flag, bit in DLL_CHARACTERISTICS.items() if not flags & bit]
    check(not missing, f"{name} lacks {', '.join(missing)}")
    check(not pe.FILE_HEADER.Characteristics & RELOCATIONS_STRIPPED,
          f"{name} has no relocations, so it cannot be moved")
    both = [s.Name.rstrip(b"\0").decode("ascii", "replace") for s in pe.sections
            if s.Characteristics & WRITABLE and s.Characteristics & EXECUTABLE]
    check(not both, f"{name} has writable and executable sections: {both}")


def resources(pe):
    """{(type, id, language): bytes}; string names come back as str."""
    found = {}
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return found
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        kind_key = str(kind.name) if kind.name is not None else kind.id
        for entry in kind.directory.entries:
            entry_key = str(entry.name) if entry.name is not None else entry.id
            for language in entry.directory.entries:
                data = language.data.struct
                found[(kind_key, entry_key, language.id)] = pe.get_data(data.OffsetToData, data.Size)
    return found


def main():
    exe = sys.argv[1]
    payloads = dict(arg.split("=", 1) for arg in sys.argv[2:])
    pe = pefile.PE(exe)
    check(pe.FILE_HEADER.Machine == pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"]
          and pe.OPTIONAL_HEADER.Magic == pefile.OPTIONAL_HEADER_MAGIC_PE_PLUS, "not a PE32+ x86-64 file")
    check(pe.OPTIONAL_HEADER.Subsystem == pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_CUI"],
          "not a console program")
    imports = {entry.dll.decode("ascii").lower() for entry in pe.DIRECTORY_ENTRY_IMPORT}
    extra = imports - SYSTEM_DLLS
    check(not extra, f"needs DLLs beside it: {sorted(extra)}")
    check_hardening(pe, exe)

    res = resources(pe)
    programs = 0
    for id_text, path in payloads.items():
        data = res.get(("TXT", int(id_text), 2052))
        check(data is not None, f"payload {id_text} is not a TXT resource of language 2052")
        check(data == open(path, "rb").read(), f"payload {id_text} differs from {path}")
        if data[:2] == b"MZ":
            check_hardening(pefile.PE(data=data), f"payload {id_text} ({path})")
            programs += 1

    rt_icon, rt_group_icon = pefile.RESOURCE_TYPE["RT_ICON"], pefile.RESOURCE_TYPE["RT_GROUP_ICON"]
    groups = [data for (kind, rid, _), data in res.items() if kind == rt_group_icon and rid == 120]
    check(len(groups) == 1, "no icon group 120")
    _, kind, count = struct.unpack_from("<HHH", groups[0], 0)
    check(kind == 1 and count == 1, "icon group 120 must hold exactly one image")
    width, height, _, _, planes, bits, size, icon_id = struct.unpack_from("<BBBBHHIH", groups[0], 6)
    check((width, height, bits) == (0, 0, 32), "the icon image is not 256x256 with 32 bits")
    image = next(data for (kind, rid, _), data in res.items() if kind == rt_icon and rid == icon_id)
    check(image[:8] == b"\x89PNG\r\n\x1a\n", "the icon image is not a PNG")
    check(struct.unpack(">II", image[16:24]) == (256, 256) and image[25] == 6,
          "the PNG is not 256x256 RGBA")

    rt_manifest, rt_version = pefile.RESOURCE_TYPE["RT_MANIFEST"], pefile.RESOURCE_TYPE["RT_VERSION"]
    manifest = next((data for (kind, rid, _), data in res.items() if kind == rt_manifest and rid == 1), b"")
    check(b'level="asInvoker"' in manifest and b'uiAccess="false"' in manifest,
          "manifest 1 does not ask for asInvoker without uiAccess")
    # A game folder deeper than MAX_PATH can be the current folder where the
    # system allows long paths.
    check(b"<longPathAware" in manifest and b">true</longPathAware>" in manifest,
          "manifest 1 does not declare long-path awareness")

    version = next((data for (kind, _, _), data in res.items() if kind == rt_version), b"")
    text = version.decode("utf-16-le", errors="ignore")
    for needed in ("ProductName", "V1.2.1Beta3", "FileDescription", "汉化包"):
        check(needed in text, f"the version block lacks {needed!r}")
    print(f"{exe}: PE32+ x86-64 console, imports {sorted(imports)}, hardened (high-entropy ASLR, DEP, no W+X), "
          f"{len(payloads)} payloads ({programs} hardened programs), icon 120, manifest, version block")


if __name__ == "__main__":
    main()
