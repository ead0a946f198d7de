#pragma once
// Option and result types of the store's hospital stays methods (declared in store/database.h).
#include <QString>
#include <QVariant>

#include <optional>

// Optional arguments of internar. costo_dia is a number or the text typed; null or 0 means 0.
struct OpcionesInternar {
    QString motivo{};
    QString area{};
    QVariant costo_dia{};
    std::optional<qint64> doctor_id{};
    std::optional<QString> fecha_ingreso{};
    std::optional<QString> empleado_usuario{};
};
// Optional arguments of anotar_evolucion.
struct OpcionesEvolucion {
    std::optional<QString> empleado_usuario{};
    std::optional<QString> fecha{};
};
// Optional arguments of cerrar_internamiento.
struct OpcionesCierreInternamiento {
    QString estado = QStringLiteral("Alta");
    std::optional<QString> fecha_alta{};
    std::optional<qint64> venta_id{};
    std::optional<QString> empleado_usuario{};
};
