/*
 * Sends one message, or only tries the login, over SMTP with libcurl. Settings arrive as JSON text
 * and become a ConfigCorreo, which is checked before any network work; then the URL is built, a
 * handle is prepared and the call blocks until libcurl finishes. Failures come back as a Resultado
 * with a sentence in Spanish for the user. Sending and testing share the checks and the connection
 * setup, so both meet the same TLS rules. The only state kept between calls is the one-time start
 * of libcurl and two test overrides behind a mutex.
 */
#include "documents/correo.h"
#include "documents/falla_curl.h"

#include <QDateTime>
#include <QUuid>

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>

namespace correo {

namespace {

using json = nlohmann::json;

// Guards the two strings below. The readers return copies, so the lock is not held during a
// transfer.
std::mutex candado_ca;
QString ca_de_pruebas;
QString desvio_de_pruebas;  // CURLOPT_CONNECT_TO entry, tests only

QString ca_actual() {
    std::lock_guard<std::mutex> g(candado_ca);
    return ca_de_pruebas;
}

QString desvio_actual() {
    std::lock_guard<std::mutex> g(candado_ca);
    return desvio_de_pruebas;
}

// Must run before the first Curl is made. call_once makes simultaneous first callers wait until
// the global start has finished.
void iniciar_curl() {
    static std::once_flag una_vez;
    std::call_once(una_vez, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

const QString SIN_TLS =
    QStringLiteral("sin TLS la contraseña viajaría sin cifrar. Activa TLS en Configuración > Mi Sistema > Correo…");

// Printable ASCII only: a tab or another control character counts as not ASCII and sends the text
// down the encoded path. An empty text passes.
bool es_ascii(const QString& t) {
    for (QChar c : t)
        if (c.unicode() > 0x7e || c.unicode() < 0x20) return false;
    return true;
}

QString sin_saltos(QString t) {
    // The pair goes first so that it becomes one space and not two. A line break left in a value
    // would end the header and start another.
    t.replace(QLatin1String("\r\n"), QLatin1String(" "));
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return t;
}

// A server name for the address: letters, digits, dots, hyphens, or a bracketed IPv6 literal.
bool es_servidor_valido(const QString& host) {
    if (host.isEmpty()) return false;
    for (QChar c : host) {
        const char16_t u = c.unicode();
        // The colon and brackets are there for IPv6. A slash, an at sign or a space is refused,
        // since it would change how the URL is split.
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' ||
                        u == '-' || u == ':' || u == '[' || u == ']' || u == '_';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

QString url_smtp(const ConfigCorreo& c) {
    QString host = c.host;
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('['))) host = QLatin1Char('[') + host + QLatin1Char(']');
    // Port 465 speaks TLS from the first byte; every other port upgrades with STARTTLS.
    const bool tls_implicito = c.usar_tls && c.puerto == 465;
    return QStringLiteral("%1://%2:%3").arg(tls_implicito ? QStringLiteral("smtps") : QStringLiteral("smtp"), host)
        .arg(c.puerto);
}

namespace {

// Owns what one transfer needs, so every early return frees it. libcurl keeps pointers to the
// lists, the mime tree and the error buffer, so this object must outlive curl_easy_perform. Pass
// it by reference: a copy would free the same pointers twice.
struct Curl {
    CURL* c = curl_easy_init();
    curl_slist* cabeceras = nullptr;
    curl_slist* destinatarios = nullptr;
    curl_slist* desvio = nullptr;
    curl_mime* mime = nullptr;
    char error[CURL_ERROR_SIZE] = {0};
    ~Curl() {
        if (mime) curl_mime_free(mime);
        curl_slist_free_all(cabeceras);
        curl_slist_free_all(destinatarios);
        curl_slist_free_all(desvio);
        if (c) curl_easy_cleanup(c);
    }
};

// The connection settings shared by sending and testing. No verbose output and no debug callback:
// the AUTH lines carry the password.
void preparar(Curl& k, const ConfigCorreo& c, const QByteArray& url, long espera_segundos) {
    curl_easy_setopt(k.c, CURLOPT_URL, url.constData());
    // url_smtp builds "smtps" for port 465: both schemes must be let through.
    curl_easy_setopt(k.c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // Keeps libcurl from using signals for its timeouts, which is needed when transfers may run
    // outside the main thread.
    curl_easy_setopt(k.c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(k.c, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(k.c, CURLOPT_ERRORBUFFER, k.error);
    // The connect limit covers the greeting, STARTTLS and the login; the transfer must keep moving.
    curl_easy_setopt(k.c, CURLOPT_CONNECTTIMEOUT, espera_segundos);
    // Below 1 byte per second for the whole wait, the transfer is dropped. There is no limit on
    // total time, so a large attachment on a slow line may take longer than 20 seconds while it
    // keeps moving.
    curl_easy_setopt(k.c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(k.c, CURLOPT_LOW_SPEED_TIME, espera_segundos);
    // CURLUSESSL_ALL makes the transfer fail when the server offers no STARTTLS, instead of going
    // on in clear text. The casts matter because curl_easy_setopt is variadic and reads a long.
    curl_easy_setopt(k.c, CURLOPT_USE_SSL, c.usar_tls ? static_cast<long>(CURLUSESSL_ALL) : static_cast<long>(CURLUSESSL_NONE));
    curl_easy_setopt(k.c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(k.c, CURLOPT_SSL_VERIFYHOST, 2L);
    const QString ca = ca_actual();
    if (!ca.isEmpty()) curl_easy_setopt(k.c, CURLOPT_CAINFO, ca.toLocal8Bit().constData());
    const QString desvio = desvio_actual();
    if (!desvio.isEmpty()) {
        // libcurl does not copy lists, so this one is kept in k until the destructor.
        k.desvio = curl_slist_append(nullptr, desvio.toUtf8().constData());
        curl_easy_setopt(k.c, CURLOPT_CONNECT_TO, k.desvio);
    }
    // Without a password there is nothing to log in with: a relay on the clinic's own network.
    if (!c.contrasena.isEmpty()) {
        // User and password go in separate options, so a colon in either is not taken as a
        // separator.
        curl_easy_setopt(k.c, CURLOPT_USERNAME, c.usuario.toUtf8().constData());
        curl_easy_setopt(k.c, CURLOPT_PASSWORD, c.contrasena.toUtf8().constData());
    }
}

QString detalle_de(const Curl& k, CURLcode rc) {
    // The error buffer holds the more specific text but may be empty; then libcurl's general
    // sentence for the code is used.
    return falla_curl::frase(rc, QString::fromUtf8(k.error[0] ? k.error : curl_easy_strerror(rc)));
}

// An empty result means the settings can be used. A password without TLS is refused, while plain
// SMTP without a password is accepted.
std::optional<QString> falla_de_config(const ConfigCorreo& c) {
    if (!es_servidor_valido(c.host)) return QStringLiteral("el servidor de correo no es válido.");
    if (c.puerto < 1 || c.puerto > 65535) return QStringLiteral("el puerto debe estar entre 1 y 65535.");
    if (!c.usar_tls && !c.contrasena.isEmpty()) return SIN_TLS;
    return std::nullopt;
}

QString pct_2231(const QByteArray& utf8) {
    QString r;
    // The bytes are read as unsigned, so those above 0x7f keep their value: ñ is C3 B1 and becomes
    // %C3%B1. The width of 2 keeps the leading zero of small bytes.
    for (unsigned char b : utf8) {
        const bool libre = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '.' ||
                           b == '-' || b == '_' || b == '~';
        r += libre ? QString(QChar(b)) : QLatin1Char('%') + QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    }
    return r;
}

}  // namespace

std::optional<ConfigCorreo> config_desde_json(const QString& texto) {
    // The last argument turns exceptions off, so broken text gives a discarded value. A valid
    // object with missing keys still yields a config; falla_de_config judges it later.
    const json j = json::parse(texto.toStdString(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    auto cadena = [&](const char* k) {
        const auto it = j.find(k);
        return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()).trimmed() : QString();
    };
    ConfigCorreo c;
    c.host = cadena("host");
    c.usuario = cadena("usuario");
    c.remitente = cadena("remitente");
    // Unlike the other texts, the password is not trimmed, because spaces may be part of it.
    if (const auto it = j.find("contrasena"); it != j.end() && it->is_string())
        c.contrasena = QString::fromStdString(it->get<std::string>());
    // Zero is outside the accepted range, so an absent or unreadable port is refused later.
    c.puerto = 0;
    if (const auto it = j.find("puerto"); it != j.end()) {
        // Clamped before narrowing to int: 4294967883 would wrap to 587 and look valid, but
        // becomes 70000 and is refused.
        if (it->is_number_integer())
            c.puerto = static_cast<int>(std::clamp<json::number_integer_t>(it->get<json::number_integer_t>(), -1, 70000));
        else if (it->is_string())
            c.puerto = QString::fromStdString(it->get<std::string>()).trimmed().toInt();
    }
    if (const auto it = j.find("usar_tls"); it != j.end() && it->is_boolean()) c.usar_tls = it->get<bool>();
    return c;
}

// A check of form only: one at sign with something on both sides, so a@b passes without a dot.
bool es_direccion_valida(const QString& d) {
    if (d.count(QLatin1Char('@')) != 1) return false;
    const qsizetype arroba = d.indexOf(QLatin1Char('@'));
    if (arroba == 0 || arroba == d.size() - 1) return false;
    for (QChar c : d) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) return false;
        // These characters delimit or quote addresses in headers, and the address is placed there
        // unquoted.
        if (QStringLiteral(",;<>\"()[]\\").contains(c)) return false;
    }
    return true;
}

QString _cabecera_texto(const QString& texto) {
    const QString t = sin_saltos(texto);
    if (es_ascii(t)) return t;
    // Encoded words of at most 45 bytes (60 base64 characters), never splitting a character.
    QStringList palabras;
    QByteArray trozo;
    for (qsizetype i = 0; i < t.size(); ++i) {
        // A surrogate pair is taken whole, since half of it has no valid UTF-8 form.
        qsizetype n = t.at(i).isHighSurrogate() && i + 1 < t.size() ? 2 : 1;
        const QByteArray car = t.mid(i, n).toUtf8();
        i += n - 1;
        // The chunk is closed before it would overflow: at 44 bytes, a two-byte ñ would make 46,
        // so it starts the next word. A full chunk makes 60 base64 characters plus 12 of wrapping,
        // 72 in all.
        if (trozo.size() + car.size() > 45) {
            palabras << QStringLiteral("=?UTF-8?B?") + QString::fromLatin1(trozo.toBase64()) + QStringLiteral("?=");
            trozo.clear();
        }
        trozo += car;
    }
    if (!trozo.isEmpty()) palabras << QStringLiteral("=?UTF-8?B?") + QString::fromLatin1(trozo.toBase64()) + QStringLiteral("?=");
    // A line break followed by a space continues the header, and readers drop that gap between
    // encoded words.
    return palabras.join(QStringLiteral("\r\n "));
}

QString _cabecera_de(const QString& remitente, const QString& usuario) {
    const QString nombre = sin_saltos(remitente).trimmed();
    if (nombre.isEmpty()) return usuario;
    // An encoded word is not recognised inside quotes, so this form goes without them.
    if (!es_ascii(nombre)) return _cabecera_texto(nombre) + QStringLiteral(" <") + usuario + QLatin1Char('>');
    QString citado = nombre;
    // Backslashes are doubled first; in the other order, those added before the quotes would be
    // doubled too.
    citado.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + citado + QStringLiteral("\" <") + usuario + QLatin1Char('>');
}

QString _disposicion_adjunto(const QString& nombre) {
    const QString n = nombre.isEmpty() ? QStringLiteral("reporte.pdf") : nombre;
    // A plain name is quoted as it is; any other goes only in the RFC 2231 form, which readers that
    // know both forms do not all prefer.
    if (es_ascii(n) && !n.contains(QLatin1Char('"')) && !n.contains(QLatin1Char('\\')))
        return QStringLiteral("Content-Disposition: attachment; filename=\"%1\"").arg(n);
    // For example, año.pdf gives filename*=UTF-8''a%C3%B1o.pdf.
    return QStringLiteral("Content-Disposition: attachment; filename*=UTF-8''%1").arg(pct_2231(n.toUtf8()));
}

Resultado enviar_correo(const ConfigCorreo& config, const QString& destinatario, const QString& asunto,
                        const QString& cuerpo, const std::optional<QByteArray>& datos_adjunto,
                        const QString& nombre_adjunto) {
    const QString prefijo = QStringLiteral("No se pudo enviar el correo: ");
    if (!es_direccion_valida(destinatario)) return {false, prefijo + QStringLiteral("Ingresa un correo de destinatario válido.")};
    // Checked here and not in the connection test, because sending uses the user as envelope
    // sender, From address and source of the Message-ID domain.
    if (!es_direccion_valida(config.usuario))
        return {false, prefijo + QStringLiteral("el usuario de la cuenta de correo no es una dirección válida.")};
    if (const auto falla = falla_de_config(config)) return {false, prefijo + *falla};
    iniciar_curl();
    Curl k;
    if (!k.c) return {false, prefijo + QStringLiteral("no se pudo iniciar el cliente de correo.")};
    const QByteArray url = url_smtp(config).toUtf8();
    preparar(k, config, url, 20);

    const QByteArray de = ("<" + config.usuario + ">").toUtf8();
    curl_easy_setopt(k.c, CURLOPT_MAIL_FROM, de.constData());
    k.destinatarios = curl_slist_append(nullptr, ("<" + destinatario + ">").toUtf8().constData());
    curl_easy_setopt(k.c, CURLOPT_MAIL_RCPT, k.destinatarios);

    const QString dominio = config.usuario.section(QLatin1Char('@'), 1);
    const QStringList cabeceras{
        QStringLiteral("Date: ") + QDateTime::currentDateTime().toString(Qt::RFC2822Date),
        QStringLiteral("From: ") + _cabecera_de(config.remitente, config.usuario),
        QStringLiteral("To: ") + destinatario,
        QStringLiteral("Subject: ") + _cabecera_texto(asunto),
        QStringLiteral("Message-ID: <%1@%2>").arg(QUuid::createUuid().toString(QUuid::WithoutBraces), dominio),
    };
    // Each append copies the text, so the temporary bytes may go at once.
    for (const QString& c : cabeceras) k.cabeceras = curl_slist_append(k.cabeceras, c.toUtf8().constData());
    curl_easy_setopt(k.c, CURLOPT_HTTPHEADER, k.cabeceras);

    k.mime = curl_mime_init(k.c);
    const QByteArray texto = cuerpo.toUtf8();
    curl_mimepart* parte = curl_mime_addpart(k.mime);
    // The explicit size keeps a zero byte in the text from cutting the body short.
    curl_mime_data(parte, texto.constData(), static_cast<size_t>(texto.size()));
    curl_mime_type(parte, "text/plain; charset=UTF-8");
    curl_mime_encoder(parte, "quoted-printable");
    // No value means no attachment. When there is one, it is declared as PDF whatever its name
    // says.
    if (datos_adjunto) {
        curl_mimepart* adjunto = curl_mime_addpart(k.mime);
        curl_mime_data(adjunto, datos_adjunto->constData(), static_cast<size_t>(datos_adjunto->size()));
        curl_mime_type(adjunto, "application/pdf");
        curl_mime_encoder(adjunto, "base64");
        curl_slist* disposicion = curl_slist_append(nullptr, _disposicion_adjunto(nombre_adjunto).toUtf8().constData());
        // The final 1 hands the list to the mime part, which frees it; storing it in k as well
        // would free it twice.
        curl_mime_headers(adjunto, disposicion, 1);
    }
    curl_easy_setopt(k.c, CURLOPT_MIMEPOST, k.mime);

    const CURLcode rc = curl_easy_perform(k.c);
    if (rc != CURLE_OK) return {false, prefijo + detalle_de(k, rc)};
    return {true, QStringLiteral("Correo enviado correctamente.")};
}

Resultado probar_conexion(const ConfigCorreo& config) {
    const QString prefijo = QStringLiteral("No se pudo conectar: ");
    if (const auto falla = falla_de_config(config)) return {false, prefijo + *falla};
    iniciar_curl();
    Curl k;
    if (!k.c) return {false, prefijo + QStringLiteral("no se pudo iniciar el cliente de correo.")};
    const QByteArray url = url_smtp(config).toUtf8();
    preparar(k, config, url, 15);
    // Greeting, EHLO, STARTTLS and the login make up libcurl's connection phase: stopping there sends nothing.
    curl_easy_setopt(k.c, CURLOPT_CONNECT_ONLY, 1L);
    const CURLcode rc = curl_easy_perform(k.c);
    if (rc != CURLE_OK) return {false, prefijo + detalle_de(k, rc)};
    return {true, QStringLiteral("Conexión exitosa: las credenciales son válidas.")};
}

// Keeps ASCII digits only: "+52 (55) 1234-5678" gives 525512345678. No country code is added, and
// a text without digits gives an empty string.
QString normalizar_numero_whatsapp(const QString& numero) {
    QString r;
    for (QChar c : numero)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) r += c;
    return r;
}

namespace pruebas {
void confiar_en_ca(const QString& ruta_pem) {
    std::lock_guard<std::mutex> g(candado_ca);
    ca_de_pruebas = ruta_pem;
}
void desviar_puerto(int puerto, int hacia) {
    std::lock_guard<std::mutex> g(candado_ca);
    // The empty host before the first colon matches any server, so connections to that port go to
    // the local machine. The certificate is still checked against the configured name. A port of
    // zero or less removes the detour.
    desvio_de_pruebas = puerto > 0 ? QStringLiteral(":%1:127.0.0.1:%2").arg(puerto).arg(hacia) : QString();
}
}  // namespace pruebas

}  // namespace correo
