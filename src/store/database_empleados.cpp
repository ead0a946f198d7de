/*
 * Stores the employees and their cashier permissions, checks logins, and records edits, deletions
 * and permission changes in the audit log. Input is checked first; the writes then run inside
 * _escritura, and the methods that could leave no active administrator take the write lock before
 * they read the row they judge. Deletion has two stages: one call deactivates the account, another
 * removes the inactive row. Permissions are read in layers, built-in defaults, then the shared
 * configuration, then the employee's own JSON, each overriding the one before.
 */
#include "store/database.h"
#include "store/utilidades.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace database {

// Serves as both the key list and the fallback values: readers and writers loop over it, so a key
// not listed here is neither read nor stored. The list is built at start-up, so static
// initialisers in other source files must not use it.
const QList<QPair<QString, bool>> PERMISOS_CAJERO_DEFAULT = {
    {QStringLiteral("agregar_producto"), false},     {QStringLiteral("editar_precios"), false},
    {QStringLiteral("eliminar_producto"), false},    {QStringLiteral("ver_reportes"), false},
    {QStringLiteral("ver_controlados"), false},      {QStringLiteral("gestionar_promociones"), true},
    {QStringLiteral("eliminar_clientes"), true},     {QStringLiteral("eliminar_mascotas"), true},
};

// Must have the same keys in the same order as the list above: set_permisos_empleado takes the
// label by index, so a shifted entry would put the wrong permission into the audit text.
const QList<QPair<QString, QString>> PERMISOS_CAJERO_ETIQUETAS = {
    {QStringLiteral("agregar_producto"), QStringLiteral("Agregar productos nuevos al inventario")},
    {QStringLiteral("editar_precios"), QStringLiteral("Editar precios de costo/venta de productos")},
    {QStringLiteral("eliminar_producto"), QStringLiteral("Eliminar productos del inventario")},
    {QStringLiteral("ver_reportes"), QStringLiteral("Ver la pestaña Reportes / Balance")},
    {QStringLiteral("ver_controlados"), QStringLiteral("Ver el libro de medicamentos controlados")},
    {QStringLiteral("gestionar_promociones"), QStringLiteral("Crear y eliminar promociones")},
    {QStringLiteral("eliminar_clientes"), QStringLiteral("Eliminar clientes")},
    {QStringLiteral("eliminar_mascotas"), QStringLiteral("Dar de baja mascotas")},
};

}  // namespace database

namespace {


const QString MSG_ULTIMO_ADMIN = QStringLiteral("Debe existir al menos un administrador activo.");
const QString MSG_PASSWORD_CORTA = QStringLiteral("La contraseña debe tener al menos 4 caracteres.");
const QString MSG_YA_NO_EXISTE = QStringLiteral("Ese empleado ya no existe.");

// Truth of a stored JSON value, as a loosely typed map would read it.
bool verdad_json(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::Bool:
        return v.toBool();
    case QJsonValue::Double:
        return v.toDouble() != 0.0;
    case QJsonValue::String:
        return !v.toString().isEmpty();
    case QJsonValue::Array:
        return !v.toArray().isEmpty();
    case QJsonValue::Object:
        return !v.toObject().isEmpty();
    // Null and undefined count as not granted.
    default:
        return false;
    }
}

// Same truth rule as verdad_json, for values handed over by a caller. Numbers reach the default
// branch, so int 1 is granted and 0 is not; a type with no conversion to double gives 0.0 and so
// false.
bool verdad_variante(const QVariant& v) {
    if (v.isNull() || !v.isValid()) return false;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::QString:
        return !v.toString().isEmpty();
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return !v.toList().isEmpty();
    case QMetaType::QVariantMap:
        return !v.toMap().isEmpty();
    default:
        return v.toDouble() != 0.0;
    }
}

// Overlays the eight keys found in a JSON object text; anything but an object is ignored whole.
void superponer_json(PermisosCajero& permisos, const QString& texto) {
    if (texto.trimmed().isEmpty()) return;
    const QJsonDocument doc = QJsonDocument::fromJson(texto.toUtf8());
    if (!doc.isObject()) return;
    const QJsonObject obj = doc.object();
    for (const auto& [clave, defecto] : database::PERMISOS_CAJERO_DEFAULT) {
        Q_UNUSED(defecto);
        // A key the object lacks keeps the value of the layer below; a key present with null
        // becomes false.
        if (obj.contains(clave)) permisos[clave] = verdad_json(obj.value(clave));
    }
}

