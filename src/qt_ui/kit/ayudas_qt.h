#pragma once
// Tooltip texts of the sidebar screens and of the cash-register buttons that look alike.
#include <QMap>
#include <QString>

#include <optional>

namespace ayudas_qt {

extern const QMap<QString, QString> AYUDAS;          // by screen id
extern const QMap<QString, QString> AYUDAS_BOTONES;  // by caption key

// The caption key: counters such as "(3)" removed, only letters, digits, spaces, "-" and "/" kept,
// spaces collapsed, trimmed and lower-cased.
QString _normalizar(const QString& texto);
std::optional<QString> ayuda_de(const QString& texto);

}  // namespace ayudas_qt
