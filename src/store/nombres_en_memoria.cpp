#include "store/nombres_en_memoria.h"

#include "store/utilidades.h"

#include <QByteArray>

#include <algorithm>

namespace {

void plegar_ascii(std::string& s, size_t desde) {
    for (size_t i = desde; i < s.size(); ++i)
        if (s[i] >= 'A' && s[i] <= 'Z') s[i] = static_cast<char>(s[i] - 'A' + 'a');
}

}  // namespace

void NombresEnMemoria::agregar(qint64 id, std::string_view nombre) {
    // The engine's LIKE reads a value as a C string.
    nombre = nombre.substr(0, nombre.find('\0'));
    if (!utilidades::utf8_tal_cual(nombre)) utilizable_ = false;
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
    if (bytes.contains('\0') || !utilidades::utf8_tal_cual(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))))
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
