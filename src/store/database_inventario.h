#pragma once
// Option and result types of the store's stock and purchases methods (declared in store/database.h).
#include <QString>

#include <optional>

struct RenglonCompra {
    std::optional<qint64> producto_id{};
    QString nombre{};
    qint64 cantidad = 0;
    double costo_unitario = 0.0;
};

struct OpcionesCompra {
    QString notas{};
    bool actualizar_costo = true;
};

struct RenglonListaCompra {
    std::optional<qint64> producto_id{};
    QString nombre_producto{};
    std::optional<double> cantidad{};
    std::optional<double> costo_estimado{};
    // Filled by sugerencia_lista_compra for display only.
    std::optional<qint64> stock{};
    std::optional<qint64> stock_minimo{};
};

struct OpcionesListaCompra {
    std::optional<qint64> proveedor_id{};
    QString notas{};
    std::optional<QString> empleado_usuario{};
    // Given: rewrite that list instead of creating one.
    std::optional<qint64> lista_id{};
};
