#include "services/servidor_movil.h"

#include "plataforma/red.h"
#include "store/database.h"
#include "store/errores.h"
#include "store/reloj.h"
#include "store/seguridad.h"

#include <QCryptographicHash>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>
#include <string_view>

using nlohmann::json;

namespace servidor_movil {
namespace {

constexpr int LARGO_CLAVE_BYTES = 24;
constexpr int LARGO_MAC = 32;
constexpr int LARGO_IV = 16;
constexpr int CABECERA = 1 + 8 + LARGO_IV;  // version byte, time stamp, IV
constexpr unsigned char VERSION_FERNET = 0x80;
// Any address outside the clinic's network serves: connecting a UDP socket sends nothing.
const char* const DESTINO_PUBLICO = "192.0.2.1";

QByteArray aleatorios(int n) {
    QByteArray b(n, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(b.data()), n) != 1)
        throw ErrorOperacional(QStringLiteral("No hay fuente de números aleatorios."));
    return b;
}

int valor_b64_url(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

// URL-safe Base64 with padding, read strictly: whole quartets, padding only at the end, the unused
// bits zero. Any other spelling of the same bytes is refused, so a re-padded token never opens.
std::optional<QByteArray> b64_url_estricto(const QByteArray& texto) {
    if (texto.isEmpty() || texto.size() % 4 != 0) return std::nullopt;
    int relleno = 0;
    if (texto.endsWith("==")) relleno = 2;
    else if (texto.endsWith('=')) relleno = 1;
    QByteArray salida;
    salida.reserve(texto.size() / 4 * 3);
    const qsizetype n = texto.size();
    for (qsizetype i = 0; i < n; i += 4) {
        const bool ultimo = i + 4 == n;
        int v[4];
        for (int j = 0; j < 4; ++j) {
            const char c = texto[i + j];
            if (ultimo && j >= 4 - relleno) {
                v[j] = 0;
                continue;
            }
            v[j] = valor_b64_url(c);
            if (v[j] < 0) return std::nullopt;
        }
        const quint32 bloque = (quint32(v[0]) << 18) | (quint32(v[1]) << 12) | (quint32(v[2]) << 6) | quint32(v[3]);
        salida.append(char((bloque >> 16) & 0xff));
        if (ultimo && relleno == 2) {
            if (bloque & 0xffff) return std::nullopt;
            break;
        }
        salida.append(char((bloque >> 8) & 0xff));
        if (ultimo && relleno == 1) {
            if (bloque & 0xff) return std::nullopt;
            break;
        }
        salida.append(char(bloque & 0xff));
    }
    return salida;
}

struct Llaves {
    QByteArray firma;    // HMAC-SHA256 key
    QByteArray cifrado;  // AES-128-CBC key
};

std::optional<Llaves> llaves_de(const QString& llave) {
    const auto bytes = b64_url_estricto(llave.toLatin1());
    if (!bytes || bytes->size() != 32) return std::nullopt;
    return Llaves{bytes->left(16), bytes->mid(16)};
}

QByteArray hmac(const QByteArray& llave, const char* datos, qsizetype largo) {
    QByteArray mac(LARGO_MAC, '\0');
    unsigned int n = 0;
    HMAC(EVP_sha256(), llave.constData(), int(llave.size()), reinterpret_cast<const unsigned char*>(datos),
         size_t(largo), reinterpret_cast<unsigned char*>(mac.data()), &n);
    return mac;
}

using Contexto = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

std::optional<QByteArray> aes_cbc(bool cifrar, const QByteArray& llave, const QByteArray& iv, const char* datos,
                                  qsizetype largo) {
    Contexto ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx) return std::nullopt;
    const auto* k = reinterpret_cast<const unsigned char*>(llave.constData());
    const auto* v = reinterpret_cast<const unsigned char*>(iv.constData());
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, k, v, cifrar ? 1 : 0) != 1) return std::nullopt;
    QByteArray salida(largo + 16, '\0');
    int n1 = 0, n2 = 0;
    auto* s = reinterpret_cast<unsigned char*>(salida.data());
    if (EVP_CipherUpdate(ctx.get(), s, &n1, reinterpret_cast<const unsigned char*>(datos), int(largo)) != 1)
        return std::nullopt;
    if (EVP_CipherFinal_ex(ctx.get(), s + n1, &n2) != 1) return std::nullopt;
    salida.resize(n1 + n2);
    return salida;
}

bool solo_ascii(const std::string& s) {
    for (const unsigned char c : s)
        if (c > 127) return false;
    return true;
}

// A pairing key as stored by an installation that kept it unprotected: 32 URL-safe characters.
bool parece_clave_en_claro(const QString& valor) {
    if (valor.size() != 32) return false;
    for (const QChar c : valor)
        if (c.unicode() > 127 || valor_b64_url(char(c.unicode())) < 0) return false;
    return true;
}

}  // namespace

