#pragma once
// System facts the compatibility page measures. No Qt types, so the Windows twin can be checked for
// syntax anywhere. Elsewhere than on Windows both give nothing.
#include <cstdint>
#include <optional>

namespace plataforma {

// The Windows build number (22000 and later are Windows 11); nothing when it cannot be asked.
std::optional<std::uint32_t> build_de_windows();
// Total physical memory in bytes; nothing when it cannot be asked.
std::optional<std::uint64_t> memoria_total_bytes();

}  // namespace plataforma
