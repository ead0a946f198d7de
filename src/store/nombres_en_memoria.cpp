#include "store/nombres_en_memoria.h"

#include <QByteArray>

#include <algorithm>

namespace {

// Well-formed UTF-8 without U+FFFE or U+FFFF: where the engine's reading and the bytes agree.
bool bien_formado(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* const fin = p + s.size();
    while (p < fin) {
        const unsigned c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int siguen = 0;
        unsigned punto = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            siguen = 1;
            punto = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            siguen = 2;
            punto = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            siguen = 3;
            punto = c & 0x07;
        } else {
            return false;
        }
        if (fin - p <= siguen) return false;
        for (int i = 1; i <= siguen; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            punto = (punto << 6) | (p[i] & 0x3F);
        }
        if ((siguen == 2 && punto < 0x800) || (siguen == 3 && (punto < 0x10000 || punto > 0x10FFFF))) return false;
        if ((punto >= 0xD800 && punto <= 0xDFFF) || punto == 0xFFFE || punto == 0xFFFF) return false;
        p += siguen + 1;
    }
    return true;
}

void plegar_ascii(std::string& s, size_t desde) {
    for (size_t i = desde; i < s.size(); ++i)
        if (s[i] >= 'A' && s[i] <= 'Z') s[i] = static_cast<char>(s[i] - 'A' + 'a');
}

}  // namespace

void NombresEnMemoria::agregar(qint64 id, std::string_view nombre) {
    // The engine's LIKE reads a value as a C string.
    nombre = nombre.substr(0, nombre.find('\0'));
    if (!bien_formado(nombre)) utilizable_ = false;
    if (!utilizable_) return;
    const size_t desde = nombres_.size();
    nombres_.append(nombre);
    plegar_ascii(nombres_, desde);
    fines_.push_back(nombres_.size());
    nombres_.push_back('\0');
    ids_.push_back(id);
}

std::optional<QList<qint64>> NombresEnMemoria::que_contienen(const QString& texto, qsizetype hasta) const {
    if (!utilizable_) return std::nullopt;
    const QByteArray bytes = texto.toUtf8();
    // A NUL ends the engine's pattern early, which no longer means "contains".
    if (bytes.contains('\0') || !bien_formado(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))))
        return std::nullopt;
    std::string aguja(bytes.constData(), static_cast<size_t>(bytes.size()));
    plegar_ascii(aguja, 0);
    QList<qint64> r;
    if (aguja.empty()) {
        for (size_t i = 0; i < ids_.size() && r.size() < hasta; ++i) r << ids_[i];
        return r;
    }
    // The library's find skips to each candidate first byte with memchr: faster here than a skip table.
    const std::string_view nombres(nombres_);
    size_t desde = 0;
    while (r.size() < hasta) {
        const size_t pos = nombres.find(aguja, desde);
        if (pos == std::string_view::npos) break;
        // The needle holds no NUL, so a match lies inside one name: the first whose end is past it.
        const auto i = static_cast<size_t>(std::lower_bound(fines_.begin(), fines_.end(), pos) - fines_.begin());
        r << ids_[i];
        desde = fines_[i] + 1;
    }
    return r;
}
