#!/usr/bin/env python3
"""The three Windows libraries' export tables and version resources, read
from the built files and compared with what the engine and operators expect.

check_libraries.py BUILD_DIR SOURCE_DIR
"""
import re
import sys
import unittest

import pefile

BUILD, SOURCE = sys.argv[1], sys.argv[2]

# What a library may import: the system's own DLLs, never a runtime of the
# compiler's (those are linked in).
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "user32.dll", "advapi32.dll"}


def entity_names():
    with open(SOURCE + "/korvane/entity_exports.def") as f:
        return re.findall(r"^KV_(?:GAME_ENTITY|PLUGIN_ENTITY|GAME_FACTORY)\((\w+)\)", f.read(), re.M)


def fixed_version(major, minor):
    return (major << 16 | minor, 0)


LIBRARIES = {
    "korvane": {
        "path": "korvane/korvane.dll",
        "exports": entity_names() + ["GiveFnptrsToDll", "GiveFnptrsToDll@8", "GetEntityAPI",
                                     "GetEntityAPI2", "GetNewDLLFunctions"],
        "count": 384,
        "version": fixed_version(0, 99),
        "strings": {
            "FileVersion": "0.99.0", "ProductVersion": "0.99.0", "InternalName": "KORVANE",
            "OriginalFilename": "KORVANE.DLL", "ProductName": "Korvane",
            "FileDescription": "Korvane Half-Life MOD DLL",
            "LegalTrademarks": "", "PrivateBuild": "", "SpecialBuild": "",
        },
    },
    "kv_trace": {
        "path": "trace_plugin/kv_trace.dll",
        "exports": ["GiveFnptrsToDll", "GiveFnptrsToDll@8", "Korv_Query", "Korv_Attach", "Korv_Detach",
                    "GetEntityAPI", "GetEntityAPI_Post", "GetEntityAPI2", "GetEntityAPI2_Post",
                    "GetNewDLLFunctions", "GetNewDLLFunctions_Post", "GetEngineFunctions",
                    "GetEngineFunctions_Post"],
        "count": 13,
        "version": fixed_version(0, 90),
        "strings": {
            "FileVersion": "0.90", "ProductVersion": "0.90", "InternalName": "KV_TRACE",
            "OriginalFilename": "KV_TRACE.DLL", "ProductName": "Quarvel",
            "LegalTrademarks": "", "PrivateBuild": "", "SpecialBuild": "",
        },
    },
    "kv_stub": {
        "path": "stub_plugin/kv_stub.dll",
        "exports": ["GiveFnptrsToDll", "GiveFnptrsToDll@8", "Korv_Query", "Korv_Attach", "Korv_Detach",
                    "GetEntityAPI2"],
        "count": 6,
        "version": fixed_version(0, 90),
        "strings": {
            "FileVersion": "0.90", "ProductVersion": "0.90", "InternalName": "KV_STUB",
            "OriginalFilename": "KV_STUB.DLL",
            "LegalTrademarks": "", "PrivateBuild": "", "SpecialBuild": "",
        },
    },
}


def load(name):
    return pefile.PE(BUILD + "/" + LIBRARIES[name]["path"])


def exports(pe):
    return {s.name.decode(): s.address for s in pe.DIRECTORY_ENTRY_EXPORT.symbols}


def version_strings(pe):
    tables = [st for fi in pe.FileInfo[0] if hasattr(fi, "StringTable") for st in fi.StringTable]
    return {t.LangID.decode(): {k.decode(): v.decode() for k, v in t.entries.items()} for t in tables}


def translations(pe):
    return [v.entry for fi in pe.FileInfo[0] if hasattr(fi, "Var") for v in fi.Var]


class Libraries(unittest.TestCase):
    def test_entity_list_has_379_names(self):
        names = entity_names()
        self.assertEqual(len(names), 379)
        self.assertEqual(len(set(names)), 379)
        self.assertEqual(names[0], "adminmod_timer")

    def test_exports_are_exactly_the_expected_names(self):
        for name, lib in LIBRARIES.items():
            with self.subTest(library=name):
                pe = load(name)
                got = exports(pe)
                self.assertEqual(len(pe.DIRECTORY_ENTRY_EXPORT.symbols), lib["count"])
                self.assertEqual(sorted(got), sorted(lib["exports"]))
                self.assertEqual(pe.DIRECTORY_ENTRY_EXPORT.name.decode(), name + ".dll")

    def test_both_names_of_the_engine_entry_are_one_function(self):
        for name in LIBRARIES:
            with self.subTest(library=name):
                got = exports(load(name))
                self.assertEqual(got["GiveFnptrsToDll"], got["GiveFnptrsToDll@8"])

    def test_version_resources(self):
        for name, lib in LIBRARIES.items():
            with self.subTest(library=name):
                pe = load(name)
                fixed = pe.VS_FIXEDFILEINFO[0]
                self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), lib["version"])
                self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS), lib["version"])
                tables = version_strings(pe)
                self.assertEqual(list(tables), ["040904b0"])
                for key, value in lib["strings"].items():
                    self.assertEqual(tables["040904b0"].get(key), value, key)
                self.assertEqual(translations(pe), [{b"Translation": "0x0409 0x04b0"}])

    def test_only_system_libraries_are_imported(self):
        for name in LIBRARIES:
            with self.subTest(library=name):
                pe = load(name)
                imported = {i.dll.decode().lower() for i in pe.DIRECTORY_ENTRY_IMPORT}
                self.assertLessEqual(imported, SYSTEM_DLLS)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
