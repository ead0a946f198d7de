#pragma once
// The phone link's trust: the pairing key (one per installation, kept protected in the settings), the
// text of the pairing QR code, the canonical JSON of every payload and the encrypted envelopes (Fernet
// tokens under a key derived from the pairing key). No GUI.
#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Database;

namespace servidor_movil {

inline constexpr int PUERTO = 45460;
inline constexpr int VERSION_PROTOCOLO = 1;
inline const QString APP = QStringLiteral("tazumi-movil");
inline const QString KDF_SESION = QStringLiteral("sha256-directo");
inline const QString CONFIG_CLAVE = QStringLiteral("clave_vinculacion_tazumi_movil");
inline const QString TIPO_PEDIDO = QStringLiteral("movil_pedido");
inline const QString TIPO_FOTO = QStringLiteral("movil_foto");
inline const QString TIPO_BANDEJA = QStringLiteral("movil_bandeja");
inline const QString TIPO_ACUSE = QStringLiteral("movil_acuse");

// Opening failures, in the order the tests run.
inline const QString MENSAJE_NO_ES_SOBRE = QStringLiteral("Eso no es un sobre de la app Tazumi.");
inline const QString MENSAJE_OTRA_VINCULACION = QStringLiteral("Ese sobre no es de esta vinculación.");
inline const QString MENSAJE_NO_VINCULADO = QStringLiteral(
    "Este teléfono no está vinculado con esta computadora, o la vinculación se renovó. "
    "Vuelve a escanear el código.");
inline const QString MENSAJE_NO_SE_ENTIENDE = QStringLiteral("Lo que llegó no se entiende.");

// Deepest nesting of arrays and objects a payload may have.
inline constexpr int PROFUNDIDAD_MAXIMA = 64;

// 24 random bytes in URL-safe Base64 without padding: 32 characters.
QString clave_nueva();
// The stored key, unprotected; created (and stored protected) only when none is stored. A key found
// stored in the clear is stored protected at this read, same value.
QString clave_de_vinculacion(Database& db);
// A new key stored over the old one; every paired phone stops opening its envelopes.
QString renovar_clave_de_vinculacion(Database& db);

// The computer's IPv4 address on the local network; "127.0.0.1" when the system refuses.
QString ip_de_la_red();
// The compact, pure-ASCII QR text. No `ip`: looked up; no `puerto`: PUERTO; empty owner fields left out.
QString texto_de_vinculacion(const QString& negocio, const QString& clave,
                             const std::optional<QString>& ip = std::nullopt, std::optional<int> puerto = std::nullopt,
                             const QString& dueno = QString(), const QString& usuario = QString());

// Keys sorted at every depth, no whitespace, non-ASCII as UTF-8, whole doubles as "150.0".
std::string _canonico(const nlohmann::json& datos);
// The same, leaving out the named top-level keys of an object (no copy of the rest).
std::string _canonico_sin(const nlohmann::json& datos, const std::vector<std::string>& claves);
// Parses JSON text, refusing nesting beyond PROFUNDIDAD_MAXIMA; nothing when it does not read.
std::optional<nlohmann::json> leer_json(const std::string& texto);

// SHA-256 of the pairing key in URL-safe Base64 with padding (44 characters).
QString llave_de_sesion(const QString& clave);
// The envelope of a payload object, sealed now with a fresh random IV.
nlohmann::json envolver_con_llave(const QString& tipo, const nlohmann::json& datos, const QString& llave);
// The payload object of an envelope; ErrorValidacion with one of the four opening messages.
nlohmann::json abrir_con_llave(const nlohmann::json& sobre, const QString& llave);

// The token layer, open to tests: a Fernet token of `datos` at `segundos` with `iv` (16 bytes), and the
// bytes of a token whose MAC verifies (no age limit), or nothing. An unusable key fails like a bad token.
QByteArray _sellar_token(const QString& llave, const QByteArray& datos, std::uint64_t segundos, const QByteArray& iv);
std::optional<QByteArray> _abrir_token(const QString& llave, const QByteArray& token);

}  // namespace servidor_movil
