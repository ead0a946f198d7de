#include "store/orden.h"

#include <algorithm>
#include <vector>

namespace orden {

namespace {

// UTF-16 units follow code point order except where a surrogate meets U+E000..U+FFFF.
int orden_de_unidad(int u) {
    if (u < 0xD800) return u;
    return u >= 0xE000 ? u - 0x800 : u + 0x2000;
}

int plegar(int u) { return u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u; }

// Bytes of the UTF-8 form (for the NUL rule below, which falls back on byte lengths).
qsizetype bytes_utf8(QStringView s) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t u = s[i].unicode();
        if (u < 0x80) n += 1;
        else if (u < 0x800) n += 2;
        else if (QChar::isHighSurrogate(u) && i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode())) n += 4, ++i;
        else n += 3;
    }
    return n;
}

int signo(qsizetype d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

}  // namespace

int comparar(QStringView a, QStringView b, Colacion colacion) {
    const qsizetype n = std::min(a.size(), b.size());
    const bool nocase = colacion == Colacion::NOCASE;
    for (qsizetype i = 0; i < n; ++i) {
        int x = a[i].unicode();
        int y = b[i].unicode();
        if (nocase) {
            // The engine's NOCASE compare ends at a NUL of the first text: equal so far means the
            // byte lengths decide.
            if (x == 0) return y == 0 ? signo(bytes_utf8(a) - bytes_utf8(b)) : -1;
            x = plegar(x);
            y = plegar(y);
        }
        if (x == y) continue;
        return orden_de_unidad(x) < orden_de_unidad(y) ? -1 : 1;
    }
    return signo(a.size() - b.size());
}

void por_texto_e_id(Filas& filas, const QString& columna, Colacion colacion) {
    if (filas.size() < 2) return;
    const int col = static_cast<int>(filas.first().columnas().indexOf(columna));
    const int col_id = static_cast<int>(filas.first().columnas().indexOf(QStringLiteral("id")));
    struct Clave {
        bool nulo;
        QString texto;
        qint64 id;
        qsizetype fila;
    };
    std::vector<Clave> claves;
    claves.reserve(static_cast<size_t>(filas.size()));
    for (qsizetype i = 0; i < filas.size(); ++i) {
        const QVariant v = filas.at(i).en(col);
        claves.push_back({v.isNull(), v.toString(), filas.at(i).en(col_id).toLongLong(), i});
    }
    std::sort(claves.begin(), claves.end(), [colacion](const Clave& a, const Clave& b) {
        if (a.nulo != b.nulo) return a.nulo;
        const int c = a.nulo ? 0 : comparar(a.texto, b.texto, colacion);
        return c != 0 ? c < 0 : a.id < b.id;
    });
    Filas ordenadas;
    ordenadas.reserve(filas.size());
    for (const Clave& c : claves) ordenadas.append(std::move(filas[c.fila]));
    filas = std::move(ordenadas);
}

}  // namespace orden
