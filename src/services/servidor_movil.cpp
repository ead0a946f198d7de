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

QString clave_de_vinculacion(Database& db) {
    // The write lock first: two connections (pairing screen, server thread) asking at once must end up
    // holding the same key, so the one that finds none creates it while the other waits.
    return db.en_una_transaccion([&] {
        db.reservar_escritura();
        const QString guardada = db.get_config(CONFIG_CLAVE);
        if (guardada.isEmpty()) {
            const QString nueva = clave_nueva();
            db.set_config(CONFIG_CLAVE, seguridad::cifrar_texto(nueva));
            return nueva;
        }
        const QString clave = seguridad::descifrar_texto(guardada);
        if (clave == guardada && parece_clave_en_claro(guardada)) {
            try {
                db.set_config(CONFIG_CLAVE, seguridad::cifrar_texto(clave));
            } catch (const ErrorOperacional&) {
                // Protection unavailable: the key stays as it was stored, the phones keep working.
            }
        }
        return clave;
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
void escribir_texto(const std::string& t, std::string& salida) {
    salida += '"';
    size_t desde = 0;
    for (size_t i = 0; i < t.size(); ++i) {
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
    salida.append(t, desde, std::string::npos);
    salida += '"';
}

void escribir_canonico(const json& v, std::string& salida, const std::vector<std::string>* sin_claves = nullptr) {
    switch (v.type()) {
    case json::value_t::object: {
        // std::map keeps the keys in byte order, which for UTF-8 is code-point order.
        salida += '{';
        bool primero = true;
        for (const auto& [clave, valor] : v.items()) {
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

QByteArray _sellar_token(const QString& llave, const QByteArray& datos, std::uint64_t segundos, const QByteArray& iv) {
    const auto llaves = llaves_de(llave);
    if (!llaves || iv.size() != LARGO_IV) throw ErrorValidacion(MENSAJE_NO_VINCULADO);
    const auto cifrado = aes_cbc(true, llaves->cifrado, iv, datos.constData(), datos.size());
    if (!cifrado) throw ErrorOperacional(QStringLiteral("No se pudo cifrar el sobre."));
    QByteArray token;
    token.reserve(CABECERA + cifrado->size() + LARGO_MAC);
    token.append(char(VERSION_FERNET));
    for (int i = 7; i >= 0; --i) token.append(char((segundos >> (8 * i)) & 0xff));
    token.append(iv);
    token.append(*cifrado);
    token.append(hmac(llaves->firma, token.constData(), token.size()));
    return token.toBase64(QByteArray::Base64UrlEncoding);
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
    const QByteArray claro = QByteArray::fromStdString(_canonico(datos));
    const auto segundos = std::uint64_t(reloj::ahora().toSecsSinceEpoch());
    const QByteArray token = _sellar_token(llave, claro, segundos, aleatorios(LARGO_IV));
    return json{{"tipo", tipo.toStdString()},
                {"version", VERSION_PROTOCOLO},
                {"cifrado", {{"kdf", KDF_SESION.toStdString()}}},
                {"carga", token.toStdString()}};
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
