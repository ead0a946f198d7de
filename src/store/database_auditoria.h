#pragma once
// Option and result types of the store's audit log methods (declared in store/database.h).
#include <QString>

#include <optional>

// Filters of listar_auditoria; every one is optional. Dates are any text SQLite's date() reads; an
// unreadable bound matches no row.
struct FiltroAuditoria {
    std::optional<QString> fecha_inicio = std::nullopt;
    std::optional<QString> fecha_fin = std::nullopt;
    std::optional<QString> texto = std::nullopt;
    int limite = 500;
};
