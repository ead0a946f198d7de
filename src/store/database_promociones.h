#pragma once
// Option and result types of the store's promotions methods (declared in store/database.h).
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

struct OpcionesPromocionProducto {
    std::optional<double> porcentaje{};
    std::optional<int> dias_duracion{};
    std::optional<QString> empleado_usuario{};
    std::optional<QList<int>> dias_semana{};
    QVariant precio_especial{};  // a number or numeric text; null when not given
};

struct OpcionesPromocionDia {
    std::optional<double> porcentaje{};
    std::optional<int> dia_semana{};  // single weekday of older callers
    QString alcance = QStringLiteral("TODOS");
    std::optional<QString> alcance_categoria{};
    std::optional<QString> empleado_usuario{};
    std::optional<QList<int>> dias_semana{};
    std::optional<qint64> producto_id{};
    std::optional<int> dias_duracion{};
    QString tipo = QStringLiteral("PORCENTAJE_DIA");
};
