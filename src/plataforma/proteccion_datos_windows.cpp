// Windows data protection bound to the signed-in Windows user (CryptProtectData / CryptUnprotectData).
#include "plataforma/proteccion_datos.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <wincrypt.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <vector>

namespace plataforma {
namespace {

std::atomic<bool> fallo_simulado{false};

// The platform allocates output blocks; they go back with LocalFree whatever happens while copying.
struct BloqueDeSalida {
    DATA_BLOB blob{0, nullptr};
    BloqueDeSalida() = default;
    BloqueDeSalida(const BloqueDeSalida&) = delete;
    BloqueDeSalida& operator=(const BloqueDeSalida&) = delete;
    ~BloqueDeSalida() {
        if (blob.pbData) {
            SecureZeroMemory(blob.pbData, blob.cbData);
            LocalFree(blob.pbData);
        }
    }
    std::string copia() const {
        if (!blob.pbData || blob.cbData == 0) return {};
        return std::string(reinterpret_cast<const char*>(blob.pbData), blob.cbData);
    }
};

[[noreturn]] void fallar(const std::string& detalle) {
    throw ErrorProteccion("No se pudo proteger el dato secreto, así que no se guardó: " + detalle + ".");
}

}  // namespace

std::string proteger_para_usuario(const std::string& datos) {
    if (fallo_simulado) fallar("la protección de datos de este usuario no está disponible");
    if (datos.size() > std::numeric_limits<DWORD>::max()) fallar("el dato es demasiado grande");
    // The input block points to a copy of the bytes, as the API expects a writable buffer.
    std::vector<BYTE> copia(datos.begin(), datos.end());
    DATA_BLOB entrada{static_cast<DWORD>(copia.size()), copia.empty() ? nullptr : copia.data()};
    BloqueDeSalida salida;
    // No description, no extra entropy, no prompt, no flags.
    if (!CryptProtectData(&entrada, nullptr, nullptr, nullptr, nullptr, 0, &salida.blob)) {
        const DWORD codigo = GetLastError();
        SecureZeroMemory(copia.data(), copia.size());
        fallar("Windows rechazó la protección (código " + std::to_string(codigo) + ")");
    }
    SecureZeroMemory(copia.data(), copia.size());
    return salida.copia();
}

std::optional<std::string> desproteger_para_usuario(const std::string& protegido) {
    if (fallo_simulado) return std::nullopt;
    if (protegido.empty() || protegido.size() > std::numeric_limits<DWORD>::max()) return std::nullopt;
    std::vector<BYTE> copia(protegido.begin(), protegido.end());
    DATA_BLOB entrada{static_cast<DWORD>(copia.size()), copia.data()};
    BloqueDeSalida salida;
    if (!CryptUnprotectData(&entrada, nullptr, nullptr, nullptr, nullptr, 0, &salida.blob)) return std::nullopt;
    return salida.copia();
}

bool parece_protegido(const std::string& bytes) {
    // A data protection blob begins with its version (1) and the provider's fixed identifier.
    static const unsigned char cabeza[] = {0x01, 0x00, 0x00, 0x00, 0xd0, 0x8c, 0x9d, 0xdf, 0x01, 0x15,
                                           0xd1, 0x11, 0x8c, 0x7a, 0x00, 0xc0, 0x4f, 0xc2, 0x97, 0xeb};
    return bytes.size() > sizeof cabeza && std::memcmp(bytes.data(), cabeza, sizeof cabeza) == 0;
}

namespace pruebas {
// The key lives with the Windows user account; there is no folder to point elsewhere.
void usar_carpeta_de_clave(const std::string&) {}
std::string carpeta_de_clave_de_pruebas() { return {}; }
void simular_fallo(bool fallar) { fallo_simulado = fallar; }
}  // namespace pruebas

}  // namespace plataforma
