#pragma once
// Option and result types of the store's products methods (declared in store/database.h).
#include "store/errores.h"

#include <QString>

#include <optional>

// Optional fields of agregar_producto, in the order the store takes them.
struct OpcionesAgregarProducto {
    QString tipo_producto{};
    bool es_controlado = false;
    std::optional<qint64> proveedor_id{};
    bool es_ejemplo = false;
    QString clave_prod_serv{};
    QString clave_unidad{};
    bool controla_stock = true;
    bool alerta_stock = true;
    bool commit = true;
};

// Optional fields of editar_producto.
struct OpcionesEditarProducto {
    QString tipo_producto{};
    bool es_controlado = false;
    std::optional<QString> empleado_usuario{};
    std::optional<qint64> proveedor_id{};
    QString clave_prod_serv{};
    QString clave_unidad{};
    bool controla_stock = true;
    bool alerta_stock = true;
    // Stock another connection may move meanwhile (a sale, the phone): keep the stored one, or write
    // `stock` only while the stored one is still the one shown; neither set writes `stock` as given.
    bool conservar_stock = false;
    std::optional<qint64> stock_mostrado{};
};

// editar_producto refused a typed stock because the stored one is no longer the one shown.
class ErrorStockCambiado : public ErrorValidacion {
public:
    ErrorStockCambiado(const QString& mensaje, qint64 actual) : ErrorValidacion(mensaje), actual_(actual) {}
    qint64 actual() const { return actual_; }

private:
    qint64 actual_;
};

// Filters of buscar_productos; campo "nombre" searches the name only, anything else name, code and category.
struct OpcionesBuscarProductos {
    bool solo_activos = true;
    QString campo = QStringLiteral("todo");
    std::optional<qint64> proveedor_id{};
    // Only the first rows of the listing's order (name, then id); none: every hit.
    std::optional<int> limite{};
};