QString clave_nueva() {
    return QString::fromLatin1(
        aleatorios(LARGO_CLAVE_BYTES).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

namespace {

// The stored key unprotected; one found in the clear is stored protected, same value.
QString clave_guardada(Database& db, const QString& guardada) {
    const QString clave = seguridad::descifrar_texto(guardada);
    if (clave == guardada && parece_clave_en_claro(guardada)) {
        try {
            db.set_config(CONFIG_CLAVE, seguridad::cifrar_texto(clave));
        } catch (const ErrorOperacional&) {
            // Protection unavailable, or another connection writing: the key stays as it was stored,
            // the phones keep working, and a later read protects it.
        }
    }
    return clave;
}

}  // namespace

QString clave_de_vinculacion(Database& db) {
    // A plain read first: a stored key needs no write lock, so a phone asking while another
    // connection writes is served instead of waiting on that writer.
    if (const QString guardada = db.get_config(CONFIG_CLAVE); !guardada.isEmpty()) return clave_guardada(db, guardada);
    // None stored: the write lock before the second look, so that two connections (pairing screen,
    // server thread) asking at once end up holding the same key.
    return db.en_una_transaccion([&] {
        db.reservar_escritura();
        const QString guardada = db.get_config(CONFIG_CLAVE);
        if (!guardada.isEmpty()) return clave_guardada(db, guardada);
        const QString nueva = clave_nueva();
        db.set_config(CONFIG_CLAVE, seguridad::cifrar_texto(nueva));
        return nueva;
    });
}

QString renovar_clave_de_vinculacion(Database& db) {
    const QString nueva = clave_nueva();
    db.set_config(CONFIG_CLAVE, seguridad::cifrar_texto(nueva));
    return nueva;
}

QString ip_de_la_red() {
    const std::string ip = plataforma::ip_local_hacia(DESTINO_PUBLICO);
    return ip.empty() ? QStringLiteral("127.0.0.1") : QString::fromStdString(ip);
}

QString texto_de_vinculacion(const QString& negocio, const QString& clave, const std::optional<QString>& ip,
                             std::optional<int> puerto, const QString& dueno, const QString& usuario) {
    nlohmann::ordered_json qr;
    qr["app"] = APP.toStdString();
    qr["v"] = VERSION_PROTOCOLO;
    qr["ip"] = (ip ? *ip : ip_de_la_red()).toStdString();
    qr["puerto"] = puerto.value_or(PUERTO);
    qr["negocio"] = negocio.toStdString();
    qr["clave"] = clave.toStdString();
    if (!dueno.isEmpty()) qr["dueno"] = dueno.toStdString();
    if (!usuario.isEmpty()) qr["usuario"] = usuario.toStdString();
    // ASCII only: a QR reader may take one non-ASCII byte as Latin-1 and then read nothing at all.
    return QString::fromStdString(qr.dump(-1, ' ', true, json::error_handler_t::replace));
}

namespace {

// A double as Python's repr writes it: the shortest digits that read back the same value, in plain
// notation for exponents from -4 to 15 (a whole value keeps ".0"), otherwise as "1.5e+300", "1e-05".
void escribir_real(double d, std::string& salida) {
    if (!std::isfinite(d)) {
        salida += "null";
        return;
    }
    char buffer[64];
    const auto fin = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::scientific).ptr;
    const std::string_view texto(buffer, size_t(fin - buffer));
    const size_t e = texto.find('e');
    std::string_view mantisa = texto.substr(0, e);
    const int exponente = std::atoi(std::string(texto.substr(e + 1)).c_str());
    if (!mantisa.empty() && mantisa.front() == '-') {
        salida += '-';
        mantisa.remove_prefix(1);
    }
    std::string digitos;
    for (const char c : mantisa)
        if (c != '.') digitos += c;
    if (exponente < -4 || exponente >= 16) {
        salida += digitos.front();
        if (digitos.size() > 1) salida += '.' + digitos.substr(1);
        char exp[16];
        std::snprintf(exp, sizeof exp, "e%c%02d", exponente < 0 ? '-' : '+', std::abs(exponente));
        salida += exp;
    } else if (exponente < 0) {
        salida += "0." + std::string(size_t(-exponente - 1), '0') + digitos;
    } else {
        const size_t enteros = size_t(exponente) + 1;
        if (digitos.size() <= enteros) {
            salida += digitos + std::string(enteros - digitos.size(), '0') + ".0";
        } else {
            salida += digitos.substr(0, enteros) + '.' + digitos.substr(enteros);
        }
    }
}

// A JSON string as Python writes it with ensure_ascii off: quote, backslash and control characters
// escaped (the short forms where JSON has them), everything else as it is. Texts here are valid UTF-8:
// ours come from QString, the phone's were checked by the parser.
// Whether any of the 8 bytes of `w` is a control character, a quote or a backslash.
inline bool pide_escape(std::uint64_t w) {
    constexpr std::uint64_t unos = 0x0101010101010101ULL, altos = 0x8080808080808080ULL;
    const auto cero_en = [](std::uint64_t x) { return (x - unos) & ~x & altos; };
    const std::uint64_t control = (w - unos * 0x20) & ~w & altos;  // bytes below 0x20
    return (control | cero_en(w ^ (unos * '"')) | cero_en(w ^ (unos * '\\'))) != 0;
}

void escribir_texto(std::string_view t, std::string& salida) {
    salida += '"';
    size_t desde = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        // Plain runs are skipped eight bytes at a time.
        while (i + 8 <= t.size()) {
            std::uint64_t w;
            std::memcpy(&w, t.data() + i, 8);
            if (pide_escape(w)) break;
            i += 8;
        }
        if (i >= t.size()) break;
        const unsigned char c = static_cast<unsigned char>(t[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        salida.append(t, desde, i - desde);
        desde = i + 1;
        switch (c) {
        case '"': salida += "\\\""; break;
        case '\\': salida += "\\\\"; break;
        case '\b': salida += "\\b"; break;
        case '\f': salida += "\\f"; break;
        case '\n': salida += "\\n"; break;
        case '\r': salida += "\\r"; break;
        case '\t': salida += "\\t"; break;
        default: {
            char u[8];
            std::snprintf(u, sizeof u, "\\u%04x", c);
            salida += u;
        }
        }
    }
    salida.append(t.substr(desde));
    salida += '"';
}

void escribir_canonico(const json& v, std::string& salida, const std::vector<std::string>* sin_claves = nullptr) {
    switch (v.type()) {
    case json::value_t::object: {
        // std::map keeps the keys in byte order, which for UTF-8 is code-point order.
        salida += '{';
        bool primero = true;
        for (const auto& [clave, valor] : v.get_ref<const json::object_t&>()) {
            if (sin_claves && std::find(sin_claves->begin(), sin_claves->end(), clave) != sin_claves->end()) continue;
            if (!primero) salida += ',';
            primero = false;
            escribir_texto(clave, salida);
            salida += ':';
            escribir_canonico(valor, salida);
        }
        salida += '}';
        break;
    }
    case json::value_t::array: {
        salida += '[';
        bool primero = true;
        for (const auto& e : v) {
            if (!primero) salida += ',';
            primero = false;
            escribir_canonico(e, salida);
        }
        salida += ']';
        break;
    }
    case json::value_t::string:
        escribir_texto(v.get_ref<const std::string&>(), salida);
        break;
    case json::value_t::number_integer: {
        char b[24];
        salida.append(b, size_t(std::to_chars(b, b + sizeof b, v.get<std::int64_t>()).ptr - b));
        break;
    }
    case json::value_t::number_unsigned: {
        char b[24];
        salida.append(b, size_t(std::to_chars(b, b + sizeof b, v.get<std::uint64_t>()).ptr - b));
        break;
    }
    case json::value_t::number_float:
        escribir_real(v.get<double>(), salida);
        break;
    case json::value_t::boolean:
        salida += v.get<bool>() ? "true" : "false";
        break;
    default:
        salida += "null";
    }
}

}  // namespace

std::string _canonico(const json& datos) {
    std::string salida;
    escribir_canonico(datos, salida);
    return salida;
}

std::string _canonico_sin(const json& datos, const std::vector<std::string>& claves) {
    std::string salida;
    escribir_canonico(datos, salida, &claves);
    return salida;
}

void _anadir_canonico(const json& valor, std::string& salida) { escribir_canonico(valor, salida); }
void _anadir_texto(std::string_view texto, std::string& salida) { escribir_texto(texto, salida); }

std::optional<json> leer_json(const std::string& texto) {
    // The nesting is measured before parsing, outside strings, so a deep payload costs nothing more.
    int profundidad = 0;
    bool en_texto = false, escape = false;
    for (const char c : texto) {
        if (en_texto) {
            if (escape) escape = false;
            else if (c == '\\') escape = true;
            else if (c == '"') en_texto = false;
        } else if (c == '"') {
            en_texto = true;
        } else if (c == '[' || c == '{') {
            if (++profundidad > PROFUNDIDAD_MAXIMA) return std::nullopt;
        } else if (c == ']' || c == '}') {
            --profundidad;
        }
    }
    json valor = json::parse(texto, nullptr, /*allow_exceptions=*/false);
    if (valor.is_discarded()) return std::nullopt;
    return valor;
}

QString llave_de_sesion(const QString& clave) {
    if (clave.isEmpty()) throw ErrorValidacion(QStringLiteral("Hace falta la clave de la vinculación."));
    return QString::fromLatin1(
        QCryptographicHash::hash(clave.toUtf8(), QCryptographicHash::Sha256).toBase64(QByteArray::Base64UrlEncoding));
}

namespace {

// URL-safe Base64 with padding appended to `salida`, as Python's urlsafe_b64encode writes it.
void b64_url(const unsigned char* d, size_t n, std::string& salida) {
    static const char* const alfabeto = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    const size_t inicio = salida.size();
    salida.resize(inicio + (n + 2) / 3 * 4);
    char* o = salida.data() + inicio;
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const std::uint32_t v = std::uint32_t(d[i]) << 16 | std::uint32_t(d[i + 1]) << 8 | d[i + 2];
        o[0] = alfabeto[v >> 18];
        o[1] = alfabeto[(v >> 12) & 63];
        o[2] = alfabeto[(v >> 6) & 63];
        o[3] = alfabeto[v & 63];
        o += 4;
    }
    if (n - i == 1) {
        const std::uint32_t v = std::uint32_t(d[i]) << 16;
        o[0] = alfabeto[v >> 18];
        o[1] = alfabeto[(v >> 12) & 63];
        o[2] = o[3] = '=';
    } else if (n - i == 2) {
        const std::uint32_t v = std::uint32_t(d[i]) << 16 | std::uint32_t(d[i + 1]) << 8;
        o[0] = alfabeto[v >> 18];
        o[1] = alfabeto[(v >> 12) & 63];
        o[2] = alfabeto[(v >> 6) & 63];
        o[3] = '=';
    }
}

// The token's text, assembled in one buffer: version, time, IV, ciphertext, MAC.
std::string sellar_texto(const QString& llave, const char* datos, size_t largo, std::uint64_t segundos,
                         const QByteArray& iv) {
    const auto llaves = llaves_de(llave);
    if (!llaves || iv.size() != LARGO_IV) throw ErrorValidacion(MENSAJE_NO_VINCULADO);
    std::string token;
    token.reserve(CABECERA + largo + 16 + LARGO_MAC);
    token += char(VERSION_FERNET);
    for (int i = 7; i >= 0; --i) token += char((segundos >> (8 * i)) & 0xff);
    token.append(iv.constData(), size_t(iv.size()));
    Contexto ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    const auto* k = reinterpret_cast<const unsigned char*>(llaves->cifrado.constData());
    const auto* v = reinterpret_cast<const unsigned char*>(iv.constData());
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, k, v) != 1)
        throw ErrorOperacional(QStringLiteral("No se pudo cifrar el sobre."));
    token.resize(CABECERA + largo + 16);
    auto* s = reinterpret_cast<unsigned char*>(token.data() + CABECERA);
    int n1 = 0, n2 = 0;
    if (EVP_EncryptUpdate(ctx.get(), s, &n1, reinterpret_cast<const unsigned char*>(datos), int(largo)) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), s + n1, &n2) != 1)
        throw ErrorOperacional(QStringLiteral("No se pudo cifrar el sobre."));
    token.resize(size_t(CABECERA + n1 + n2));
    const QByteArray mac = hmac(llaves->firma, token.data(), qsizetype(token.size()));
    token.append(mac.constData(), size_t(mac.size()));
    std::string texto;
    b64_url(reinterpret_cast<const unsigned char*>(token.data()), token.size(), texto);
    return texto;
}

}  // namespace

