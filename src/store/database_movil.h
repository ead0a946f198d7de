#pragma once
// Option and result types of the store's phone-operation ledger methods (declared in store/database.h).
#include <QString>

#include <optional>

struct OpcionesMovilOperacion {
    std::optional<QString> entidad{};
    std::optional<qint64> entidad_id{};
    std::optional<QString> telefono{};
    std::optional<QString> detalle{};
    std::optional<QString> empleado_usuario{};
    QString mensaje{};  // empty is stored as NULL
    bool commit = true;
};
