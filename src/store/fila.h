#pragma once
// One query result row: values by column name, in column order. Computed fields can be added.
// NULL is a null QVariant; integers are qlonglong, reals double, text QString, blobs QByteArray.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class Fila {
public:
    Fila() = default;
    Fila(QStringList columnas, QVariantList valores);

    // Missing columns read as NULL, as an absent key of a record would.
    QVariant operator[](const QString& columna) const { return valor(columna); }
    QVariant valor(const QString& columna) const;
    QVariant en(int posicion) const { return valores_.value(posicion); }
    bool contiene(const QString& columna) const { return columnas_.contains(columna); }
    bool es_nulo(const QString& columna) const { return valor(columna).isNull(); }
    // A column that some callers' rows leave out on purpose: NULL when absent, and no warning (below).
    QVariant valor_si_hay(const QString& columna) const { return valores_.value(columnas_.indexOf(columna)); }
    void set(const QString& columna, const QVariant& valor);

    QString texto(const QString& columna) const;  // NULL gives ""
    qint64 entero(const QString& columna) const;  // NULL gives 0
    double real(const QString& columna) const;    // NULL gives 0.0
    bool flag(const QString& columna) const { return entero(columna) != 0; }
    std::optional<qint64> entero_opt(const QString& columna) const;
    std::optional<QString> texto_opt(const QString& columna) const;

    const QStringList& columnas() const { return columnas_; }
    const QVariantList& valores() const { return valores_; }
    int size() const { return static_cast<int>(columnas_.size()); }
    bool empty() const { return columnas_.isEmpty(); }
    QVariantMap a_mapa() const;

    // Told whenever a row is asked for a column it does not have. The program leaves it unset (the read
    // gives NULL); the tests set one that fails the test, so a misspelt column name cannot pass unseen.
    // A row without columns (no result) is exempt.
    using AvisoColumnaFaltante = void (*)(const QString& columna, const QStringList& columnas);
    static AvisoColumnaFaltante al_faltar_columna(AvisoColumnaFaltante aviso);  // gives the previous one

private:
    QStringList columnas_;
    QVariantList valores_;
};

// Two implicitly shared lists: a row can be moved in memory as it is, so growing a listing is one realloc.
Q_DECLARE_TYPEINFO(Fila, Q_RELOCATABLE_TYPE);

using Filas = QList<Fila>;

// Whether `b` is the very listing `a` is (the store hands its kept listing back while nothing moved):
// what a screen worked out from one then still holds for the other. Two empty listings never count.
inline bool misma_lectura(const Filas& a, const Filas& b) {
    return !a.isEmpty() && a.constData() == b.constData() && a.size() == b.size();
}
