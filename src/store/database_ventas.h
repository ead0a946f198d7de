#pragma once
// Option and result types of the store's sales methods (declared in store/database.h).
#include "store/fila.h"

#include <QList>
#include <QString>

#include <limits>
#include <optional>

// One line of the cart. registrar_venta reads producto_id, nombre, cantidad, precio_unitario and
// costo_unitario, and categoria, servicio_id and empleado_atendio when set; stock, the stock mode and
// the controlled flag always come from the product row at the moment of the sale.
struct Renglon {
    std::optional<qint64> producto_id{};
    std::optional<qint64> servicio_id{};
    QString nombre;
    int cantidad = 1;
    double precio_unitario = 0;  // list price, before any promotion or discount
    double costo_unitario = 0;
    // Most units the cash register lets the line reach; infinite when no stock is counted. Screens only.
    double stock_disponible = std::numeric_limits<double>::infinity();
    std::optional<QString> categoria{};
    bool es_controlado = false;  // screens only
    std::optional<QString> empleado_atendio{};
    // The appointment this line charges, marked attended by the checkout with the sale. Screens only.
    std::optional<qint64> cita_id{};
};
using Carrito = QList<Renglon>;

struct OpcionesVenta {
    std::optional<QString> empleado_usuario{};
    double descuento_porcentaje = 0;
    std::optional<QString> tipo_venta{};
    std::optional<QString> doctor_nombre{};
    std::optional<QString> doctor_cedula{};
    std::optional<qint64> cliente_id{};
    std::optional<QString> folio_receta{};
    std::optional<QString> paciente_nombre{};
    std::optional<qint64> mascota_id{};
    bool commit = true;
    bool precios_fijos = false;       // quantity x unit price, no promotion, no client percentage
    bool permitir_sin_stock = false;  // a counted product may go below the line's quantity
    // An approved terminal charge this sale is paid with: its amount must equal the total, and it is
    // linked in the sale's own transaction, so a sale never stands without its charge or twice.
    std::optional<qint64> cobro_terminal_id{};
    std::optional<QString> cobro_terminal_respuesta{};  // the provider's final answer, kept on the row
    // Only for a sale already charged outside the counter (the phone): a controlled line is recorded
    // without its prescription and its book entry waits for one. Every other caller must give it.
    bool receta_pendiente = false;
};

// What one line costs after pricing, and the label of what priced it (nothing: the list price stands).
struct PrecioLinea {
    double subtotal = 0;
    std::optional<QString> etiqueta{};
};

struct VentaConDetalle {
    std::optional<Fila> venta{};  // every column of ventas plus empleado_nombre_completo
    Filas detalle;              // the sale's lines in cart order
};

struct HistorialComprasCliente {
    Filas ventas;
    qint64 num_compras = 0;
    double total_gastado = 0;
};

struct FiltroControlados {
    std::optional<QString> fecha_inicio{};
    std::optional<QString> fecha_fin{};
    std::optional<qint64> producto_id{};
    std::optional<QString> texto{};
    int limite = 500;
};
