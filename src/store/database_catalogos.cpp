/*
 * Manages doctors, suppliers and services and reports on services sold. Writes follow one path:
 * the input is cleaned and checked by a helper that throws ErrorValidacion, and only then does
 * _escritura run the SQL, so bad input never reaches a write. Deleting sets activo to 0 and keeps
 * the row; lists and searches show active rows, while lookups by id also find deleted ones, so
 * older records can still be resolved. The two sales reports join sale lines to services by id and
 * share the same optional time bounds.
 */
#include "store/captura.h"
#include "store/database.h"
#include "store/utilidades.h"

#include <QRegularExpression>

#include <cmath>

namespace {

using captura::vacio_a_nulo;

// Expects trimmed text. "0123456789" passes, while "01 2345 6789" fails because inner spaces are
// not removed. The pattern is static so it is compiled once.
bool diez_digitos(const QString& telefono) {
    static const QRegularExpression patron(QStringLiteral("^[0-9]{10}$"));
    return patron.match(telefono).hasMatch();
}

// A doctor's fields after trimming and checking, in the form in which they are stored.
struct Doctor {
    QString nombre_completo, especialidad, telefono, cedula;
};

// Shared by adding and editing, so both hold to the same rules. Trimming comes first, which makes
// a name of spaces count as empty. The specialty may be left blank; the other three are required,
// and the first failing check decides the message.
Doctor validar_doctor(const QString& nombre_completo, const QString& especialidad, const QString& telefono,
                      const QString& cedula) {
    const Doctor d{nombre_completo.trimmed(), especialidad.trimmed(), telefono.trimmed(), cedula.trimmed()};
    if (d.nombre_completo.isEmpty())
        throw ErrorValidacion(QStringLiteral("El nombre completo del doctor es obligatorio."));
    if (d.telefono.isEmpty()) throw ErrorValidacion(QStringLiteral("El teléfono del doctor es obligatorio."));
    if (!diez_digitos(d.telefono))
        throw ErrorValidacion(QStringLiteral("El teléfono debe tener exactamente 10 dígitos."));
    if (d.cedula.isEmpty()) throw ErrorValidacion(QStringLiteral("La cédula profesional es obligatoria."));
    return d;
}

// Returns the trimmed name, which callers must store instead of the one they received. It is
// separate from revisar_datos_proveedor, which checks lengths and formats but does not require a
// name.
QString validar_nombre_proveedor(const QString& nombre) {
    const QString n = nombre.trimmed();
    if (n.isEmpty()) throw ErrorValidacion(QStringLiteral("El nombre del proveedor es obligatorio."));
    return n;
}

// The supplier's other fields: lengths the screens show, a phone and an address that can be used.
template <typename Opciones>
void revisar_datos_proveedor(const QString& nombre, const Opciones& o) {
    using namespace utilidades;
    // Works with any options type that has these five fields, which is how adding and editing
    // share it. It checks without changing anything: apart from the name, the supplier's texts are
    // stored as they were passed in.
    rechazar_si(falla_de_largo(nombre, LARGO_NOMBRE, QStringLiteral("Nombre")));
    rechazar_si(falla_de_largo(o.contacto, LARGO_NOMBRE, QStringLiteral("Persona de contacto")));
    rechazar_si(falla_de_telefono(o.telefono));
    rechazar_si(falla_de_correo(o.correo));
    rechazar_si(falla_de_largo(o.direccion, LARGO_TEXTO, QStringLiteral("Dirección")));
    rechazar_si(falla_de_largo(o.notas, LARGO_TEXTO, QStringLiteral("Notas")));
}

// A checked service ready to be bound to SQL. categoria is a QVariant so that it can hold NULL,
// and the fields are initialized by position in validar_servicio, so their order matters.
struct Servicio {
    QString nombre;
    double costo;
    QVariant categoria;
    int duracion_minutos;
    double comision_porcentaje;
    double costo_estimado;
};

// The price is required and must be above zero; duration, commission and estimated cost count as 0
// when missing. Adding and editing both use it, so an edit that leaves out one of those three
// resets it to 0 rather than keeping the stored value.
Servicio validar_servicio(const QString& nombre, std::optional<double> costo, const QString& categoria,
                          std::optional<int> duracion, std::optional<double> comision,
                          std::optional<double> costo_estimado) {
    // costo starts at 0.0 and receives the real price only after the check below, because the
    // optional may be empty here.
    Servicio s{nombre.trimmed(), 0.0, vacio_a_nulo(categoria.trimmed()), duracion.value_or(0),
               comision.value_or(0.0), costo_estimado.value_or(0.0)};
    if (s.nombre.isEmpty()) throw ErrorValidacion(QStringLiteral("El nombre del servicio es obligatorio."));
    rechazar_si(utilidades::falla_de_largo(s.nombre, utilidades::LARGO_NOMBRE, QStringLiteral("Nombre del servicio")));
    rechazar_si(utilidades::falla_de_largo(categoria, utilidades::LARGO_NOMBRE, QStringLiteral("Categoría")));
    // isfinite is needed besides the comparison: NaN <= 0 is false, so NaN would otherwise pass as
    // a valid price, and infinity would as well.
    if (!costo || !std::isfinite(*costo) || *costo <= 0)
        throw ErrorValidacion(QStringLiteral("El precio del servicio debe ser mayor a cero."));
    s.costo = *costo;
    // Checked for being finite before the sign, since NaN is not below zero and would slip through
    // the next check.
    if (!std::isfinite(s.costo_estimado))
        throw ErrorValidacion(QStringLiteral("El costo del servicio debe ser un número."));
    if (s.costo_estimado < 0) throw ErrorValidacion(QStringLiteral("El costo del servicio no puede ser negativo."));
    if (!std::isfinite(s.comision_porcentaje))
        throw ErrorValidacion(QStringLiteral("La comisión debe ser un número."));
    // Both ends are valid. The value is a percentage, not a fraction: comisiones_por_empleado
    // divides it by 100.
    if (s.comision_porcentaje < 0 || s.comision_porcentaje > 100)
        throw ErrorValidacion(QStringLiteral("La comisión debe ir de 0 a 100 por ciento."));
    // Zero is accepted and means the service has no usual length; an appointment for it then needs
    // its own duration, because revisar_cita refuses one that ends up at 0.
    if (s.duracion_minutos < 0) throw ErrorValidacion(QStringLiteral("La duración no puede ser negativa."));
    return s;
}

// Period bounds of the two sales summaries, bound as NULL when not given.
QVariantList limites(const PeriodoVentas& p) {
    // Always two values, in the order desde, hasta, matching ?1 and ?2 in both reports.
    return {p.desde ? QVariant(*p.desde) : QVariant(), p.hasta ? QVariant(*p.hasta) : QVariant()};
}

}  // namespace

