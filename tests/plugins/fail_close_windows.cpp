// Failing the host's next library close on Windows. The host's objects are
// linked into the test program, so their FreeLibrary goes through the
// program's import table; its entry is pointed here before any test runs.
#include <windows.h>

#include <cstring>

#include "host_harness.h"

namespace {

using FreeLibraryFn = BOOL(WINAPI *)(HMODULE);
FreeLibraryFn real_free_library = nullptr;

BOOL WINAPI failing_free_library(HMODULE module) {
    if (kvtest::fail_next_dlclose) {
        kvtest::fail_next_dlclose = false;
        SetLastError(0x20000001);  // a code without a system text: the host reports "unknown error"
        return FALSE;
    }
    return real_free_library(module);
}

bool patch_import_table() {
    auto base = reinterpret_cast<BYTE *>(GetModuleHandleA(nullptr));
    auto dos = reinterpret_cast<IMAGE_DOS_HEADER *>(base);
    auto nt = reinterpret_cast<IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    void *target = reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "FreeLibrary"));
    for (auto imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + dir.VirtualAddress); imp->Name; ++imp) {
        for (auto slot = reinterpret_cast<IMAGE_THUNK_DATA *>(base + imp->FirstThunk); slot->u1.Function; ++slot) {
            if (reinterpret_cast<void *>(slot->u1.Function) != target)
                continue;
            DWORD old = 0;
            VirtualProtect(&slot->u1.Function, sizeof(slot->u1.Function), PAGE_READWRITE, &old);
            real_free_library = reinterpret_cast<FreeLibraryFn>(slot->u1.Function);
            slot->u1.Function = reinterpret_cast<decltype(slot->u1.Function)>(&failing_free_library);
            VirtualProtect(&slot->u1.Function, sizeof(slot->u1.Function), old, &old);
            return true;
        }
    }
    return false;
}

const bool patched = patch_import_table();

}  // namespace
