#include "store/plegado.h"

#include "store/utilidades.h"

#include <QChar>
#include <QList>

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>

namespace plegado {

namespace {

bool es_marca_que_se_quita(char32_t c) {
    // Variation selectors are non-spacing marks too, but they choose how an emoji is drawn.
    if ((c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF)) return false;
    return QChar::category(c) == QChar::Mark_NonSpacing;
}

// `s` decomposed with its marks taken off; unchanged when it has none (a Hangul syllable stays whole).
QString sin_marcas(const QString& s) {
    const QString d = s.normalized(QString::NormalizationForm_D);
    QString r;
    bool quitada = false;
    for (const char32_t c : d.toUcs4()) {
        if (es_marca_que_se_quita(c))
            quitada = true;
        else
            r.append(QString::fromUcs4(&c, 1));
    }
    return quitada ? r : s;
}

bool igual_a_si_mismo(char32_t c) {
    return !es_marca_que_se_quita(c) && QChar::decompositionTag(c) != QChar::Canonical && QChar::toLower(c) == c;
}

QString plegar_punto(char32_t c) {
    if (igual_a_si_mismo(c)) return QString::fromUcs4(&c, 1);
    // Marks off before lower-casing ("İ" is "I" with a dot above), and again after it.
    return sin_marcas(sin_marcas(QString::fromUcs4(&c, 1)).toLower());
}

// The keys of the Basic Multilingual Plane, worked out 256 code points at a time when a text first
// holds one of them: for each, where its key starts in the block's pools and how long it is
// (start << 8 | length), or IGUAL for a code point that is its own key.
constexpr uint32_t IGUAL = 0xFFFFFFFF;
struct Bloque {
    std::atomic<bool> hecho{false};  // the cheap test before call_once, on every lookup
    std::once_flag listo;
    uint32_t u16[256];
    uint32_t u8[256];
    std::u16string pool16;
    std::string pool8;
};

void llenar(Bloque& b, char32_t desde) {
    for (char32_t i = 0; i < 256; ++i) {
        const char32_t c = desde + i;
        b.u16[i] = b.u8[i] = IGUAL;
        if (c >= 0xD800 && c <= 0xDFFF) continue;  // halves of a pair, folded as a pair
        if (igual_a_si_mismo(c)) continue;
        const QString k = plegar_punto(c);
        if (k.size() == 1 && k.at(0).unicode() == c) continue;
        const QByteArray u = k.toUtf8();
        b.u16[i] = static_cast<uint32_t>(b.pool16.size() << 8 | static_cast<size_t>(k.size()));
        b.pool16.append(reinterpret_cast<const char16_t*>(k.utf16()), static_cast<size_t>(k.size()));
        b.u8[i] = static_cast<uint32_t>(b.pool8.size() << 8 | static_cast<size_t>(u.size()));
        b.pool8.append(u.constData(), static_cast<size_t>(u.size()));
    }
}

const Bloque& bloque_de(char32_t c) {
    static Bloque bloques[256];
    Bloque& b = bloques[c >> 8];
    if (!b.hecho.load(std::memory_order_acquire))
        std::call_once(b.listo, [&] {
            llenar(b, c & ~char32_t(0xFF));
            b.hecho.store(true, std::memory_order_release);
        });
    return b;
}

char ascii_minuscula(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool contiene_clave(std::string_view texto, std::string_view clave_buscada) {
    if (clave_buscada.empty()) return true;
    thread_local std::string k;
    k.clear();
    agregar_clave_utf8(texto, k);
    return std::string_view(k).find(clave_buscada) != std::string_view::npos;
}

std::string_view texto_de(sqlite3_value* v) {
    // The text first, then its length (a number is converted to its text by the first call).
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return p ? std::string_view(p, static_cast<size_t>(sqlite3_value_bytes(v))) : std::string_view();
}

void borrar_clave(void* p) { delete static_cast<std::string*>(p); }

void contiene_plegado(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    try {
        // The searched text is the same for every row of a statement: its key is kept with it.
        if (const auto* clave_guardada = static_cast<const std::string*>(sqlite3_get_auxdata(ctx, 1)))
            return sqlite3_result_int(ctx, contiene_clave(texto_de(argv[0]), *clave_guardada) ? 1 : 0);
        auto* clave_nueva = new std::string;
        agregar_clave_utf8(texto_de(argv[1]), *clave_nueva);
        sqlite3_result_int(ctx, contiene_clave(texto_de(argv[0]), *clave_nueva) ? 1 : 0);
        sqlite3_set_auxdata(ctx, 1, clave_nueva, borrar_clave);  // may free it at once: not used after
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(ctx);
    }
}

}  // namespace

void agregar_clave(QStringView texto, QString& salida) {
    // Written in place: a key is seldom longer than its text, and the room grows when it is.
    const qsizetype n = texto.size();
    qsizetype j = salida.size();
    salida.resize(j + n);
    char16_t* d = reinterpret_cast<char16_t*>(salida.data());
    const auto poner = [&](QStringView k, qsizetype faltan) {
        if (j + k.size() + faltan > salida.size()) {
            salida.resize(j + k.size() + faltan);
            d = reinterpret_cast<char16_t*>(salida.data());
        }
        for (const QChar q : k) d[j++] = q.unicode();
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = texto[i].unicode();
        if (u < 0x80) {
            d[j++] = u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u;
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(texto[i + 1].unicode())) {
            const char32_t c = QChar::surrogateToUcs4(u, texto[i + 1].unicode());
            if (igual_a_si_mismo(c))
                poner(texto.sliced(i, 2), n - i - 2);
            else
                poner(plegar_punto(c), n - i - 2);
            ++i;
        } else if (const Bloque& b = bloque_de(u); b.u16[u & 0xFF] == IGUAL) {
            d[j++] = u;
        } else {
            const uint32_t e = b.u16[u & 0xFF];
            poner(QStringView(b.pool16.data() + (e >> 8), static_cast<qsizetype>(e & 0xFF)), n - i - 1);
        }
    }
    salida.resize(j);
}

QString clave(QStringView texto) {
    QString r;
    agregar_clave(texto, r);
    return r;
}

void agregar_clave_utf8(std::string_view texto, std::string& salida) {
    const size_t n = texto.size();
    for (size_t i = 0; i < n;) {
        const char b = texto[i];
        if (static_cast<unsigned char>(b) < 0x80) {
            salida.push_back(ascii_minuscula(b));
            ++i;
            continue;
        }
        char32_t c = 0;
        const int largo = utilidades::leer_utf8(texto, i, c);
        if (largo == 0) {
            salida.push_back(b);
            ++i;
            continue;
        }
        if (c < 0x10000) {
            const Bloque& b = bloque_de(c);
            if (const uint32_t e = b.u8[c & 0xFF]; e == IGUAL)
                salida.append(texto.substr(i, static_cast<size_t>(largo)));
            else
                salida.append(b.pool8.data() + (e >> 8), e & 0xFF);
        } else if (igual_a_si_mismo(c)) {
            salida.append(texto.substr(i, static_cast<size_t>(largo)));
        } else {
            salida.append(plegar_punto(c).toStdString());
        }
        i += static_cast<size_t>(largo);
    }
}

bool contiene(std::string_view texto, std::string_view buscado) {
    std::string clave_buscada;
    agregar_clave_utf8(buscado, clave_buscada);
    return contiene_clave(texto, clave_buscada);
}

bool registrar_en(sqlite3* db) {
    return sqlite3_create_function_v2(db, "contiene_plegado", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                      nullptr, contiene_plegado, nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace plegado