QByteArray _sellar_token(const QString& llave, const QByteArray& datos, std::uint64_t segundos, const QByteArray& iv) {
    return QByteArray::fromStdString(sellar_texto(llave, datos.constData(), size_t(datos.size()), segundos, iv));
}

std::optional<QByteArray> _abrir_token(const QString& llave, const QByteArray& token) {
    const auto llaves = llaves_de(llave);
    if (!llaves) return std::nullopt;
    const auto bytes = b64_url_estricto(token);
    if (!bytes || bytes->size() < CABECERA + 16 + LARGO_MAC) return std::nullopt;
    if (static_cast<unsigned char>(bytes->at(0)) != VERSION_FERNET) return std::nullopt;
    const qsizetype firmado = bytes->size() - LARGO_MAC;
    const QByteArray mac = hmac(llaves->firma, bytes->constData(), firmado);
    // The MAC is checked in constant time, and before anything is decrypted.
    if (CRYPTO_memcmp(mac.constData(), bytes->constData() + firmado, LARGO_MAC) != 0) return std::nullopt;
    const qsizetype largo = firmado - CABECERA;
    if (largo % 16 != 0) return std::nullopt;
    return aes_cbc(false, llaves->cifrado, bytes->mid(9, LARGO_IV), bytes->constData() + CABECERA, largo);
}

json envolver_con_llave(const QString& tipo, const json& datos, const QString& llave) {
    return envolver_canonico(tipo, _canonico(datos), llave);
}

json envolver_canonico(const QString& tipo, const std::string& canonico, const QString& llave) {
    const auto segundos = std::uint64_t(reloj::ahora().toSecsSinceEpoch());
    json sobre = {{"tipo", tipo.toStdString()}, {"version", VERSION_PROTOCOLO}, {"cifrado", {{"kdf", KDF_SESION.toStdString()}}}};
    // Moved in, not copied: a snapshot's token runs to megabytes.
    sobre["carga"] = sellar_texto(llave, canonico.data(), canonico.size(), segundos, aleatorios(LARGO_IV));
    return sobre;
}

