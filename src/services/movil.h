#pragma once
// The phone's side of the data: the snapshot the phone works from offline (with its fingerprint), and
// the inbox of operations it made, applied here exactly once each through the store's own rules, with
// a ledger row and an audit entry, and answered item by item. Runs on the phone server's thread with
// that thread's Database; no widgets.
#include <QDate>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

class Database;

namespace movil {

inline constexpr int VERSION = 1;
inline constexpr int DIAS_DE_CITAS_ATRAS = 30;
inline constexpr int LADO_LOGO = 256;
// How far back an operation made offline may date the day its booking is measured against.
inline constexpr int DIAS_SIN_RED = 7;
extern const QStringList METODOS_DE_PAGO;
extern const QString CLIENTE_SIN_FICHA;
extern const QStringList OPERACIONES_QUE_ACEPTA;
extern const QStringList TIPOS_DE_RENGLON;
extern const QStringList ESTADOS_DESDE_EL_TELEFONO;

// Result codes of an acknowledgement item.
extern const QString APLICADA;
extern const QString CON_AVISO;
extern const QString RECHAZADA;
extern const QString INVALIDA;
extern const QString EN_ESPERA;
extern const QString MENSAJE_SIN_TURNO;
extern const QString MENSAJE_NO_ES_BANDEJA;

// Everything the phone needs offline, with `huella` and `generada`. `hoy` defaults to today.
nlohmann::json generar_foto(Database& db, std::optional<QDate> hoy = std::nullopt,
                            const std::optional<QString>& ruta_logo = std::nullopt);
// SHA-256 (lower-case hex) of the canonical JSON of `datos` without `huella` and `generada`.
QString huella(const nlohmann::json& datos);
// The reply to a snapshot request: {sin_cambios: true, huella} when the request carries the fingerprint
// of the snapshot as built now, else the whole snapshot. The connection keeps the fingerprint while
// nothing in the file has moved, so a phone that is up to date is answered without a build.
nlohmann::json responder_pedido(Database& db, const nlohmann::json& pedido, std::optional<QDate> hoy = std::nullopt,
                                const std::optional<QString>& ruta_logo = std::nullopt);
// The same reply as its canonical JSON text, what the server seals: built straight from the rows, with
// no JSON tree in between.
std::string responder_pedido_canonico(Database& db, const nlohmann::json& pedido,
                                      std::optional<QDate> hoy = std::nullopt,
                                      const std::optional<QString>& ruta_logo = std::nullopt);

// Applies an inbox and returns its acknowledgement {procesadas, resumen}. ErrorValidacion
// MENSAJE_NO_ES_BANDEJA when `datos` is not an object with a list `operaciones`; a storage failure
// (locked beyond the wait, disk) ends the inbox with that error, what was applied before it staying
// (unless the engine itself undid the open transaction: then the phone, unanswered, sends it again).
// The operations share write transactions of at most about 100 ms, each in a savepoint of its own.
nlohmann::json aplicar_bandeja(Database& db, const nlohmann::json& datos, std::optional<QDate> hoy = std::nullopt);
// "3 aplicadas, 1 con aviso" over the items not repeated; "nada nuevo" when there are none.
QString resumen(const nlohmann::json& procesadas);
// Whether an acknowledgement records a change of stored data.
bool hubo_cambios(const nlohmann::json& acuse);

// The day against which a booking or move is measured: the operation's `creada`, kept within the last
// DIAS_SIN_RED days up to today.
QDate _desde(const nlohmann::json& operacion, const QDate& hoy);
// The logo as a PNG within LADO_LOGO pixels, standard Base64; empty when missing or unreadable.
// One-entry cache per thread, keyed by path and modification time.
QString _logo_en_base64(const std::optional<QString>& ruta);

}  // namespace movil