// An active administrator other than `empleado_id` exists.
bool hay_otro_admin_activo(Conexion& conn, qint64 empleado_id) {
    return conn.escalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM empleados WHERE id <> ? AND es_admin = 1 "
                                       "AND activo = 1)"),
                        {empleado_id})
               .toLongLong() != 0;
}

}  // namespace

// Called first in a write that reads before it decides, so that no other connection can change the
// rows between the check and the update.
void Database::_reservar_escritura() {
    // A write that matches no row still takes SQLite's reserved lock and opens the deferred transaction.
    conn.ejecutar(QStringLiteral("UPDATE empleados SET id = id WHERE 0"));
}

bool Database::hay_empleados() {
    return conn.escalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM empleados)")).toLongLong() != 0;
}

qint64 Database::crear_empleado(const QString& usuario, const QString& password, const QString& nombre_completo,
                                bool es_admin) {
    // Only the names are trimmed; the password is taken as typed, spaces included.
    const QString u = usuario.trimmed();
    const QString n = nombre_completo.trimmed();
    if (u.isEmpty()) throw ErrorValidacion(QStringLiteral("El usuario es obligatorio."));
    if (n.isEmpty()) throw ErrorValidacion(QStringLiteral("El nombre completo es obligatorio."));
    rechazar_si(utilidades::falla_de_largo(u, utilidades::LARGO_USUARIO, QStringLiteral("Usuario")));
    rechazar_si(utilidades::falla_de_largo(n, utilidades::LARGO_NOMBRE, QStringLiteral("Nombre completo")));
    if (password.size() < 4) throw ErrorValidacion(MSG_PASSWORD_CORTA);
    const QString hash = database::_hash_password(password);
    return _escritura(true, [&] {
        // usuario is UNIQUE, so a taken name, even that of an inactive employee, makes this insert
        // fail. The comparison is case-sensitive.
        conn.ejecutar(QStringLiteral("INSERT INTO empleados (usuario, password_hash, nombre_completo, es_admin, activo) "
                                     "VALUES (?, ?, ?, ?, 1)"),
                      {u, hash, n, es_admin ? 1 : 0});
        return conn.ultimo_id();
    });
}

void Database::editar_empleado(qint64 empleado_id, const QString& nombre_completo, bool es_admin, bool activo,
                               const OpcionesEditarEmpleado& o) {
    const QString n = nombre_completo.trimmed();
    if (n.isEmpty()) throw ErrorValidacion(QStringLiteral("El nombre completo es obligatorio."));
    rechazar_si(utilidades::falla_de_largo(n, utilidades::LARGO_NOMBRE, QStringLiteral("Nombre completo")));
    // An absent or empty new password means keep the current one.
    const bool cambia_password = o.nueva_password && !o.nueva_password->isEmpty();
    // The slow hash is worked out before the write lock is taken; it is only stored if every rule passes.
    QString hash;
    // A password that is too short leaves hash empty; the error is raised later, inside the write,
    // so the last-administrator rule is reported first.
    if (cambia_password && o.nueva_password->size() >= 4) hash = database::_hash_password(*o.nueva_password);
    _escritura(true, [&] {
        _reservar_escritura();
        const auto actual = conn.consultar_uno(
            QStringLiteral("SELECT usuario, es_admin, activo FROM empleados WHERE id = ?"), {empleado_id});
        if (actual) {
            // Only an account that is both administrator and active counts toward the rule. If Ana
            // is the only one, clearing either flag makes es_admin && activo false and the edit is
            // refused; editing an administrator who is already inactive passes.
            const bool era_admin_activo = actual->flag(QStringLiteral("es_admin")) && actual->flag(QStringLiteral("activo"));
            if (era_admin_activo && !(es_admin && activo) && !hay_otro_admin_activo(conn, empleado_id))
                throw ErrorValidacion(MSG_ULTIMO_ADMIN);
        }
        if (cambia_password) {
            if (hash.isEmpty()) throw ErrorValidacion(MSG_PASSWORD_CORTA);
            conn.ejecutar(QStringLiteral("UPDATE empleados SET nombre_completo = ?, es_admin = ?, activo = ?, "
                                         "password_hash = ? WHERE id = ?"),
                          {n, es_admin ? 1 : 0, activo ? 1 : 0, hash, empleado_id});
        } else {
            conn.ejecutar(QStringLiteral("UPDATE empleados SET nombre_completo = ?, es_admin = ?, activo = ? WHERE id = ?"),
                          {n, es_admin ? 1 : 0, activo ? 1 : 0, empleado_id});
        }
        // Built by comparing the row read before the update with the new values. A name change
        // alone adds nothing, so the text is then just Editó a 'ana'.
        QStringList cambios;
        if (actual) {
            if (actual->flag(QStringLiteral("es_admin")) != es_admin)
                cambios << (es_admin ? QStringLiteral("ahora es admin") : QStringLiteral("ya no es admin"));
            if (actual->flag(QStringLiteral("activo")) != activo)
                cambios << (activo ? QStringLiteral("activado") : QStringLiteral("desactivado"));
        }
        if (cambia_password) cambios << QStringLiteral("contraseña cambiada");
        const QString quien =
            actual ? actual->texto(QStringLiteral("usuario")) : QStringLiteral("id %1").arg(empleado_id);
        QString detalle = QStringLiteral("Editó a '%1'").arg(quien);
        if (!cambios.isEmpty()) detalle += QStringLiteral(" (%1)").arg(cambios.join(QStringLiteral(", ")));
        _registrar_auditoria(o.empleado_usuario, QStringLiteral("EDITAR_EMPLEADO"), QStringLiteral("empleado"),
                             empleado_id, detalle);
    });
}