// ---- vets ----

Filas Database::listar_doctores() {
    // NOCASE ignores case for ASCII letters only, so accented capitals sort apart from their small
    // forms. The id settles equal names, which keeps the order stable between calls.
    return conn.consultar(
        QStringLiteral("SELECT * FROM doctores WHERE activo = 1 ORDER BY nombre_completo COLLATE NOCASE, id"));
}

// ?1 is numbered, so one bound value serves the three comparisons. contiene_plegado is not one of
// SQLite's own functions; the connection has to provide it.
Filas Database::buscar_doctores(const QString& texto) {
    return conn.consultar(QStringLiteral("SELECT * FROM doctores WHERE activo = 1 AND ("
                                         "contiene_plegado(nombre_completo, ?1) OR contiene_plegado(especialidad, ?1) "
                                         "OR contiene_plegado(cedula, ?1)) "
                                         "ORDER BY nombre_completo COLLATE NOCASE, id"),
                          {texto.trimmed()});
}

// Does not filter on activo, so a deleted doctor is still found by id.
std::optional<Fila> Database::obtener_doctor(qint64 doctor_id) {
    return conn.consultar_uno(QStringLiteral("SELECT * FROM doctores WHERE id = ?"), {doctor_id});
}

// Validation runs before the write starts, and the id is read inside it, right after the insert.
// New rows start active.
qint64 Database::agregar_doctor(const QString& nombre_completo, const QString& especialidad, const QString& telefono,
                                const QString& cedula, bool es_ejemplo) {
    const Doctor d = validar_doctor(nombre_completo, especialidad, telefono, cedula);
    return _escritura(true, [&] {
        conn.ejecutar(QStringLiteral("INSERT INTO doctores (nombre_completo, especialidad, telefono, cedula, activo, "
                                     "es_ejemplo) VALUES (?, ?, ?, ?, 1, ?)"),
                      {d.nombre_completo, d.especialidad, d.telefono, d.cedula, es_ejemplo ? 1 : 0});
        return conn.ultimo_id();
    });
}

