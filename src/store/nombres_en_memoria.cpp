#include "store/nombres_en_memoria.h"

#include "store/plegado.h"

#include <QByteArray>

#include <algorithm>

void NombresEnMemoria::agregar(qint64 id, std::string_view nombre) {
    plegado::agregar_clave_utf8(nombre, claves_);
    fines_.push_back(claves_.size());
    claves_.push_back('\0');
    ids_.push_back(id);
}

QList<qint64> NombresEnMemoria::que_contienen(const QString& texto, qsizetype hasta) const {
    const QByteArray bytes = texto.toUtf8();
    std::string aguja;
    plegado::agregar_clave_utf8(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), aguja);
    QList<qint64> r;
    if (aguja.empty()) {
        for (size_t i = 0; i < ids_.size() && r.size() < hasta; ++i) r << ids_[i];
        return r;
    }
    // A name may hold a NUL itself, so a match found across the separator is tried again from there.
    // The library's find skips to each candidate first byte with memchr: faster here than a skip table.
    const std::string_view claves(claves_);
    size_t desde = 0;
    while (r.size() < hasta) {
        const size_t pos = claves.find(aguja, desde);
        if (pos == std::string_view::npos) break;
        // The first name whose end is past the match's start holds that start.
        const auto i = static_cast<size_t>(std::lower_bound(fines_.begin(), fines_.end(), pos) - fines_.begin());
        if (pos + aguja.size() > fines_[i]) {
            desde = pos + 1;  // runs past this name's end: not inside it
            continue;
        }
        r << ids_[i];
        desde = fines_[i] + 1;
    }
    return r;
}
