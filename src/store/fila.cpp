/*
 * Values are found by a linear search of the column names, as each name shares its index with its
 * value. The typed readers go through valor, so a missing column reaches them as a null QVariant
 * and sets off the same warning. That warning is one atomic pointer shared by the whole process.
 */
#include "store/fila.h"

#include <atomic>

namespace {
std::atomic<Fila::AvisoColumnaFaltante> aviso_columna{nullptr};
}

Fila::AvisoColumnaFaltante Fila::al_faltar_columna(AvisoColumnaFaltante aviso) {
    return aviso_columna.exchange(aviso);
}

Fila::Fila(QStringList columnas, QVariantList valores)
    : columnas_(std::move(columnas)), valores_(std::move(valores)) {}

QVariant Fila::valor(const QString& columna) const {
    const auto i = columnas_.indexOf(columna);
    if (i >= 0) return valores_.at(i);
    if (!columnas_.isEmpty())
        if (const auto aviso = aviso_columna.load()) aviso(columna, columnas_);
    return {};
}

void Fila::set(const QString& columna, const QVariant& v) {
    const auto i = columnas_.indexOf(columna);
    if (i < 0) {
        // Both lists grow together, which keeps the new name and its value at one index.
        columnas_.append(columna);
        valores_.append(v);
    } else {
        valores_[i] = v;
    }
}

QString Fila::texto(const QString& columna) const {
    const QVariant v = valor(columna);
    return v.isNull() ? QString() : v.toString();
}

qint64 Fila::entero(const QString& columna) const {
    const QVariant v = valor(columna);
    return v.isNull() ? 0 : v.toLongLong();
}

double Fila::real(const QString& columna) const {
    const QVariant v = valor(columna);
    return v.isNull() ? 0.0 : v.toDouble();
}

std::optional<qint64> Fila::entero_opt(const QString& columna) const {
    const QVariant v = valor(columna);
    if (v.isNull()) return std::nullopt;
    return v.toLongLong();
}

std::optional<QString> Fila::texto_opt(const QString& columna) const {
    const QVariant v = valor(columna);
    if (v.isNull()) return std::nullopt;
    return v.toString();
}

QVariantMap Fila::a_mapa() const {
    QVariantMap m;
    // A repeated name keeps its last value here, since insert overwrites, while valor reads the
    // first: columns a, a with 1, 2 give 2 here and 1 there.
    for (int i = 0; i < columnas_.size(); ++i) m.insert(columnas_.at(i), valores_.at(i));
    return m;
}