// Logical deletion: the row stays, so it can still be listed and its user name remains taken.
void Database::eliminar_empleado(qint64 empleado_id, const std::optional<QString>& empleado_usuario) {
    _escritura(true, [&] {
        _reservar_escritura();
        const auto e = obtener_empleado(empleado_id);
        if (!e) throw ErrorValidacion(MSG_YA_NO_EXISTE);
        if (e->flag(QStringLiteral("es_admin")) && e->flag(QStringLiteral("activo")) &&
            !hay_otro_admin_activo(conn, empleado_id))
            throw ErrorValidacion(MSG_ULTIMO_ADMIN);
        conn.ejecutar(QStringLiteral("UPDATE empleados SET activo = 0 WHERE id = ?"), {empleado_id});
        // The names come from the row read before the update. Both go through one arg call, so a
        // %2 inside a name is not replaced.
        _registrar_auditoria(empleado_usuario, QStringLiteral("ELIMINAR_EMPLEADO"), QStringLiteral("empleado"),
                             empleado_id,
                             QStringLiteral("Eliminó a '%1' (%2)")
                                 .arg(e->texto(QStringLiteral("nombre_completo")), e->texto(QStringLiteral("usuario"))));
    });
}

void Database::eliminar_empleado_permanente(qint64 empleado_id, const std::optional<QString>& empleado_usuario) {
    _escritura(true, [&] {
        _reservar_escritura();
        const auto e = obtener_empleado(empleado_id);
        if (!e) throw ErrorValidacion(MSG_YA_NO_EXISTE);
        // Requiring an inactive account also upholds the last-administrator rule: such a row does
        // not count as an active administrator, so no further check is needed.
        if (e->flag(QStringLiteral("activo")))
            throw ErrorValidacion(QStringLiteral(
                "Solo se pueden eliminar permanentemente empleados que ya están inactivos. Primero elimínalo "
                "(baja lógica) desde la pestaña Empleados."));
        // Logged in the same write as the deletion. auditoria has no foreign key on entidad_id, so
        // the entry can outlive the row.
        _registrar_auditoria(empleado_usuario, QStringLiteral("ELIMINAR_EMPLEADO_PERMANENTE"),
                             QStringLiteral("empleado"), empleado_id,
                             QStringLiteral("Eliminó permanentemente a '%1' (%2)")
                                 .arg(e->texto(QStringLiteral("nombre_completo")), e->texto(QStringLiteral("usuario"))));
        conn.ejecutar(QStringLiteral("DELETE FROM empleados WHERE id = ?"), {empleado_id});
    });
}

