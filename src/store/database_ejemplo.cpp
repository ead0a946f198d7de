#include "store/captura.h"
#include "store/database.h"
#include "store/datos_ejemplo.h"

#include <QHash>

#include <functional>

namespace {

using captura::vacio_a_nulo;

}  // namespace

void Database::cargar_bd_ejemplo() {
    using namespace datos_ejemplo;
    // Written directly, not through the add operations, so their checks do not run (a sample service
    // has the price 0). A second load fails at the first product code and rolls back whole.
    _escritura(true, [&] {
        QHash<QString, qint64> proveedores;
        for (const ProveedorEjemplo& p : PROVEEDORES_EJEMPLO) {
            conn.ejecutar(QStringLiteral("INSERT INTO proveedores (nombre, contacto, telefono, correo, direccion, notas, "
                                         "activo, es_ejemplo) VALUES (?, ?, ?, ?, ?, ?, 1, 1)"),
                          {p.nombre, p.contacto, p.telefono, p.correo, p.direccion, p.notas});
            proveedores.insert(p.nombre, conn.ultimo_id());
        }
        for (const ProductoEjemplo& p : PRODUCTOS_EJEMPLO) {
            const auto prov = proveedores.constFind(p.proveedor_nombre);
            conn.ejecutar(
                QStringLiteral("INSERT INTO productos (codigo, nombre, descripcion, categoria, tipo_producto, "
                               "precio_costo, precio_venta, stock, stock_minimo, fecha_vencimiento, proveedor, "
                               "proveedor_id, lote, activo, es_controlado, es_ejemplo) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '', ?, ?, 1, ?, 1)"),
                {p.codigo, p.nombre, p.descripcion, p.categoria, p.tipo_producto, p.precio_costo, p.precio_venta,
                 p.stock, p.stock_minimo, vacio_a_nulo(p.fecha_vencimiento),
                 prov == proveedores.constEnd() ? QVariant() : QVariant(prov.value()), p.lote,
                 p.es_controlado ? 1 : 0});
        }
        QHash<QString, qint64> clientes;
        for (const ClienteEjemplo& c : CLIENTES_EJEMPLO) {
            conn.ejecutar(QStringLiteral("INSERT INTO clientes (nombre, telefono, correo, direccion, descuento, activo, "
                                         "tiene_tarjeta, numero_tarjeta, es_ejemplo) VALUES (?, ?, ?, ?, ?, 1, 0, NULL, 1)"),
                          {c.nombre, c.telefono, c.correo, c.direccion, c.descuento});
            clientes.insert(c.nombre, conn.ultimo_id());
        }
        for (const MascotaEjemplo& m : MASCOTAS_EJEMPLO) {
            const auto duenio = clientes.constFind(m.duenio);
            if (duenio == clientes.constEnd()) continue;
            conn.ejecutar(QStringLiteral("INSERT INTO mascotas (cliente_id, nombre, especie, raza, sexo, fecha_nacimiento, "
                                         "color_senas, peso_kg, esterilizado, microchip, alergias, notas, activo, "
                                         "es_ejemplo) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, 1)"),
                          {duenio.value(), m.nombre, m.especie, vacio_a_nulo(m.raza), vacio_a_nulo(m.sexo),
                           vacio_a_nulo(m.fecha_nacimiento), vacio_a_nulo(m.color_senas), m.peso_kg,
                           m.esterilizado ? 1 : 0, vacio_a_nulo(m.microchip), vacio_a_nulo(m.alergias),
                           vacio_a_nulo(m.notas)});
        }
        for (const DoctorEjemplo& d : DOCTORES_EJEMPLO)
            conn.ejecutar(QStringLiteral("INSERT INTO doctores (nombre_completo, especialidad, telefono, cedula, activo, "
                                         "es_ejemplo) VALUES (?, ?, ?, ?, 1, 1)"),
                          {d.nombre_completo, d.especialidad, d.telefono, d.cedula});
        for (const ServicioEjemplo& s : SERVICIOS_EJEMPLO)
            conn.ejecutar(QStringLiteral("INSERT INTO servicios (nombre, costo, categoria, duracion_minutos, "
                                         "comision_porcentaje, costo_estimado, activo, es_ejemplo) "
                                         "VALUES (?, ?, ?, ?, ?, ?, 1, 1)"),
                          {s.nombre, s.costo, s.categoria, s.duracion_minutos, s.comision_porcentaje, s.costo_estimado});
    });
}

QMap<QString, int> Database::eliminar_bd_ejemplo(const std::optional<QString>& empleado_usuario) {
    // Row by row through the ordinary deletes, each committed by itself: a failure keeps what was removed.
    const struct {
        QString clave;
        QString sql;
        std::function<void(qint64)> eliminar;
    } tipos[] = {
        {QStringLiteral("productos"), QStringLiteral("SELECT id FROM productos WHERE es_ejemplo = 1 AND activo = 1"),
         [&](qint64 id) { eliminar_producto(id, empleado_usuario); }},
        {QStringLiteral("mascotas"), QStringLiteral("SELECT id FROM mascotas WHERE es_ejemplo = 1 AND activo = 1"),
         [&](qint64 id) { eliminar_mascota(id, empleado_usuario); }},
        {QStringLiteral("clientes"), QStringLiteral("SELECT id FROM clientes WHERE es_ejemplo = 1 AND activo = 1"),
         [&](qint64 id) { eliminar_cliente(id, empleado_usuario); }},
        {QStringLiteral("doctores"), QStringLiteral("SELECT id FROM doctores WHERE es_ejemplo = 1 AND activo = 1"),
         [&](qint64 id) { eliminar_doctor(id); }},
        {QStringLiteral("servicios"), QStringLiteral("SELECT id FROM servicios WHERE es_ejemplo = 1 AND activo = 1"),
         [&](qint64 id) { eliminar_servicio(id); }},
        {QStringLiteral("proveedores"), QStringLiteral("SELECT id FROM proveedores WHERE es_ejemplo = 1 AND activo = 1"),
         [&](qint64 id) { eliminar_proveedor(id, empleado_usuario); }},
    };
    QMap<QString, int> cuentas;
    for (const auto& t : tipos) {
        int n = 0;
        for (const Fila& f : conn.consultar(t.sql)) {
            t.eliminar(f.entero(QStringLiteral("id")));
            ++n;
        }
        cuentas.insert(t.clave, n);
    }
    return cuentas;
}
