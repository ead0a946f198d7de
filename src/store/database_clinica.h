#pragma once
// Option and result types of the store's clinical record methods (declared in store/database.h).
#include <QString>
#include <QVariant>

#include <optional>

// Optional arguments of registrar_consulta. Weight and temperature are numbers or the text typed.
struct OpcionesConsulta {
    std::optional<qint64> doctor_id{};
    QString motivo{};
    QVariant peso_kg{};
    QVariant temperatura{};
    QString exploracion{};
    QString diagnostico{};
    QString tratamiento{};
    QString indicaciones{};
    QString proxima_revision{};
    std::optional<qint64> venta_id{};
    std::optional<QString> empleado_usuario{};
    std::optional<QString> fecha{};
    bool commit = true;
};
// Optional arguments of registrar_aplicacion.
struct OpcionesAplicacion {
    QString lote{};
    std::optional<QString> fecha_aplicacion{};
    QString fecha_refuerzo{};
    std::optional<qint64> doctor_id{};
    std::optional<qint64> venta_id{};
    QString notas{};
    std::optional<QString> empleado_usuario{};
};

// The top bar's counts, each nothing when its query failed.
struct CuentasBarra {
    std::optional<qint64> stock_bajo{};  // productos_stock_bajo
    std::optional<qint64> refuerzos{};   // refuerzos_pendientes
    std::optional<qint64> revisiones{};  // revisiones_pendientes
};
