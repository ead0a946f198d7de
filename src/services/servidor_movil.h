#pragma once
// The phone link's trust: the pairing key (one per installation, kept protected in the settings), the
// text of the pairing QR code, the canonical JSON of every payload and the encrypted envelopes (Fernet
// tokens under a key derived from the pairing key). No GUI.
#include "services/servidor_de_la_ventana.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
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
// Appends the canonical text of a value, or of a string, to `salida`.
void _anadir_canonico(const nlohmann::json& valor, std::string& salida);
void _anadir_texto(std::string_view texto, std::string& salida);
// Parses JSON text, refusing nesting beyond PROFUNDIDAD_MAXIMA; nothing when it does not read.
std::optional<nlohmann::json> leer_json(const std::string& texto);

// SHA-256 of the pairing key in URL-safe Base64 with padding (44 characters).
QString llave_de_sesion(const QString& clave);
// The envelope of a payload object, sealed now with a fresh random IV.
nlohmann::json envolver_con_llave(const QString& tipo, const nlohmann::json& datos, const QString& llave);
// The same from the payload's canonical text (of an object), as _canonico writes it.
nlohmann::json envolver_canonico(const QString& tipo, const std::string& canonico, const QString& llave);
// The payload object of an envelope; ErrorValidacion with one of the four opening messages.
nlohmann::json abrir_con_llave(const nlohmann::json& sobre, const QString& llave);

// The token layer, open to tests: a Fernet token of `datos` at `segundos` with `iv` (16 bytes), and the
// bytes of a token whose MAC verifies (no age limit), or nothing. An unusable key fails like a bad token.
QByteArray _sellar_token(const QString& llave, const QByteArray& datos, std::uint64_t segundos, const QByteArray& iv);
std::optional<QByteArray> _abrir_token(const QString& llave, const QByteArray& token);

inline const QString RESPUESTA = QStringLiteral("tazumi_movil");
inline const QString RUTA_QUIEN = QStringLiteral("/quien");
inline const QString RUTA_FOTO = QStringLiteral("/movil/foto");
inline const QString RUTA_BANDEJA = QStringLiteral("/movil/bandeja");
inline constexpr qint64 MAX_BYTES_PEDIDO = 65536;
inline constexpr qint64 MAX_BYTES_BANDEJA = 5242880;
// Request line and headers at most 8 KiB.
inline constexpr int MAX_BYTES_CABECERA = 8192;
inline constexpr int MILISEGUNDOS_PARA_APAGAR = 3000;

// What one connection may take. Its request must be whole within `ms_pedido` of its connection, plus
// the time its declared body takes at `bytes_por_segundo`; its reply must be sent within the time its
// size takes at that rate, and never less than `ms_respuesta`. A connection past either is closed
// without more. Past `max_conexiones` open at once, the one idle the longest is closed for the new one.
struct Plazos {
    int ms_pedido = 5000;
    int ms_respuesta = 10000;
    qint64 bytes_por_segundo = 65536;  // a phone at the edge of a slow Wi-Fi
    int max_conexiones = 64;
};
inline const QString MENSAJE_SIN_TAMANO = QStringLiteral("La petición llegó sin decir su tamaño. Actualiza la app.");
inline const QString MENSAJE_NO_EXISTE = QStringLiteral("No existe esa dirección.");
inline const QString MENSAJE_DEMASIADO_GRANDE = QStringLiteral("Lo que mandaste es demasiado grande.");
inline const QString MENSAJE_METODO = QStringLiteral("Ese método no se atiende aquí.");

// The request line and headers of one HTTP/1.0 request, as read before any body.
struct Cabecera {
    QString metodo{};
    QString ruta{};
    std::optional<qint64> largo{};  // Content-Length; nothing when absent, 0 when unreadable
};
// Reads the head (everything before the blank line). Nothing when it is not a readable HTTP request:
// no request line, a header without a colon, or any Transfer-Encoding. A Content-Length that is not one
// plain decimal number (or two different ones) counts as 0.
std::optional<Cabecera> _leer_cabecera(const std::string& texto);

// What one request gets: its status and its JSON body.
struct Respuesta {
    int estado = 200;
    nlohmann::json cuerpo{};
};
// The whole HTTP/1.0 reply as bytes.
std::string _texto_de_respuesta(const Respuesta& r);

// The door the phone app talks through: GET /quien in the clear, POST /movil/foto and /movil/bandeja
// in envelopes. One thread moves the bytes of every open connection, each within its own deadlines, so
// a slow or silent phone holds no other; a second thread serves the whole requests one at a time, in
// the order they arrived, with its own Database on the same file. The GUI reads `cambios()` and
// collects the log lines. No widget is ever touched.
class ServidorMovil final : public ServidorDeLaVentana {
public:
    using RutaDelLogo = std::function<std::optional<QString>(Database&)>;

    explicit ServidorMovil(Database& db, int puerto = PUERTO, RutaDelLogo ruta_del_logo = {}, Plazos plazos = {});
    ~ServidorMovil() override;
    ServidorMovil(const ServidorMovil&) = delete;
    ServidorMovil& operator=(const ServidorMovil&) = delete;

    bool encendido() const override;
    // Binds and starts the thread; nothing when already on. ErrorOperacional with the system's reason
    // when the port is taken, and then nothing is left half-open.
    void encender() override;
    // Safe at any time and more than once. The port is let go at once; requests that had begun to
    // arrive, and the one in the store, get at most MILISEGUNDOS_PARA_APAGAR to be served and answered
    // (a reply still waiting for its phone then is cut); a thread still busy then ends on its own,
    // keeping what it uses alive.
    void apagar() override;
    // Why the last encender failed (the system's reason); empty once switched on.
    QString motivo_apagado() const override;
    // The port asked for, or the one bound once switched on (0 asks the system to choose).
    int puerto() const override;
    QString direccion() const override;
    QString nombre_negocio();
    void anotar(const QString& texto) override;
    QStringList historial() const override;
    QStringList recoger_bitacora() override;
    QStringList tomar_historial() override;
    // Serves one POST already read.
    Respuesta atender(const QString& ruta, const nlohmann::json& sobre);
    // Serves one whole connection on the calling thread, within the deadlines, and leaves it to the
    // caller to close.
    void atender_conexion(std::intptr_t conexion);
    quint64 cambios() const override;
    // What the connection thread holds now: connections open, and of them those sending a reply.
    int conexiones_abiertas() const;
    int respuestas_en_curso() const;

    struct Nucleo;

private:
    std::shared_ptr<Nucleo> nucleo_;
};

}  // namespace servidor_movil
