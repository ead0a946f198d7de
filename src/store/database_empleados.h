#pragma once
// Option and result types of the store's employees methods (declared in store/database.h).
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <optional>

namespace database {
// The eight cashier permissions in display order, with their defaults and their labels.
extern const QList<QPair<QString, bool>> PERMISOS_CAJERO_DEFAULT;
extern const QList<QPair<QString, QString>> PERMISOS_CAJERO_ETIQUETAS;
}  // namespace database

// A permission map: key of PERMISOS_CAJERO_DEFAULT -> granted.
using PermisosCajero = QMap<QString, bool>;

struct OpcionesEditarEmpleado {
    std::optional<QString> nueva_password{};
    std::optional<QString> empleado_usuario{};
};