// Leaves activo and es_ejemplo as they are, so editing a deleted doctor does not bring it back. An
// id without a row changes nothing and is not reported.
void Database::editar_doctor(qint64 doctor_id, const QString& nombre_completo, const QString& especialidad,
                             const QString& telefono, const QString& cedula) {
    const Doctor d = validar_doctor(nombre_completo, especialidad, telefono, cedula);
    _escritura(true, [&] {
        conn.ejecutar(QStringLiteral("UPDATE doctores SET nombre_completo = ?, especialidad = ?, telefono = ?, "
                                     "cedula = ? WHERE id = ?"),
                      {d.nombre_completo, d.especialidad, d.telefono, d.cedula, doctor_id});
    });
}

// Hides the doctor from lists and searches while keeping the row for whatever refers to it by id.
void Database::eliminar_doctor(qint64 doctor_id) {
    _escritura(true, [&] { conn.ejecutar(QStringLiteral("UPDATE doctores SET activo = 0 WHERE id = ?"), {doctor_id}); });
}

// ---- suppliers ----

Filas Database::listar_proveedores() {
    return conn.consultar(
        QStringLiteral("SELECT * FROM proveedores WHERE activo = 1 ORDER BY nombre COLLATE NOCASE, id"));
}

// Also matches the contact person, phone and e-mail, so a supplier can be found by any of them,
// but not by its address or notes.
Filas Database::buscar_proveedores(const QString& texto) {
    return conn.consultar(QStringLiteral("SELECT * FROM proveedores WHERE activo = 1 AND (contiene_plegado(nombre, ?1) "
                                         "OR contiene_plegado(contacto, ?1) OR contiene_plegado(telefono, ?1) "
                                         "OR contiene_plegado(correo, ?1)) ORDER BY nombre COLLATE NOCASE, id"),
                          {texto.trimmed()});
}

std::optional<Fila> Database::obtener_proveedor(qint64 proveedor_id) {
    return conn.consultar_uno(QStringLiteral("SELECT * FROM proveedores WHERE id = ?"), {proveedor_id});
}

// The name is cleaned first because the length check must see the text that will be stored. Only
// the name is trimmed.
qint64 Database::agregar_proveedor(const QString& nombre, const OpcionesAgregarProveedor& o) {
    const QString n = validar_nombre_proveedor(nombre);
    revisar_datos_proveedor(n, o);
    return _escritura(true, [&] {
        conn.ejecutar(QStringLiteral("INSERT INTO proveedores (nombre, contacto, telefono, correo, direccion, notas, "
                                     "activo, es_ejemplo) VALUES (?, ?, ?, ?, ?, ?, 1, ?)"),
                      {n, o.contacto, o.telefono, o.correo, o.direccion, o.notas, o.es_ejemplo ? 1 : 0});
        return conn.ultimo_id();
    });
}

