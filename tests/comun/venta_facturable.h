#pragma once
// A stored sale to invoice, written with plain SQL (lines as the counter stores them: list price, then the
// amount charged), and the settings the invoice dialog reads.
#include "store/database.h"
#include "store/acceso_conexion.h"
#include "store/seguridad.h"

#include <QDateTime>
#include <QList>
#include <QString>

struct LineaFacturable {
    QString nombre;
    int cantidad;
    double precio_unitario;
    double subtotal;
    std::optional<QString> clave_prod_serv{};  // given: the line has a product with these keys
    std::optional<QString> clave_unidad{};
};

// The lines of a usual counter sale: a 2x1, a client discount, a special price above list, a consultation.
inline QList<LineaFacturable> lineas_de_mostrador() {
    return {{QStringLiteral("Croquetas «Premium» 2 kg"), 2, 389.5, 389.5, QStringLiteral("10121800"), QStringLiteral("KGM")},
            {QStringLiteral("Pipeta antipulgas"), 1, 245, 220.5, QStringLiteral("51191905"), QStringLiteral("H87")},
            {QStringLiteral("Collar (precio especial)"), 3, 80, 270},
            {QStringLiteral("Consulta general"), 1, 350, 350}};
}

// The sale is of today, its total rounded to whole pesos as the counter records it.
inline qint64 guardar_venta_facturable(Database& db, const QList<LineaFacturable>& lineas,
                                       std::optional<qint64> cliente_id = std::nullopt,
                                       const QString& metodo_pago = QStringLiteral("Tarjeta")) {
    double total = 0;
    for (const auto& l : lineas) total += l.subtotal;
    conexion_de(db).ejecutar(QStringLiteral("INSERT INTO ventas (fecha, total, costo_total, metodo_pago, cliente, cliente_id) "
                                    "VALUES (?, ?, 0, ?, 'Mostrador', ?)"),
                     {QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd 10:00:00")), std::round(total),
                      metodo_pago, cliente_id ? QVariant(*cliente_id) : QVariant()});
    const qint64 venta = conexion_de(db).ultimo_id();
    for (const auto& l : lineas) {
        QVariant producto;
        if (l.clave_prod_serv) {
            conexion_de(db).ejecutar(QStringLiteral("INSERT INTO productos (nombre, precio_venta, precio_costo, stock, "
                                            "clave_prod_serv, clave_unidad) VALUES (?, ?, 0, 10, ?, ?)"),
                             {l.nombre, l.precio_unitario, *l.clave_prod_serv, l.clave_unidad.value_or(QString())});
            producto = conexion_de(db).ultimo_id();
        }
        conexion_de(db).ejecutar(QStringLiteral("INSERT INTO venta_detalle (venta_id, producto_id, nombre_producto, cantidad, "
                                        "precio_unitario, costo_unitario, subtotal) VALUES (?, ?, ?, ?, ?, 0, ?)"),
                         {venta, producto, l.nombre, l.cantidad, l.precio_unitario, l.subtotal});
    }
    conexion_de(db).commit();
    return venta;
}

inline void configurar_facturacion(Database& db, const QString& url_sandbox, const QString& url_produccion,
                                   const QString& usuario = QStringLiteral("pruebas"),
                                   const QString& password = QStringLiteral("contraseña secreta"), bool sandbox = true) {
    db.set_config(QStringLiteral("config_facturacion"),
                  QStringLiteral(R"({"usuario":"%1","contrasena":"%2","sandbox":%3})")
                      .arg(usuario, seguridad::cifrar_texto(password), sandbox ? "true" : "false"));
    db.set_config(QStringLiteral("codigo_postal_farmacia"), QStringLiteral("64000"));
    db.set_config(QStringLiteral("regimen_fiscal_farmacia"), QStringLiteral("601"));
    db.set_config(QStringLiteral("url_facturama_sandbox"), url_sandbox);
    db.set_config(QStringLiteral("url_facturama_produccion"), url_produccion);
}