json abrir_con_llave(const json& sobre, const QString& llave) {
    if (!sobre.is_object()) throw ErrorValidacion(MENSAJE_NO_ES_SOBRE);
    const auto carga = sobre.find("carga");
    if (carga == sobre.end() || !carga->is_string()) throw ErrorValidacion(MENSAJE_NO_ES_SOBRE);
    const auto cifrado = sobre.find("cifrado");
    bool kdf_nuestro = false;
    if (cifrado != sobre.end() && cifrado->is_object()) {
        const auto kdf = cifrado->find("kdf");
        kdf_nuestro = kdf != cifrado->end() && kdf->is_string() && kdf->get_ref<const std::string&>() == KDF_SESION.toStdString();
    }
    if (!kdf_nuestro) throw ErrorValidacion(MENSAJE_OTRA_VINCULACION);
    const std::string& token = carga->get_ref<const std::string&>();
    if (!solo_ascii(token)) throw ErrorValidacion(MENSAJE_NO_VINCULADO);
    const auto claro = _abrir_token(llave, QByteArray::fromStdString(token));
    if (!claro) throw ErrorValidacion(MENSAJE_NO_VINCULADO);
    auto datos = leer_json(claro->toStdString());
    if (!datos || !datos->is_object()) throw ErrorValidacion(MENSAJE_NO_SE_ENTIENDE);
    return std::move(*datos);
}

}  // namespace servidor_movil

// ==================================================================== the server

#include "services/movil.h"

#include <QSet>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace servidor_movil {
namespace {

json error_json(const QString& mensaje) { return json{{"error", mensaje.toStdString()}}; }

const char* razon(int estado) {
    switch (estado) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 413: return "Payload Too Large";
    case 501: return "Not Implemented";
    default: return "Internal Server Error";
    }
}

bool decimal_simple(const std::string& t) {
    if (t.empty() || t.size() > 18) return false;
    return std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string recortado(const std::string& t) {
    const auto a = t.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    const auto b = t.find_last_not_of(" \t\r");
    return t.substr(a, b - a + 1);
}

// The server thread's own Database, opened at its first request; nothing on any other thread.
thread_local std::unique_ptr<Database>* db_del_servidor = nullptr;

}  // namespace