// Overwrites all five optional fields: one left at its default in the options is stored empty, so
// the caller has to pass the current values of those it wants to keep.
void Database::editar_proveedor(qint64 proveedor_id, const QString& nombre, const OpcionesEditarProveedor& o) {
    const QString n = validar_nombre_proveedor(nombre);
    revisar_datos_proveedor(n, o);
    _escritura(true, [&] {
        conn.ejecutar(QStringLiteral("UPDATE proveedores SET nombre = ?, contacto = ?, telefono = ?, correo = ?, "
                                     "direccion = ?, notas = ? WHERE id = ?"),
                      {n, o.contacto, o.telefono, o.correo, o.direccion, o.notas, proveedor_id});
    });
}

// Deactivates the supplier and records it in the audit log within the same write.
void Database::eliminar_proveedor(qint64 proveedor_id, const std::optional<QString>& empleado_usuario) {
    _escritura(true, [&] {
        conn.ejecutar(QStringLiteral("UPDATE proveedores SET activo = 0 WHERE id = ?"), {proveedor_id});
        // The name can still be read after the update because the row was only deactivated; it
        // goes into the audit text so the record makes sense by itself.
        const QVariant nombre =
            conn.escalar(QStringLiteral("SELECT nombre FROM proveedores WHERE id = ?"), {proveedor_id});
        // When the lookup gives no name, the record falls back to the id, for example "id 7".
        const QString quien = nombre.isNull() ? QStringLiteral("id %1").arg(proveedor_id) : nombre.toString();
        _registrar_auditoria(empleado_usuario, QStringLiteral("ELIMINAR_PROVEEDOR"), QStringLiteral("proveedor"),
                             proveedor_id, QStringLiteral("Eliminó al proveedor '%1'").arg(quien));
    });
}

// With a limit of 50 and 120 purchases, compras holds the 50 newest while num_compras is 120 and
// the total covers all 120. That is why the figures come from a second query and not from adding
// up the list.
HistorialComprasProveedor Database::historial_compras_proveedor(qint64 proveedor_id, int limite) {
    HistorialComprasProveedor h;
    h.compras = conn.consultar(
        QStringLiteral("SELECT * FROM compras WHERE proveedor_id = ? ORDER BY fecha DESC, id DESC LIMIT ?"),
        {proveedor_id, limite});
    // COUNT and SUM without GROUP BY return one row even for a supplier without purchases, so
    // resumen can be read directly; COALESCE makes that sum 0.
    const auto resumen = conn.consultar_uno(
        QStringLiteral("SELECT COUNT(*) AS n, COALESCE(SUM(total), 0) AS suma FROM compras WHERE proveedor_id = ?"),
        {proveedor_id});
    h.num_compras = resumen->entero(QStringLiteral("n"));
    h.total_comprado = resumen->real(QStringLiteral("suma"));
    return h;
}

// ---- services ----

Filas Database::listar_servicios() {
    return conn.consultar(QStringLiteral("SELECT * FROM servicios WHERE activo = 1 ORDER BY nombre COLLATE NOCASE, id"));
}

// Searches by name only; the category is not compared.
Filas Database::buscar_servicios(const QString& texto) {
    return conn.consultar(QStringLiteral("SELECT * FROM servicios WHERE activo = 1 AND contiene_plegado(nombre, ?) "
                                         "ORDER BY nombre COLLATE NOCASE, id"),
                          {texto.trimmed()});
}

std::optional<Fila> Database::obtener_servicio(qint64 servicio_id) {
    return conn.consultar_uno(QStringLiteral("SELECT * FROM servicios WHERE id = ?"), {servicio_id});
}

// The validated copy s is what gets stored, not the arguments: trimmed name, category possibly
// NULL and missing numbers as 0.
qint64 Database::agregar_servicio(const QString& nombre, std::optional<double> costo,
                                  const OpcionesAgregarServicio& o) {
    const Servicio s =
        validar_servicio(nombre, costo, o.categoria, o.duracion_minutos, o.comision_porcentaje, o.costo_estimado);
    return _escritura(true, [&] {
        conn.ejecutar(QStringLiteral("INSERT INTO servicios (nombre, costo, categoria, duracion_minutos, "
                                     "comision_porcentaje, costo_estimado, activo, es_ejemplo) "
                                     "VALUES (?, ?, ?, ?, ?, ?, 1, ?)"),
                      {s.nombre, s.costo, s.categoria, s.duracion_minutos, s.comision_porcentaje, s.costo_estimado,
                       o.es_ejemplo ? 1 : 0});
        return conn.ultimo_id();
    });
}

