#pragma once
// Sends one message through the clinic's own mail account (SMTP with STARTTLS, a PDF attached) and
// tests the account's login; reduces a messenger number to its digits. Every call here blocks for
// as long as the network takes (each wait bounded): call it off the GUI thread. Nothing here throws
// to its caller and nothing here writes the password anywhere.
#include <QByteArray>
#include <QString>

#include <optional>

namespace correo {

constexpr int MINIMO_DIGITOS_WHATSAPP = 10;

// The mail account as stored in the setting `config_correo`, with the password in clear.
struct ConfigCorreo {
    QString host = {};
    int puerto = 587;
    QString usuario = {};    // the account's address: login and sender
    QString remitente = {};  // display name of the sender, may be empty
    QString contrasena = {};
    bool usar_tls = true;
};

// The stored JSON text of `config_correo` as a record (the password as stored, still protected);
// nothing when the text is not a JSON object. An absent `usar_tls` counts as yes.
std::optional<ConfigCorreo> config_desde_json(const QString& texto);

// The server address handed to libcurl: "smtps://" on port 465 with TLS, "smtp://" (STARTTLS) otherwise.
QString url_smtp(const ConfigCorreo& config);

struct Resultado {
    bool exito = false;
    QString mensaje;
};

// One address and nothing else: one "@" with text on both sides, no blanks, commas, semicolons,
// angle brackets, quotes or control characters.
bool es_direccion_valida(const QString& direccion);

Resultado enviar_correo(const ConfigCorreo& config, const QString& destinatario, const QString& asunto,
                        const QString& cuerpo, const std::optional<QByteArray>& datos_adjunto = std::nullopt,
                        const QString& nombre_adjunto = QString());

// Connects, starts TLS when asked, logs in and leaves without sending anything.
Resultado probar_conexion(const ConfigCorreo& config);

// The decimal digits 0-9 of the text, in order.
QString normalizar_numero_whatsapp(const QString& numero);

// Header pieces, public so they can be checked on their own.
// RFC 2047 encoded words (UTF-8, base64) for a text that is not plain ASCII; ASCII comes back as it is.
// Line breaks become blanks first.
QString _cabecera_texto(const QString& texto);
// The From header's value: `"Name" <user>` / encoded words and <user>, or the bare address.
QString _cabecera_de(const QString& remitente, const QString& usuario);
// Content-Disposition of the attachment, with the RFC 2231 name and a plain-ASCII fallback.
QString _disposicion_adjunto(const QString& nombre);

namespace pruebas {
// Tests only: trust this CA file instead of the system's authorities; empty goes back to the system.
void confiar_en_ca(const QString& ruta_pem);
// Tests only: connections to `puerto` (on any host) go to 127.0.0.1:`hacia` instead, the address
// itself unchanged (the way a real port 465 is reached without binding it); 0 ends the detour.
void desviar_puerto(int puerto, int hacia = 0);
}  // namespace pruebas

}  // namespace correo
