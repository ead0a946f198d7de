// The Windows build through RtlGetVersion (GetVersionEx reports what the manifest allows, not the
// truth) and the total memory through GlobalMemoryStatusEx.
#include "plataforma/sistema.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace plataforma {

std::optional<std::uint32_t> build_de_windows() {
    using RtlGetVersionFn = LONG(WINAPI*)(PRTL_OSVERSIONINFOW);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll) return std::nullopt;
    auto fn = reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    if (!fn) return std::nullopt;
    RTL_OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (fn(&info) != 0) return std::nullopt;
    return static_cast<std::uint32_t>(info.dwBuildNumber);
}

std::optional<std::uint64_t> memoria_total_bytes() {
    MEMORYSTATUSEX estado{};
    estado.dwLength = sizeof estado;
    if (!GlobalMemoryStatusEx(&estado)) return std::nullopt;
    return static_cast<std::uint64_t>(estado.ullTotalPhys);
}

}  // namespace plataforma
