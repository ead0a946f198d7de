#pragma once
// How the store reads the values callers pass as typed: optional texts, numbers given as text, dates.
// Shared by the store's domains so that each rule converts the same way.
#include "store/errores.h"

#include <QDate>
#include <QRegularExpression>
#include <QString>
#include <QVariant>

#include <cmath>
#include <optional>

namespace captura {

// The store's NULL rules, one helper each (distinct names: they differ on blanks).
// Trimmed text, or NULL when nothing is left.
inline QVariant recortado_o_nulo(const QString& texto) {
    const QString t = texto.trimmed();
    return t.isEmpty() ? QVariant() : QVariant(t);
}

// The text as given, or NULL when it is empty (blanks are kept as text).
inline QVariant vacio_a_nulo(const QString& texto) { return texto.isEmpty() ? QVariant() : QVariant(texto); }

// The value, or NULL when there is none.
template <typename T>
QVariant opcional(const std::optional<T>& valor) {
    return valor ? QVariant::fromValue(*valor) : QVariant();
}

// The text given, or `si_no` when none or an empty one was given (a time or day left blank means now).
inline QString o_bien(const std::optional<QString>& texto, const QString& si_no) {
    return texto && !texto->isEmpty() ? *texto : si_no;
}

// A number, or the text typed for one. Nothing for NULL or blank text; a validation error with
// `no_numero` when it is no number.
inline std::optional<double> numero(const QVariant& valor, const QString& no_numero) {
    if (valor.isNull() || !valor.isValid()) return std::nullopt;
    double n = 0;
    bool ok = false;
    if (valor.typeId() == QMetaType::QString || valor.typeId() == QMetaType::QByteArray) {
        const QString t = valor.toString().trimmed();
        if (t.isEmpty()) return std::nullopt;
        n = t.toDouble(&ok);
    } else {
        n = valor.toDouble(&ok);
    }
    // NaN would slip past every range check.
    if (!ok || std::isnan(n)) throw ErrorValidacion(no_numero);
    return n;
}

// A calendar day written year-month-day with hyphens ("2026-03-05", also "2026-3-5"), or nothing.
inline std::optional<QDate> fecha(const QString& texto) {
    static const QRegularExpression forma(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    const auto m = forma.match(texto);
    if (!m.hasMatch()) return std::nullopt;
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!d.isValid()) return std::nullopt;
    return d;
}

}  // namespace captura