Filas Database::listar_empleados() {
    // NOCASE folds ASCII letters only, so accented capitals still sort apart; id settles equal
    // names.
    return conn.consultar(QStringLiteral("SELECT * FROM empleados ORDER BY nombre_completo COLLATE NOCASE, id"));
}

Filas Database::listar_empleados_activos() {
    return conn.consultar(
        QStringLiteral("SELECT * FROM empleados WHERE activo = 1 ORDER BY nombre_completo COLLATE NOCASE, id"));
}

std::optional<Fila> Database::obtener_empleado(qint64 empleado_id) {
    return conn.consultar_uno(QStringLiteral("SELECT * FROM empleados WHERE id = ?"), {empleado_id});
}

std::optional<Fila> Database::autenticar(const QString& usuario, const QString& password) {
    // The user name is trimmed as at creation and must match in case. An unknown name, an inactive
    // account and a wrong password all give the same empty result, so the caller cannot tell them
    // apart.
    const auto e = conn.consultar_uno(QStringLiteral("SELECT * FROM empleados WHERE usuario = ? AND activo = 1"),
                                      {usuario.trimmed()});
    if (!e) return std::nullopt;
    if (!database::_verificar_password(password, e->texto_opt(QStringLiteral("password_hash")))) return std::nullopt;
    return e;
}

// Defaults go in first, so the map holds all eight keys whatever the stored configuration
// contains.
PermisosCajero Database::_permisos_globales_heredados() {
    PermisosCajero permisos;
    for (const auto& [clave, defecto] : database::PERMISOS_CAJERO_DEFAULT) permisos.insert(clave, defecto);
    superponer_json(permisos, get_config(QStringLiteral("permisos_cajero")));
    return permisos;
}

PermisosCajero Database::get_permisos_empleado(qint64 empleado_id) {
    PermisosCajero permisos = _permisos_globales_heredados();
    const QVariant propio =
        conn.escalar(QStringLiteral("SELECT permisos_json FROM empleados WHERE id = ?"), {empleado_id});
    // If the default for ver_reportes is false, the shared settings say true and the employee's
    // JSON says false, the result is false. Without JSON of their own, the shared true stands.
    if (!propio.isNull()) superponer_json(permisos, propio.toString());
    return permisos;
}

void Database::set_permisos_empleado(qint64 empleado_id, const QVariantMap& permisos,
                                     const std::optional<QString>& empleado_usuario) {
    // Read before the write, to reject an unknown id and to name the employee in the audit text.
    const QVariant usuario =
        conn.escalar(QStringLiteral("SELECT usuario FROM empleados WHERE id = ?"), {empleado_id});
    if (usuario.isNull()) throw ErrorValidacion(QStringLiteral("Ese empleado no existe."));
    // Written by hand because the stored object keeps the keys in their display order.
    QStringList pares;
    QStringList concedidos;
    for (int i = 0; i < database::PERMISOS_CAJERO_DEFAULT.size(); ++i) {
        const auto& [clave, defecto] = database::PERMISOS_CAJERO_DEFAULT.at(i);
        // A key missing from the map gets the built-in default, not the shared setting. As all
        // eight are stored, later changes to the shared settings no longer reach this employee.
        const bool valor = permisos.contains(clave) ? verdad_variante(permisos.value(clave)) : defecto;
        // Keys are plain literals from the list, so they need no JSON escaping. With ver_reportes
        // granted, the pair reads "ver_reportes": true.
        pares << QStringLiteral("\"%1\": %2").arg(clave, valor ? QStringLiteral("true") : QStringLiteral("false"));
        if (valor) concedidos << database::PERMISOS_CAJERO_ETIQUETAS.at(i).second;
    }
    const QString json = QLatin1Char('{') + pares.join(QStringLiteral(", ")) + QLatin1Char('}');
    const QString lista = concedidos.isEmpty() ? QStringLiteral("ninguno") : concedidos.join(QStringLiteral(", "));
    _escritura(true, [&] {
        conn.ejecutar(QStringLiteral("UPDATE empleados SET permisos_json = ? WHERE id = ?"), {json, empleado_id});
        _registrar_auditoria(empleado_usuario, QStringLiteral("EDITAR_PERMISOS"), QStringLiteral("empleado"),
                             empleado_id,
                             QStringLiteral("Permisos de '%1' actualizados: %2").arg(usuario.toString(), lista));
    });
}
