/*
 * Loads the sample catalogue, plans its removal and carries that plan out. The load marks its rows
 * with es_ejemplo = 1. The plan picks the marked active rows that still match a sample entry and
 * that nothing else refers to, going from the kinds that refer to others towards those referred
 * to. The removal follows the plan through the ordinary deletes. The INSERTs of the load and the
 * field lists in como_se_cargaron describe the same rows and have to change together.
 */
#include "store/captura.h"
#include "store/database.h"
#include "store/datos_ejemplo.h"

#include <QHash>
#include <QSet>
#include <QVariantMap>

#include <cmath>
#include <functional>

namespace {

using captura::vacio_a_nulo;

// A stored value against the one the sample list gave: text NULL and empty are alike, numbers agree
// within half a cent.
bool igual(const QVariant& guardado, const QVariant& esperado) {
    // The type of the sample's value picks the comparison, not the type of the stored one.
    switch (esperado.typeId()) {
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::Bool:
        // A stored 12.504 equals 12.50, while 12.51 does not. A NULL is unequal even to 0, so a
        // cleared number counts as an edit.
        return !guardado.isNull() && std::abs(guardado.toDouble() - esperado.toDouble()) < 0.005;
    default:
        return guardado.toString() == esperado.toString();
    }
}

// Yes when the row holds exactly what one of the sample entries loaded: nobody has edited it.
bool como_vino(const Fila& fila, const QList<QVariantMap>& muestras) {
    // The row is tried against all the samples, not against the one it came from; with an empty
    // list the answer is no, and the row is kept.
    for (const QVariantMap& m : muestras) {
        bool todo = true;
        // Only the columns named in the sample are compared, so id and other extra columns of the
        // row do not matter. The keys must be column names or aliases of the queries in
        // plan_bd_ejemplo, such as nombre_duenio_ejemplo.
        for (auto it = m.cbegin(); todo && it != m.cend(); ++it) todo = igual(fila.valor(it.key()), it.value());
        if (todo) return true;
    }
    return false;
}

// Each kind as the load wrote it, with every column the forms can change (empty text for no value).
QList<QVariantMap> como_se_cargaron(const QString& clave) {
    using namespace datos_ejemplo;
    // Some columns here are not in the load's INSERT, such as controla_stock, alerta_stock and
    // rfc, so their expected values rest on the schema's defaults. If the default of
    // controla_stock stopped being 1, untouched sample products would look edited and be kept. An
    // unknown clave gives an empty list.
    QList<QVariantMap> r;
    if (clave == QLatin1String("productos"))
        for (const ProductoEjemplo& p : PRODUCTOS_EJEMPLO)
            r.append({{"codigo", p.codigo}, {"nombre", p.nombre}, {"descripcion", p.descripcion},
                      {"categoria", p.categoria}, {"tipo_producto", p.tipo_producto}, {"precio_costo", p.precio_costo},
                      {"precio_venta", p.precio_venta}, {"stock", p.stock}, {"stock_minimo", p.stock_minimo},
                      {"fecha_vencimiento", p.fecha_vencimiento}, {"proveedor", QString()},
                      {"nombre_proveedor_ejemplo", p.proveedor_nombre}, {"lote", p.lote},
                      {"es_controlado", p.es_controlado}, {"controla_stock", 1}, {"alerta_stock", 1},
                      {"clave_prod_serv", QString()}, {"clave_unidad", QString()}});
    else if (clave == QLatin1String("mascotas"))
        for (const MascotaEjemplo& m : MASCOTAS_EJEMPLO)
            r.append({{"nombre_duenio_ejemplo", m.duenio}, {"nombre", m.nombre}, {"especie", m.especie},
                      {"raza", m.raza}, {"sexo", m.sexo}, {"fecha_nacimiento", m.fecha_nacimiento},
                      {"color_senas", m.color_senas}, {"peso_kg", m.peso_kg}, {"esterilizado", m.esterilizado},
                      {"microchip", m.microchip}, {"alergias", m.alergias}, {"notas", m.notas}});
    else if (clave == QLatin1String("clientes"))
        for (const ClienteEjemplo& c : CLIENTES_EJEMPLO)
            r.append({{"nombre", c.nombre}, {"telefono", c.telefono}, {"correo", c.correo}, {"direccion", c.direccion},
                      {"descuento", c.descuento}, {"tiene_tarjeta", 0}, {"numero_tarjeta", QString()},
                      {"rfc", QString()}, {"uso_cfdi", QString()}, {"regimen_fiscal", QString()},
                      {"codigo_postal_fiscal", QString()}});
    else if (clave == QLatin1String("doctores"))
        for (const DoctorEjemplo& d : DOCTORES_EJEMPLO)
            r.append({{"nombre_completo", d.nombre_completo}, {"especialidad", d.especialidad},
                      {"telefono", d.telefono}, {"cedula", d.cedula}});
    else if (clave == QLatin1String("servicios"))
        for (const ServicioEjemplo& v : SERVICIOS_EJEMPLO)
            r.append({{"nombre", v.nombre}, {"categoria", v.categoria}, {"costo", v.costo},
                      {"duracion_minutos", v.duracion_minutos}, {"comision_porcentaje", v.comision_porcentaje},
                      {"costo_estimado", v.costo_estimado}});
    else if (clave == QLatin1String("proveedores"))
        for (const ProveedorEjemplo& p : PROVEEDORES_EJEMPLO)
            r.append({{"nombre", p.nombre}, {"contacto", p.contacto}, {"telefono", p.telefono}, {"correo", p.correo},
                      {"direccion", p.direccion}, {"notas", p.notas}});
    return r;
}

}  // namespace

