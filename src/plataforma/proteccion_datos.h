#pragma once
// Per-user data protection: bytes protected here can be unprotected only by the same operating-system
// user on the same machine. Windows uses the system's data protection; other systems a per-user key in
// the user's own data folder with authenticated encryption. No Qt types, so the Windows twin can be
// checked for syntax anywhere.
#include <optional>
#include <stdexcept>
#include <string>

namespace plataforma {

// Protection is unavailable; what() is a Spanish sentence (UTF-8) fit for the user.
class ErrorProteccion : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The protected form of `datos` for the current user. Throws ErrorProteccion rather than ever
// returning the bytes unprotected.
std::string proteger_para_usuario(const std::string& datos);

// The original bytes, or nothing when `protegido` is not something this user protected here
// (tampered, foreign, or the user's key is missing).
std::optional<std::string> desproteger_para_usuario(const std::string& protegido);

// Whether `bytes` have the shape of a value proteger_para_usuario makes (here or under another user or
// computer), whether or not this user can unprotect them; a password stored in clear practically never has.
bool parece_protegido(const std::string& bytes);

namespace pruebas {
// Tests only: keep the key in `carpeta` instead of the user's data folder; empty goes back to it.
void usar_carpeta_de_clave(const std::string& carpeta);
// The folder set by usar_carpeta_de_clave, empty when none (so a test can put it back).
std::string carpeta_de_clave_de_pruebas();
// Tests only: while true, protecting fails and unprotecting refuses, as with no usable key.
void simular_fallo(bool fallar);
}  // namespace pruebas

}  // namespace plataforma