std::optional<Cabecera> _leer_cabecera(const std::string& texto) {
    std::vector<std::string> lineas;
    size_t desde = 0;
    while (desde <= texto.size()) {
        size_t fin = texto.find('\n', desde);
        if (fin == std::string::npos) fin = texto.size();
        std::string l = texto.substr(desde, fin - desde);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lineas.push_back(std::move(l));
        desde = fin + 1;
    }
    while (!lineas.empty() && lineas.back().empty()) lineas.pop_back();
    if (lineas.empty()) return std::nullopt;
    const std::string& primera = lineas.front();
    const size_t e1 = primera.find(' ');
    const size_t e2 = e1 == std::string::npos ? std::string::npos : primera.find(' ', e1 + 1);
    if (e1 == std::string::npos || e2 == std::string::npos || e1 == 0 || e2 == e1 + 1) return std::nullopt;
    const std::string version = primera.substr(e2 + 1);
    if (version.rfind("HTTP/", 0) != 0 || version.find(' ') != std::string::npos) return std::nullopt;
    Cabecera c;
    c.metodo = QString::fromLatin1(primera.substr(0, e1));
    c.ruta = QString::fromUtf8(primera.substr(e1 + 1, e2 - e1 - 1));
    for (size_t i = 1; i < lineas.size(); ++i) {
        const std::string& l = lineas[i];
        const size_t dos = l.find(':');
        if (dos == std::string::npos || dos == 0) return std::nullopt;
        std::string nombre = l.substr(0, dos);
        std::transform(nombre.begin(), nombre.end(), nombre.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
        const std::string valor = recortado(l.substr(dos + 1));
        if (nombre == "transfer-encoding") return std::nullopt;
        if (nombre == "content-length") {
            // One plain decimal number: a sign, a second different value or anything else is unreadable,
            // and an unreadable length counts as none.
            const qint64 n = decimal_simple(valor) ? std::stoll(valor) : 0;
            c.largo = c.largo && *c.largo != n ? 0 : n;
        }
    }
    return c;
}

std::string _texto_de_respuesta(const Respuesta& r) {
    const std::string cuerpo = _canonico(r.cuerpo);
    std::string t = "HTTP/1.0 " + std::to_string(r.estado) + " " + razon(r.estado) +
                    "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                    std::to_string(cuerpo.size()) + "\r\nConnection: close\r\n\r\n";
    t.reserve(t.size() + cuerpo.size());
    t += cuerpo;
    return t;
}

namespace {

using Reloj = std::chrono::steady_clock;

// What a request is, once enough of it has arrived: a reply known without the store, or a request that
// the store serves (/quien, or an envelope for one of the two paths).
struct Pedido {
    enum class Que { Falta, Respuesta, Quien, Sobre };
    Que que = Que::Falta;
    Respuesta respuesta{};
    QString ruta{};
    json sobre{};
};

Pedido contestar(int estado, const QString& mensaje) {
    return {Pedido::Que::Respuesta, {estado, error_json(mensaje)}, {}, {}};
}

// One request read as its bytes come, with the limits of the table: a head of at most
// MAX_BYTES_CABECERA; a body only where one is taken, and only of the declared length.
class LectorDePedido {
public:
    // Takes the next bytes; once the request is known, what it is (and nothing more is to be read).
    Pedido anadir(const char* datos, size_t n) {
        empezado_ = empezado_ || n > 0;
        leido_.append(datos, n);
        if (largo_ < 0) {
            const size_t crlf = leido_.find("\r\n\r\n"), lf = leido_.find("\n\n");
            const size_t fin = std::min(crlf, lf);
            if (fin == std::string::npos)
                return leido_.size() > size_t(MAX_BYTES_CABECERA) ? contestar(400, MENSAJE_NO_SE_ENTIENDE) : Pedido{};
            if (fin > size_t(MAX_BYTES_CABECERA)) return contestar(400, MENSAJE_NO_SE_ENTIENDE);
            const auto cabecera = _leer_cabecera(leido_.substr(0, fin));
            if (!cabecera) return contestar(400, MENSAJE_NO_SE_ENTIENDE);
            leido_.erase(0, fin + (fin == crlf ? 4 : 2));
            if (cabecera->metodo == QStringLiteral("GET"))
                return cabecera->ruta == RUTA_QUIEN ? Pedido{Pedido::Que::Quien, {}, {}, {}}
                                                    : contestar(404, MENSAJE_NO_EXISTE);
            if (cabecera->metodo != QStringLiteral("POST")) return contestar(501, MENSAJE_METODO);
            const qint64 largo = cabecera->largo.value_or(0);
            ruta_ = cabecera->ruta;
            if (ruta_ != RUTA_FOTO && ruta_ != RUTA_BANDEJA) {
                // Another path: a small body is read and dropped before the answer.
                if (largo <= 0 || largo > MAX_BYTES_PEDIDO) return contestar(404, MENSAJE_NO_EXISTE);
                descartar_ = true;
            } else if (largo <= 0) {
                return contestar(400, MENSAJE_SIN_TAMANO);
            } else if (largo > (ruta_ == RUTA_BANDEJA ? MAX_BYTES_BANDEJA : MAX_BYTES_PEDIDO)) {
                return contestar(413, MENSAJE_DEMASIADO_GRANDE);  // without reading the body
            }
            largo_ = largo;
            leido_.reserve(size_t(largo));
        }
        if (qint64(leido_.size()) < largo_) return {};
        leido_.resize(size_t(largo_));
        if (descartar_) return contestar(404, MENSAJE_NO_EXISTE);
        auto sobre = leer_json(leido_);
        if (!sobre) return contestar(400, MENSAJE_NO_SE_ENTIENDE);
        return {Pedido::Que::Sobre, {}, ruta_, std::move(*sobre)};
    }
    bool empezado() const { return empezado_; }
    // The body length declared, once the head is read; 0 before or without one.
    qint64 cuerpo_declarado() const { return std::max<qint64>(largo_, 0); }

private:
    std::string leido_{};
    bool empezado_ = false;
    qint64 largo_ = -1;  // -1 while the head is read
    bool descartar_ = false;
    QString ruta_{};
};

std::chrono::milliseconds a_ritmo(qint64 bytes, const Plazos& p) {
    return std::chrono::milliseconds(bytes * 1000 / std::max<qint64>(1, p.bytes_por_segundo));
}

// One connection: reading its request, waiting for the store, or sending its reply. Its socket is
// closed by whoever drives it.
struct Conexion {
    enum class Fase { Leyendo, EnElAlmacen, Enviando };
    Conexion(plataforma::Socket s_, std::uint64_t id_, const Plazos& p)
        : s(s_), id(id_), abierta(Reloj::now()), actividad(abierta), limite(abierta + std::chrono::milliseconds(p.ms_pedido)) {}
    plataforma::Socket s;
    std::uint64_t id;
    Fase fase = Fase::Leyendo;
    Reloj::time_point abierta, actividad, limite;  // no limit while the store has it
    LectorDePedido lector{};
    std::string salida{};
    size_t enviado = 0;
    bool cerrar = false;
};

enum class Paso { Sigue, Listo, Cerrar };

// Reads what has arrived, at most a few hundred KiB a turn so that one fast sender does not hold the
// others; Listo once the request is known (in `pedido`), Cerrar when the phone left or broke off first.
Paso leer(Conexion& c, const Plazos& p, Pedido& pedido) {
    char buffer[16384];
    for (int vuelta = 0; vuelta < 16; ++vuelta) {
        const long r = plataforma::recibir_ya(c.s, buffer, sizeof buffer);
        if (r == plataforma::ESPERA) return Paso::Sigue;
        if (r <= 0) return Paso::Cerrar;
        c.actividad = Reloj::now();
        pedido = c.lector.anadir(buffer, size_t(r));
        if (pedido.que != Pedido::Que::Falta) return Paso::Listo;
        // Once the head is read, the deadline takes in the time the declared body needs.
        c.limite = c.abierta + std::chrono::milliseconds(p.ms_pedido) + a_ritmo(c.lector.cuerpo_declarado(), p);
    }
    return Paso::Sigue;
}

void a_enviar(Conexion& c, std::string texto, const Plazos& p) {
    c.fase = Conexion::Fase::Enviando;
    c.salida = std::move(texto);
    c.enviado = 0;
    c.limite = Reloj::now() + std::max<Reloj::duration>(std::chrono::milliseconds(p.ms_respuesta),
                                                         a_ritmo(qint64(c.salida.size()), p));
}

// Sends what the connection takes now; Listo once the whole reply is out.
Paso escribir(Conexion& c) {
    while (c.enviado < c.salida.size()) {
        const long r = plataforma::enviar_ya(c.s, c.salida.data() + c.enviado, c.salida.size() - c.enviado);
        if (r == plataforma::ESPERA) return Paso::Sigue;
        if (r <= 0) return Paso::Cerrar;
        c.enviado += size_t(r);
        c.actividad = Reloj::now();
    }
    return Paso::Listo;
}

int ms_hasta(Reloj::time_point desde, Reloj::time_point hasta) {
    using namespace std::chrono;
    if (hasta <= desde) return 0;
    return int(std::min<long long>(duration_cast<milliseconds>(hasta - desde).count() + 1, 1000));
}

// A request for the store, and the reply it gave, between the two threads.
struct Trabajo {
    std::uint64_t conexion;
    Pedido pedido;
};
struct Hecho {
    std::uint64_t conexion;
    std::string texto;
};

// One switching on: the listener, the two threads and what passes between them.
struct Marcha {
    plataforma::Socket oyente = plataforma::SIN_SOCKET;
    plataforma::Despertador despertador{};
    std::atomic<bool> apagando{false};
    std::atomic<bool> viva{true};  // false once the connection thread has ended
    std::promise<void> oyente_cerrado{};
    std::future<void> oyente_cerrado_f = oyente_cerrado.get_future();
    std::promise<void> red_termino{}, almacen_termino{};
    std::future<void> red_termino_f = red_termino.get_future(), almacen_termino_f = almacen_termino.get_future();
    std::thread red{}, almacen{};

    std::mutex m;  // guards the three below
    std::condition_variable hay_trabajo;
    std::deque<Trabajo> trabajos;
    std::deque<Hecho> hechos;
    bool sin_mas = false;  // the connections are gone: what is still queued has no one to answer

    // On the connection thread only.
    void cerrar_oyente() {
        if (oyente == plataforma::SIN_SOCKET) return;
        plataforma::cerrar(oyente);
        oyente = plataforma::SIN_SOCKET;
        oyente_cerrado.set_value();
    }
};

}  // namespace

struct ServidorMovil::Nucleo {
    QString ruta_db;
    RutaDelLogo ruta_del_logo;
    Plazos plazos;
    std::atomic<int> puerto{PUERTO};
    mutable std::mutex candado;  // the log lists and the waiting sales already logged
    QStringList bitacora, historia;
    QSet<QString> esperas;
    std::atomic<quint64> cambios{0};
    std::atomic<int> abiertas{0}, enviando{0};

    mutable std::mutex control;  // the running state and the reason of the last failure
    std::shared_ptr<Marcha> marcha;
    QString motivo;

    // A Database for the calling thread: the store thread's own, or one for this use alone.
    struct Prestada {
        Database* db = nullptr;
        std::unique_ptr<Database> propia{};
    };
    Prestada base_del_hilo() {
        Prestada p;
        if (db_del_servidor) {
            if (!*db_del_servidor) *db_del_servidor = std::make_unique<Database>(ruta_db);
            p.db = db_del_servidor->get();
        } else {
            p.propia = std::make_unique<Database>(ruta_db);
            p.db = p.propia.get();
        }
        return p;
    }

    void anotar(const QString& texto) {
        const QString linea = reloj::ahora().toString(QStringLiteral("HH:mm")) + QStringLiteral("  ") + texto;
        std::lock_guard<std::mutex> g(candado);
        bitacora.append(linea);
        historia.append(linea);
        while (historia.size() > 200) historia.removeFirst();
    }

    void anotar_acuse(const json& bandeja, const json& acuse) {
        QString quien = bandeja.is_object() && bandeja.contains("telefono") && bandeja["telefono"].is_string()
                            ? QString::fromStdString(bandeja["telefono"].get<std::string>()).trimmed()
                            : QString();
        quien = quien.left(80);
        if (quien.isEmpty()) quien = QStringLiteral("Un teléfono");
        for (const json& i : acuse["procesadas"]) {
            if (i.value("repetida", false)) continue;
            const QString resultado = QString::fromStdString(i.value("resultado", std::string()));
            const QString mensaje = QString::fromStdString(i.value("mensaje", std::string()));
            if (resultado == movil::EN_ESPERA) {
                const QString uuid = QString::fromStdString(i.value("uuid", std::string()));
                bool nueva = false;
                {
                    std::lock_guard<std::mutex> g(candado);
                    nueva = !esperas.contains(uuid);
                    esperas.insert(uuid);
                }
                if (nueva)
                    anotar(QStringLiteral("%1 tiene una venta esperando: no hay turno de caja abierto. Entra sola al "
                                          "abrirlo.")
                               .arg(quien));
            } else if (resultado == movil::APLICADA || resultado == movil::CON_AVISO) {
                const QString texto = i.contains("texto") ? QString::fromStdString(i["texto"].get<std::string>())
                                                          : QStringLiteral("lo dejó como estaba");
                anotar(QStringLiteral("%1 %2.").arg(quien, texto));
                if (!mensaje.isEmpty()) anotar(QStringLiteral("   ⚠ ") + mensaje);
            } else {
                anotar(QStringLiteral("%1 mandó algo que no se aplicó: %2").arg(quien, mensaje));
            }
        }
    }

    static Respuesta fallo(const std::exception& e, Nucleo& n) {
        // The reply names the kind of failure only; the detail stays in the log.
        const bool ocupada = dynamic_cast<const ErrorOperacional*>(&e) &&
                             QString::fromUtf8(e.what()).contains(QStringLiteral("locked"));
        n.anotar(QStringLiteral("Falló una petición del teléfono: %1").arg(QString::fromUtf8(e.what())));
        return {500, error_json(QStringLiteral("La computadora no pudo con eso: %1")
                                    .arg(ocupada ? QStringLiteral("la base de datos está ocupada")
                                                 : QStringLiteral("error interno")))};
    }

    Respuesta atender(const QString& ruta, const json& sobre) {
        try {
            Prestada p = base_del_hilo();
            Database& db = *p.db;
            const QString llave = llave_de_sesion(clave_de_vinculacion(db));
            json datos;
            try {
                datos = abrir_con_llave(sobre, llave);
            } catch (const ErrorValidacion& e) {
                return {403, error_json(e.mensaje())};
            }
            if (ruta == RUTA_FOTO) {
                std::optional<QString> logo;
                try {
                    if (ruta_del_logo) logo = ruta_del_logo(db);
                } catch (...) {
                    // A failing logo path costs only the logo.
                }
                return {200, envolver_canonico(TIPO_FOTO, movil::responder_pedido_canonico(db, datos, std::nullopt, logo), llave)};
            }
            if (ruta == RUTA_BANDEJA) {
                json acuse;
                try {
                    acuse = movil::aplicar_bandeja(db, datos);
                } catch (const ErrorValidacion& e) {
                    return {400, error_json(e.mensaje())};
                }
                anotar_acuse(datos, acuse);
                if (movil::hubo_cambios(acuse)) ++cambios;
                return {200, envolver_con_llave(TIPO_ACUSE, acuse, llave)};
            }
            return {404, error_json(MENSAJE_NO_EXISTE)};
        } catch (const std::exception& e) {
            return fallo(e, *this);
        }
    }

    QString nombre_negocio() {
        Prestada p = base_del_hilo();
        return p.db->get_config(QStringLiteral("nombre_farmacia"), QStringLiteral("Mi Veterinaria"));
    }

    // The reply to a request the store serves, as bytes.
    std::string servir(const Pedido& pedido) {
        if (pedido.que == Pedido::Que::Sobre) return _texto_de_respuesta(atender(pedido.ruta, pedido.sobre));
        try {
            return _texto_de_respuesta(
                {200, json{{"tipo", RESPUESTA.toStdString()}, {"version", VERSION_PROTOCOLO}, {"negocio", nombre_negocio().toStdString()}}});
        } catch (const std::exception& e) {
            return _texto_de_respuesta(fallo(e, *this));
        }
    }

    // One connection driven to its end on the calling thread.
    void atender_conexion(plataforma::Socket s) {
        if (!plataforma::sin_bloqueo(s)) return;
        Conexion c(s, 0, plazos);
        for (;;) {
            const auto ahora = Reloj::now();
            if (ahora >= c.limite) return;  // past its deadline: closed without more
            std::vector<plataforma::Espera> e{{s, c.fase == Conexion::Fase::Leyendo, c.fase == Conexion::Fase::Enviando}};
            plataforma::esperar_varios(e, ms_hasta(ahora, c.limite));
            if (!e[0].lista) continue;
            if (c.fase == Conexion::Fase::Leyendo) {
                Pedido pedido;
                const Paso paso = leer(c, plazos, pedido);
                if (paso == Paso::Cerrar) return;
                if (paso == Paso::Listo)
                    a_enviar(c, pedido.que == Pedido::Que::Respuesta ? _texto_de_respuesta(pedido.respuesta) : servir(pedido), plazos);
            } else if (escribir(c) != Paso::Sigue) {
                return;
            }
        }
    }

    // The store thread: whole requests, one at a time, in the order they arrived.
    static void servir_almacen(std::shared_ptr<Nucleo> n, std::shared_ptr<Marcha> m) {
        std::unique_ptr<Database> propia;
        db_del_servidor = &propia;
        for (;;) {
            Trabajo t;
            {
                std::unique_lock<std::mutex> g(m->m);
                m->hay_trabajo.wait(g, [&] { return !m->trabajos.empty() || m->sin_mas; });
                if (m->sin_mas) break;
                t = std::move(m->trabajos.front());
                m->trabajos.pop_front();
            }
            std::string texto;
            try {
                texto = n->servir(t.pedido);
            } catch (const std::exception& e) {
                texto = _texto_de_respuesta(fallo(e, *n));
            }
            {
                std::lock_guard<std::mutex> g(m->m);
                m->hechos.push_back({t.conexion, std::move(texto)});
            }
            m->despertador.despertar();
        }
        propia.reset();
        db_del_servidor = nullptr;
        m->almacen_termino.set_value();
    }

    // The connection thread: every open connection's bytes, each within its deadlines.
    static void servir_red(std::shared_ptr<Nucleo> n, std::shared_ptr<Marcha> m) {
        try {
            n->bucle(*m);
        } catch (...) {
            // Out of memory or the like: the server stops, and says so by being off.
        }
        m->cerrar_oyente();
        {
            std::lock_guard<std::mutex> g(m->m);
            m->sin_mas = true;
        }
        m->hay_trabajo.notify_all();
        n->abiertas = 0;
        n->enviando = 0;
        m->viva = false;
        m->red_termino.set_value();
    }

    void bucle(Marcha& m) {
        using Fase = Conexion::Fase;
        std::vector<std::unique_ptr<Conexion>> conexiones;
        struct Cierre {
            ~Cierre() {
                for (auto& c : *lista) plataforma::cerrar(c->s);
            }
            std::vector<std::unique_ptr<Conexion>>* lista;
        } cierre{&conexiones};
        std::uint64_t siguiente = 0;
        Reloj::time_point oyente_en_pausa_hasta{};
        std::optional<Reloj::time_point> fin_de_gracia;
        std::vector<plataforma::Espera> esperas;
        std::vector<Conexion*> de_la_espera;
        const auto quitar_cerradas = [&] {
            std::erase_if(conexiones, [](const std::unique_ptr<Conexion>& c) {
                if (c->cerrar) plataforma::cerrar(c->s);
                return c->cerrar;
            });
        };
        for (;;) {
            auto ahora = Reloj::now();
            if (m.apagando && !fin_de_gracia) {
                m.cerrar_oyente();  // the port is free for the next server at once
                fin_de_gracia = ahora + std::chrono::milliseconds(MILISEGUNDOS_PARA_APAGAR);
            }
            if (fin_de_gracia) {
                // Switching off: what had begun to arrive and what is in the store are waited for; a
                // reply goes out as far as the connection takes it now, and the rest is cut.
                for (auto& c : conexiones) {
                    if (c->fase == Fase::Enviando) escribir(*c);
                    c->cerrar = c->cerrar || c->fase == Fase::Enviando || (c->fase == Fase::Leyendo && !c->lector.empezado());
                }
                quitar_cerradas();
                if (conexiones.empty() || ahora >= *fin_de_gracia) return;
            }

            esperas.clear();
            de_la_espera.clear();
            esperas.push_back({m.despertador.para_esperar(), true, false});
            const bool con_oyente = m.oyente != plataforma::SIN_SOCKET && ahora >= oyente_en_pausa_hasta;
            if (con_oyente) esperas.push_back({m.oyente, true, false});
            Reloj::time_point proximo = ahora + std::chrono::seconds(1);
            if (fin_de_gracia) proximo = std::min(proximo, *fin_de_gracia);
            if (m.oyente != plataforma::SIN_SOCKET && !con_oyente) proximo = std::min(proximo, oyente_en_pausa_hasta);
            for (auto& c : conexiones) {
                // One the store has is not watched: a phone that hung up meanwhile is seen at the reply.
                if (c->fase == Fase::EnElAlmacen) continue;
                esperas.push_back({c->s, c->fase == Fase::Leyendo, c->fase == Fase::Enviando});
                de_la_espera.push_back(c.get());
                proximo = std::min(proximo, c->limite);
            }
            plataforma::esperar_varios(esperas, ms_hasta(ahora, proximo));
            ahora = Reloj::now();

            if (esperas[0].lista) m.despertador.vaciar();
            std::deque<Hecho> hechos;
            {
                std::lock_guard<std::mutex> g(m.m);
                hechos.swap(m.hechos);
            }
            for (Hecho& h : hechos) {
                const auto c = std::find_if(conexiones.begin(), conexiones.end(),
                                            [&](const std::unique_ptr<Conexion>& x) { return x->id == h.conexion; });
                if (c == conexiones.end() || (*c)->fase != Fase::EnElAlmacen) continue;
                a_enviar(**c, std::move(h.texto), plazos);
                if (escribir(**c) != Paso::Sigue) (*c)->cerrar = true;
            }

            const size_t primera = con_oyente ? 2 : 1;
            for (size_t i = primera; i < esperas.size(); ++i) {
                if (!esperas[i].lista) continue;
                Conexion& c = *de_la_espera[i - primera];
                if (c.cerrar) continue;
                if (c.fase == Fase::Enviando) {
                    c.cerrar = escribir(c) != Paso::Sigue;
                    continue;
                }
                Pedido pedido;
                const Paso paso = leer(c, plazos, pedido);
                if (paso == Paso::Cerrar) {
                    c.cerrar = true;
                } else if (paso == Paso::Listo && pedido.que == Pedido::Que::Respuesta) {
                    a_enviar(c, _texto_de_respuesta(pedido.respuesta), plazos);
                    c.cerrar = escribir(c) != Paso::Sigue;
                } else if (paso == Paso::Listo) {
                    c.fase = Fase::EnElAlmacen;
                    {
                        std::lock_guard<std::mutex> g(m.m);
                        m.trabajos.push_back({c.id, std::move(pedido)});
                    }
                    m.hay_trabajo.notify_one();
                }
            }
            for (auto& c : conexiones)
                if (c->fase != Fase::EnElAlmacen && ahora >= c->limite) c->cerrar = true;  // past its deadline
            quitar_cerradas();

            if (con_oyente && esperas[1].lista && !m.apagando) {
                for (;;) {
                    bool fallo_al_aceptar = false;
                    const plataforma::Socket s = plataforma::aceptar_ya(m.oyente, fallo_al_aceptar);
                    if (s == plataforma::SIN_SOCKET) {
                        // Out of descriptors, say: the waiting connection stays queued; look again shortly.
                        if (fallo_al_aceptar) oyente_en_pausa_hasta = ahora + std::chrono::milliseconds(100);
                        break;
                    }
                    if (conexiones.size() >= size_t(std::max(1, plazos.max_conexiones))) {
                        // Full: the connection idle the longest makes room (never one the store has).
                        auto viejo = conexiones.end();
                        for (auto it = conexiones.begin(); it != conexiones.end(); ++it)
                            if ((*it)->fase != Fase::EnElAlmacen && (viejo == conexiones.end() || (*it)->actividad < (*viejo)->actividad))
                                viejo = it;
                        if (viejo == conexiones.end()) {
                            plataforma::cerrar(s);
                            continue;
                        }
                        plataforma::cerrar((*viejo)->s);
                        conexiones.erase(viejo);
                    }
                    conexiones.push_back(std::make_unique<Conexion>(s, ++siguiente, plazos));
                }
            }
            abiertas = int(conexiones.size());
            enviando = int(std::count_if(conexiones.begin(), conexiones.end(),
                                         [](const std::unique_ptr<Conexion>& c) { return c->fase == Fase::Enviando; }));
        }
    }
};

ServidorMovil::ServidorMovil(Database& db, int puerto, RutaDelLogo ruta_del_logo, Plazos plazos)
    : nucleo_(std::make_shared<Nucleo>()) {
    nucleo_->ruta_db = db.db_name;
    nucleo_->ruta_del_logo = std::move(ruta_del_logo);
    nucleo_->plazos = plazos;
    nucleo_->puerto = puerto;
}

ServidorMovil::~ServidorMovil() { apagar(); }

bool ServidorMovil::encendido() const {
    std::lock_guard<std::mutex> g(nucleo_->control);
    return nucleo_->marcha && nucleo_->marcha->viva;
}

void ServidorMovil::encender() {
    std::lock_guard<std::mutex> g(nucleo_->control);
    if (nucleo_->marcha && nucleo_->marcha->viva) return;
    const auto fallar = [&](const QString& razon) {
        nucleo_->motivo = QStringLiteral("No se pudo abrir el puerto %1: %2").arg(nucleo_->puerto.load()).arg(razon);
        throw ErrorOperacional(nucleo_->motivo);
    };
    if (nucleo_->marcha) {
        // Its connection thread ended on its own: what is left of it goes first.
        std::shared_ptr<Marcha> vieja = std::move(nucleo_->marcha);
        if (vieja->red.joinable()) vieja->red.join();
        if (vieja->almacen.joinable()) vieja->almacen.detach();
    }
    int real = 0;
    std::string error;
    auto m = std::make_shared<Marcha>();
    if (!m->despertador.valido()) fallar(QStringLiteral("el sistema no dio cómo avisar al hilo del servidor"));
    m->oyente = plataforma::escuchar(nucleo_->puerto, real, error);
    if (m->oyente == plataforma::SIN_SOCKET) fallar(QString::fromLocal8Bit(error.c_str()));
    try {
        m->almacen = std::thread(&Nucleo::servir_almacen, nucleo_, m);
        m->red = std::thread(&Nucleo::servir_red, nucleo_, m);
    } catch (const std::system_error& e) {
        if (m->almacen.joinable()) {
            {
                std::lock_guard<std::mutex> c(m->m);
                m->sin_mas = true;
            }
            m->hay_trabajo.notify_all();
            m->almacen.join();
        }
        m->cerrar_oyente();
        fallar(QString::fromLocal8Bit(e.what()));
    }
    nucleo_->puerto = real;
    nucleo_->motivo.clear();
    nucleo_->marcha = std::move(m);
}

void ServidorMovil::apagar() {
    std::lock_guard<std::mutex> g(nucleo_->control);
    std::shared_ptr<Marcha> m = std::move(nucleo_->marcha);
    if (!m) return;
    const auto limite = Reloj::now() + std::chrono::milliseconds(MILISEGUNDOS_PARA_APAGAR);
    m->apagando = true;
    m->despertador.despertar();
    // The connection thread never waits on the store, so the port is let go at once.
    m->oyente_cerrado_f.wait_until(limite);
    const auto esperar = [&](std::thread& hilo, std::future<void>& termino) {
        if (!hilo.joinable()) return;
        if (termino.wait_until(limite) == std::future_status::ready)
            hilo.join();
        else
            hilo.detach();  // still busy: it holds what it uses by shared ownership and ends on its own
    };
    esperar(m->red, m->red_termino_f);
    esperar(m->almacen, m->almacen_termino_f);
}

int ServidorMovil::puerto() const { return nucleo_->puerto; }
QString ServidorMovil::direccion() const { return QStringLiteral("%1:%2").arg(ip_de_la_red()).arg(nucleo_->puerto.load()); }
QString ServidorMovil::motivo_apagado() const {
    std::lock_guard<std::mutex> g(nucleo_->control);
    return nucleo_->motivo;
}
QString ServidorMovil::nombre_negocio() { return nucleo_->nombre_negocio(); }
void ServidorMovil::anotar(const QString& texto) { nucleo_->anotar(texto); }
QStringList ServidorMovil::historial() const {
    std::lock_guard<std::mutex> g(nucleo_->candado);
    return nucleo_->historia;
}
QStringList ServidorMovil::recoger_bitacora() {
    std::lock_guard<std::mutex> g(nucleo_->candado);
    QStringList r;
    r.swap(nucleo_->bitacora);
    return r;
}
QStringList ServidorMovil::tomar_historial() {
    std::lock_guard<std::mutex> g(nucleo_->candado);
    nucleo_->bitacora.clear();
    return nucleo_->historia;
}
Respuesta ServidorMovil::atender(const QString& ruta, const json& sobre) { return nucleo_->atender(ruta, sobre); }
void ServidorMovil::atender_conexion(std::intptr_t conexion) { nucleo_->atender_conexion(conexion); }
quint64 ServidorMovil::cambios() const { return nucleo_->cambios; }
int ServidorMovil::conexiones_abiertas() const { return nucleo_->abiertas; }
int ServidorMovil::respuestas_en_curso() const { return nucleo_->enviando; }

}  // namespace servidor_movil