// Suppliers go in before products and clients before pets, because the later rows store the ids
// that the earlier inserts produced.
void Database::cargar_bd_ejemplo() {
    using namespace datos_ejemplo;
    // Written directly, not through the add operations, so their checks do not run (a sample service
    // has the price 0). A second load fails at the first product code and rolls back whole.
    _escritura(true, [&] {
        // Supplier name to new id: the sample products name their supplier, while the table refers
        // to it by id.
        QHash<QString, qint64> proveedores;
        for (const ProveedorEjemplo& p : PROVEEDORES_EJEMPLO) {
            conn.ejecutar(QStringLiteral("INSERT INTO proveedores (nombre, contacto, telefono, correo, direccion, notas, "
                                         "activo, es_ejemplo) VALUES (?, ?, ?, ?, ?, ?, 1, 1)"),
                          {p.nombre, p.contacto, p.telefono, p.correo, p.direccion, p.notas});
            proveedores.insert(p.nombre, conn.ultimo_id());
        }
        for (const ProductoEjemplo& p : PRODUCTOS_EJEMPLO) {
            // A product whose supplier name is not in the sample list is still loaded, with a NULL
            // proveedor_id. The free-text proveedor column stays empty in either case.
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
        // The same for owners: sample name to new client id.
        QHash<QString, qint64> clientes;
        for (const ClienteEjemplo& c : CLIENTES_EJEMPLO) {
            conn.ejecutar(QStringLiteral("INSERT INTO clientes (nombre, telefono, correo, direccion, descuento, activo, "
                                         "tiene_tarjeta, numero_tarjeta, es_ejemplo) VALUES (?, ?, ?, ?, ?, 1, 0, NULL, 1)"),
                          {c.nombre, c.telefono, c.correo, c.direccion, c.descuento});
            clientes.insert(c.nombre, conn.ultimo_id());
        }
        for (const MascotaEjemplo& m : MASCOTAS_EJEMPLO) {
            const auto duenio = clientes.constFind(m.duenio);
            // Unlike a product without supplier, a pet whose owner is not among the sample clients
            // is left out.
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

// Changes nothing; it returns, for each kind, the ids to remove and how many rows are kept.
// Example: an untouched sample product is planned for removal, so it no longer holds its sample
// supplier, which can go too. If that product was edited it stays, and its supplier stays with it.
QList<PlanEjemplo> Database::plan_bd_ejemplo() {
    // In the order of removal, so that a row removed earlier no longer holds on to what it refers to.
    // The table names come from this fixed list and from the schema itself, never from input.
    const struct {
        // The name serves as table name, as key for como_se_cargaron and as key for the deletes in
        // eliminar_bd_ejemplo, so a new kind needs an entry in all three places. The joins take
        // the supplier's or owner's name only from sample rows: a product moved to a supplier of
        // the user's own gets NULL there and no longer matches a sample that named one.
        const char* clave;
        QString sql;
    } tipos[] = {
        {"productos", QStringLiteral("SELECT p.*, s.nombre AS nombre_proveedor_ejemplo FROM productos p LEFT JOIN "
                                     "proveedores s ON s.id = p.proveedor_id AND s.es_ejemplo = 1 "
                                     "WHERE p.es_ejemplo = 1 AND p.activo = 1 ORDER BY p.id")},
        {"mascotas", QStringLiteral("SELECT m.*, c.nombre AS nombre_duenio_ejemplo FROM mascotas m LEFT JOIN clientes c "
                                    "ON c.id = m.cliente_id AND c.es_ejemplo = 1 "
                                    "WHERE m.es_ejemplo = 1 AND m.activo = 1 ORDER BY m.id")},
        {"clientes", QStringLiteral("SELECT * FROM clientes WHERE es_ejemplo = 1 AND activo = 1 ORDER BY id")},
        {"doctores", QStringLiteral("SELECT * FROM doctores WHERE es_ejemplo = 1 AND activo = 1 ORDER BY id")},
        {"servicios", QStringLiteral("SELECT * FROM servicios WHERE es_ejemplo = 1 AND activo = 1 ORDER BY id")},
        {"proveedores", QStringLiteral("SELECT * FROM proveedores WHERE es_ejemplo = 1 AND activo = 1 ORDER BY id")},
    };
    // Filled kind by kind as the loop goes, which is why the order of tipos matters.
    QHash<QString, QSet<qint64>> quitados;  // table -> ids this plan removes
    QList<PlanEjemplo> plan;
    for (const auto& t : tipos) {
        const QString tabla = QLatin1String(t.clave);
        // Every row that refers to one of these, found through the schema's declared references. A row of
        // the catalogue tables counts while it stays active and this plan does not remove it.
        QSet<qint64> usados;
        // Reading the references from the schema means that a table added later is covered without
        // touching this code, provided it declares its foreign key and has an id column, which the
        // query below selects.
        for (const Fila& ref : conn.consultar(QStringLiteral("SELECT m.name AS tabla, f.\"from\" AS columna FROM "
                                                             "sqlite_master m, pragma_foreign_key_list(m.name) f "
                                                             "WHERE m.type = 'table' AND f.\"table\" = ?"),
                                              {tabla})) {
            const QString de = ref.texto(QStringLiteral("tabla"));
            const QString columna = ref.texto(QStringLiteral("columna"));
            // A table with both columns is treated as a catalogue, where an inactive row does not
            // hold on to what it refers to. In other tables, such as sales history, each referring
            // row counts.
            const bool de_catalogo = conn.escalar(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info(?) "
                                                                 "WHERE name IN ('activo', 'es_ejemplo')"),
                                                  {de})
                                         .toLongLong() == 2;
            // Empty when the referring table is not in the plan or has not been reached yet; its
            // rows then count as uses.
            const QSet<qint64> ya = quitados.value(de);
            // Table and column names cannot be bound as parameters, so they are put into the text
            // in double quotes. A NULL reference does not satisfy the IN, so ref holds the id of
            // an active sample row.
            for (const Fila& u : conn.consultar(
                     QStringLiteral("SELECT id, \"%1\" AS ref FROM \"%2\" WHERE \"%1\" IN (SELECT id FROM \"%3\" "
                                    "WHERE es_ejemplo = 1 AND activo = 1)%4")
                         .arg(columna, de, tabla, de_catalogo ? QStringLiteral(" AND activo = 1") : QString())))
                if (!ya.contains(u.entero(QStringLiteral("id")))) usados.insert(u.entero(QStringLiteral("ref")));
        }
        // Built once per kind, as each row below is compared with the whole list.
        const QList<QVariantMap> muestras = como_se_cargaron(tabla);
        PlanEjemplo p{.clave = tabla};
        for (const Fila& f : conn.consultar(t.sql)) {
            const qint64 id = f.entero(QStringLiteral("id"));
            // Being in use or being edited is enough to keep a row. Even a changed stock counts as
            // an edit, since stock is among the compared columns.
            if (usados.contains(id) || !como_vino(f, muestras))
                ++p.conservados;
            else
                p.quitar.append(id);
        }
        // Must be stored before the next kind is examined, or the rows just planned would still
        // count as references to it.
        quitados.insert(tabla, QSet<qint64>(p.quitar.cbegin(), p.quitar.cend()));
        plan.append(p);
    }
    return plan;
}

// Returns the number of rows removed for each kind. If a delete throws, the exception goes to the
// caller and the counts are lost, though the earlier deletes stand.
QMap<QString, int> Database::eliminar_bd_ejemplo(const std::optional<QString>& empleado_usuario) {
    // Row by row through the ordinary deletes, each committed by itself: a failure keeps what was removed.
    const QHash<QString, std::function<void(qint64)>> eliminar{
        {QStringLiteral("productos"), [&](qint64 id) { eliminar_producto(id, empleado_usuario); }},
        {QStringLiteral("mascotas"), [&](qint64 id) { eliminar_mascota(id, empleado_usuario); }},
        {QStringLiteral("clientes"), [&](qint64 id) { eliminar_cliente(id, empleado_usuario); }},
        {QStringLiteral("doctores"), [&](qint64 id) { eliminar_doctor(id); }},
        {QStringLiteral("servicios"), [&](qint64 id) { eliminar_servicio(id); }},
        {QStringLiteral("proveedores"), [&](qint64 id) { eliminar_proveedor(id, empleado_usuario); }},
    };
    // Kinds with nothing to remove are reported too, with 0.
    QMap<QString, int> cuentas;
    // The plan is worked out once, before the first delete, and its order is the order of
    // deletion: products before suppliers, pets before clients.
    for (const PlanEjemplo& p : plan_bd_ejemplo()) {
        int n = 0;
        for (const qint64 id : p.quitar) {
            // value() gives an empty std::function for a key missing from the table above, and
            // calling that throws std::bad_function_call; the keys must match those of tipos.
            eliminar.value(p.clave)(id);
            // Counted after the delete has returned, so a row whose delete threw is not included.
            ++n;
        }
        cuentas.insert(p.clave, n);
    }
    return cuentas;
}
