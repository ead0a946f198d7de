// Off Windows there is no Windows build, and the page asks no memory figure of other systems.
#include "plataforma/sistema.h"

namespace plataforma {

std::optional<std::uint32_t> build_de_windows() { return std::nullopt; }
std::optional<std::uint64_t> memoria_total_bytes() { return std::nullopt; }

}  // namespace plataforma