// Past sale lines keep the amounts they were charged at, but comisiones_por_empleado reads the
// percentage from this row, so changing it here changes what that report shows for earlier
// periods.
void Database::editar_servicio(qint64 servicio_id, const QString& nombre, std::optional<double> costo,
                               const OpcionesEditarServicio& o) {
    const Servicio s =
        validar_servicio(nombre, costo, o.categoria, o.duracion_minutos, o.comision_porcentaje, o.costo_estimado);
    _escritura(true, [&] {
        conn.ejecutar(QStringLiteral("UPDATE servicios SET nombre = ?, costo = ?, categoria = ?, duracion_minutos = ?, "
                                     "comision_porcentaje = ?, costo_estimado = ? WHERE id = ?"),
                      {s.nombre, s.costo, s.categoria, s.duracion_minutos, s.comision_porcentaje, s.costo_estimado,
                       servicio_id});
    });
}

// The row must survive because the sales reports join to it; removing it would drop its past sales
// from them. revisar_cita refuses new appointments for a service with activo at 0.
void Database::eliminar_servicio(qint64 servicio_id) {
    _escritura(true,
               [&] { conn.ejecutar(QStringLiteral("UPDATE servicios SET activo = 0 WHERE id = ?"), {servicio_id}); });
}

// The inner join on servicio_id leaves out sale lines that are not services, and deleted services
// still appear because activo is not tested. veces adds up quantities, so a line of 3 counts three
// times. Each bound is used twice in the SQL, first to see whether it was given, yet bound once.
Filas Database::servicios_vendidos(const PeriodoVentas& periodo) {
    // Grouped by service id, never by the name on the line, so a renamed service keeps one history.
    return conn.consultar(
        QStringLiteral("SELECT s.id AS id, s.nombre AS nombre, s.categoria AS categoria, SUM(d.cantidad) AS veces, "
                       "SUM(d.subtotal) AS ingreso, SUM(d.costo_unitario * d.cantidad) AS costo "
                       "FROM venta_detalle d JOIN ventas v ON v.id = d.venta_id JOIN servicios s ON s.id = d.servicio_id "
                       "WHERE (?1 IS NULL OR v.fecha >= ?1) AND (?2 IS NULL OR v.fecha <= ?2) "
                       "GROUP BY s.id ORDER BY ingreso DESC, s.id"),
        limites(periodo));
}

// A subtotal of 200 at 15 percent gives a commission of 30. Lines without an attending employee
// and services without commission are left out entirely, so servicios and vendido cover only
// commissioned work. servicios counts sale lines, not units.
Filas Database::comisiones_por_empleado(const PeriodoVentas& periodo) {
    // Today's percentage on the amount actually charged: a changed percentage changes past commissions too.
    return conn.consultar(
        QStringLiteral("SELECT d.empleado_atendio AS empleado, COUNT(*) AS servicios, SUM(d.subtotal) AS vendido, "
                       "SUM(d.subtotal * s.comision_porcentaje / 100.0) AS comision "
                       "FROM venta_detalle d JOIN ventas v ON v.id = d.venta_id JOIN servicios s ON s.id = d.servicio_id "
                       "WHERE d.empleado_atendio IS NOT NULL AND d.empleado_atendio <> '' "
                       "AND s.comision_porcentaje > 0 "
                       "AND (?1 IS NULL OR v.fecha >= ?1) AND (?2 IS NULL OR v.fecha <= ?2) "
                       "GROUP BY d.empleado_atendio ORDER BY comision DESC, empleado"),
        limites(periodo));
}
