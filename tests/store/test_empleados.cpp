/*
 * Checks employee accounts from creation to permanent deletion, together with signing in and the
 * permissions of a cashier. The tests call the store and then read back the row, the audit entry
 * or the text of the error, so a refusal is also shown to have left nothing behind. States that
 * the public calls do not produce, such as a damaged hash or a legacy permission setting, are
 * written with direct SQL and committed before the store is called again. Permissions come from
 * three layers, the built-in defaults, the legacy setting and the employee's own map, and the
 * helpers con and defecto build the maps to expect.
 */
#include "store/acceso_conexion.h"
#include "comun/auditoria_prueba.h"
#include "comun/mensajes.h"
#include "comun/bd_temporal.h"

#include <functional>

namespace {

// Both messages are compared whole, so a change of wording in the store has to be repeated here.
const QString ULTIMO_ADMIN = QStringLiteral("Debe existir al menos un administrador activo.");
const QString CORTA = QStringLiteral("La contraseña debe tener al menos 4 caracteres.");

class Empleados : public BdTemporal {
protected:
    // The full name is derived from the user name, and later tests rely on it: crear("luis")
    // stores "Nombre de luis", which the audit and sign-in checks expect.
    qint64 crear(const QString& usuario, bool admin = false, const QString& password = QStringLiteral("clave1")) {
        return db->crear_empleado(usuario, password, QStringLiteral("Nombre de %1").arg(usuario), admin);
    }
    // value() throws when the id has no row, so a wrong id fails the test instead of reading an
    // empty row.
    Fila leer(qint64 id) { return db->obtener_empleado(id).value(); }
    // Replaces the single legacy row, so a loop can call this with one value after another. The
    // commit keeps the write from staying in an open transaction when the store is called next.
    void legado(const QString& valor) {
        conexion_de(*db).ejecutar(QStringLiteral("INSERT OR REPLACE INTO config (clave, valor) VALUES ('permisos_cajero', ?)"),
                          {valor});
        conexion_de(*db).commit();
    }
    QString ultimo_detalle() { return ultima_entrada_auditoria(*db).detalle; }
};

// Starts from every known key set to false, because two maps are equal only if their keys match
// too. con({}) is therefore eight refusals and not an empty map, and a misspelt key would add a
// ninth entry and fail the comparison.
PermisosCajero con(std::initializer_list<QString> concedidos) {
    PermisosCajero p;
    for (const auto& [clave, defecto] : database::PERMISOS_CAJERO_DEFAULT) {
        Q_UNUSED(defecto);
        p.insert(clave, false);
    }
    for (const QString& c : concedidos) p[c] = true;
    return p;
}

// A function, not a global: the store's constants may not be built yet when globals of this file are.
PermisosCajero defecto() {
    // The granted keys are written out instead of being read from the defaults table, so a change
    // to a default shows up as a failure.
    return con({QStringLiteral("gestionar_promociones"), QStringLiteral("eliminar_clientes"),
                QStringLiteral("eliminar_mascotas")});
}

}  // namespace

// The table also fixes the order of the checks. The first row is wrong in all three fields and
// reports the user; the second has a blank name and an empty password and reports the name; the
// password comes last.
TEST_F(Empleados, CrearValidaRecortaYGuardaElHash) {
    const struct {
        QString usuario, password, nombre, mensaje;
    } casos[] = {
        {QStringLiteral("  "), QString(), QString(), QStringLiteral("El usuario es obligatorio.")},
        {QStringLiteral("ana"), QString(), QStringLiteral(" "), QStringLiteral("El nombre completo es obligatorio.")},
        {QStringLiteral("ana"), QString(), QStringLiteral("Ana"), CORTA},
        {QStringLiteral("ana"), QStringLiteral("abc"), QStringLiteral("Ana"), CORTA},
    };
    for (const auto& c : casos)
        EXPECT_EQ(mensaje_de([&] { db->crear_empleado(c.usuario, c.password, c.nombre, false); }), c.mensaje);
    // Shows that none of the four refusals stored a row.
    EXPECT_FALSE(db->hay_empleados());

    // The password is never trimmed: "  ab" has four characters.
    const qint64 id = db->crear_empleado(QStringLiteral("  ana "), QStringLiteral("  ab"), QStringLiteral(" Ana Ruiz "), true);
    EXPECT_TRUE(db->hay_empleados());
    const Fila f = leer(id);
    EXPECT_EQ(f.texto(QStringLiteral("usuario")), QStringLiteral("ana"));
    EXPECT_EQ(f.texto(QStringLiteral("nombre_completo")), QStringLiteral("Ana Ruiz"));
    EXPECT_EQ(f.entero(QStringLiteral("es_admin")), 1);
    EXPECT_EQ(f.entero(QStringLiteral("activo")), 1);
    // A new account has no map of its own, which makes it follow the inherited permissions until
    // some are saved.
    EXPECT_TRUE(f.es_nulo(QStringLiteral("permisos_json")));
    EXPECT_EQ(f.texto(QStringLiteral("password_hash")).size(), 97);
    EXPECT_TRUE(database::_verificar_password(QStringLiteral("  ab"), f.texto(QStringLiteral("password_hash"))));
    // Creating an account leaves no audit entry, unlike editing or deleting one.
    EXPECT_TRUE(entradas_auditoria(*db).isEmpty());

    // A repeated user name is stopped by the UNIQUE column, and the engine's error reaches the
    // caller as ErrorIntegridad. FAIL covers the case in which nothing is thrown.
    try {
        db->crear_empleado(QStringLiteral("ana"), QStringLiteral("otra1"), QStringLiteral("Otra"), false);
        FAIL() << "a repeated user name was stored";
    } catch (const ErrorIntegridad& e) {
        EXPECT_TRUE(e.mensaje().contains(QStringLiteral("UNIQUE")));
    }
    // Case counts: "Ana" is another user.
    EXPECT_NO_THROW(crear(QStringLiteral("Ana")));
}

TEST_F(Empleados, ElUltimoAdministradorActivoNoSePierde) {
    const qint64 admin = crear(QStringLiteral("jefa"), true);
    const qint64 cajero = crear(QStringLiteral("caja"));
    const qint64 admin_inactivo = crear(QStringLiteral("viejo"), true);
    // crear has no active flag, so the inactive administrator is made by editing. The edit is
    // accepted because jefa is still active.
    db->editar_empleado(admin_inactivo, QStringLiteral("Viejo"), true, false);
    // Taken after the edit above, which writes an entry of its own; the refusals below must not
    // add to this number.
    const int auditados = static_cast<int>(entradas_auditoria(*db).size());

    // An inactive administrator does not count as the other one.
    const struct {
        // Names the row in the failure message, since the five actions expect the same text.
        const char* caso;
        std::function<void()> accion;
    } rechazos[] = {
        {"quitar admin", [&] { db->editar_empleado(admin, QStringLiteral("Jefa"), false, true); }},
        {"desactivar por edición", [&] { db->editar_empleado(admin, QStringLiteral("Jefa"), true, false); }},
        {"las dos", [&] { db->editar_empleado(admin, QStringLiteral("Jefa"), false, false); }},
        // The rule comes before the password length.
        {"con contraseña corta",
         [&] { db->editar_empleado(admin, QStringLiteral("Jefa"), false, true, {.nueva_password = QStringLiteral("x")}); }},
        {"dar de baja", [&] { db->eliminar_empleado(admin); }},
    };
    // The rows can share one database because a refused action changes nothing; the flags are read
    // back once after the loop.
    for (const auto& r : rechazos) EXPECT_EQ(mensaje_de(r.accion), ULTIMO_ADMIN) << r.caso;
    EXPECT_EQ(leer(admin).entero(QStringLiteral("es_admin")), 1);
    EXPECT_EQ(leer(admin).entero(QStringLiteral("activo")), 1);
    EXPECT_EQ(entradas_auditoria(*db).size(), auditados);
    // A refusal raised inside a transaction has to close it, or the next write would join a
    // leftover one.
    EXPECT_FALSE(conexion_de(*db).en_transaccion());

    // Keeping both flags, or editing an inactive administrator or a cashier, is never refused.
    EXPECT_NO_THROW(db->editar_empleado(admin, QStringLiteral("Jefa Uno"), true, true));
    EXPECT_NO_THROW(db->editar_empleado(admin_inactivo, QStringLiteral("Viejo"), false, false));
    EXPECT_NO_THROW(db->editar_empleado(cajero, QStringLiteral("Caja"), false, false));

    // With a second active administrator all three succeed.
    const qint64 otro = crear(QStringLiteral("otra"), true);
    // Both flags are restored between these steps, so each one starts with two active
    // administrators. The last step leaves jefa inactive and otra alone.
    EXPECT_NO_THROW(db->editar_empleado(admin, QStringLiteral("Jefa"), false, true));
    db->editar_empleado(admin, QStringLiteral("Jefa"), true, true);
    EXPECT_NO_THROW(db->editar_empleado(admin, QStringLiteral("Jefa"), true, false));
    db->editar_empleado(admin, QStringLiteral("Jefa"), true, true);
    EXPECT_NO_THROW(db->eliminar_empleado(admin));
    // Now `otro` is the last one.
    EXPECT_EQ(mensaje_de([&] { db->eliminar_empleado(otro); }), ULTIMO_ADMIN);
}

// The rows build on each other: the third promotes luis, the fourth demotes and deactivates him
// with a new password, and the fifth finds him already a non-admin, so it reports the activation
// alone. The detail names what changed against the stored row and leaves out the name, which the
// first row changes from "Nombre de luis" without a mention.
TEST_F(Empleados, EditarAuditaLosCambios) {
    // Keeps an active administrator in place while luis loses the role in the fourth row.
    crear(QStringLiteral("jefa"), true);
    const qint64 id = crear(QStringLiteral("luis"));
    const QString hash_inicial = leer(id).texto(QStringLiteral("password_hash"));
    const struct {
        bool admin, activo;
        std::optional<QString> password;
        QString detalle;
    } casos[] = {
        {false, true, std::nullopt, QStringLiteral("Editó a 'luis'")},
        {false, true, QString(), QStringLiteral("Editó a 'luis'")},  // empty: the hash stays
        {true, true, std::nullopt, QStringLiteral("Editó a 'luis' (ahora es admin)")},
        {false, false, QStringLiteral("nueva1"),
         QStringLiteral("Editó a 'luis' (ya no es admin, desactivado, contraseña cambiada)")},
        {false, true, std::nullopt, QStringLiteral("Editó a 'luis' (activado)")},
    };
    for (const auto& c : casos) {
        // The blanks around the name are there to be trimmed; the stored name is checked after the
        // loop.
        db->editar_empleado(id, QStringLiteral(" Luis Pérez "), c.admin, c.activo,
                            {.nueva_password = c.password, .empleado_usuario = QStringLiteral("jefa")});
        EXPECT_EQ(ultima_entrada_auditoria(*db), (EntradaAuditoria{QStringLiteral("jefa"), QStringLiteral("EDITAR_EMPLEADO"), QStringLiteral("empleado"), id, c.detalle}));
    }
    const Fila f = leer(id);
    EXPECT_EQ(f.texto(QStringLiteral("nombre_completo")), QStringLiteral("Luis Pérez"));
    EXPECT_NE(f.texto(QStringLiteral("password_hash")), hash_inicial);
    // Signing in also needs an active account, which the last row restored.
    EXPECT_TRUE(db->autenticar(QStringLiteral("luis"), QStringLiteral("nueva1")).has_value());
    EXPECT_FALSE(db->autenticar(QStringLiteral("luis"), QStringLiteral("clave1")).has_value());

    // Refusals write nothing.
    const auto antes = entradas_auditoria(*db).size();
    EXPECT_EQ(mensaje_de([&] { db->editar_empleado(id, QStringLiteral("  "), false, true); }),
              QStringLiteral("El nombre completo es obligatorio."));
    // The new name travels with a password that is too short. Finding the old name afterwards
    // shows that the edit is refused whole and not half saved.
    EXPECT_EQ(mensaje_de([&] { db->editar_empleado(id, QStringLiteral("Otro"), false, true, {.nueva_password = QStringLiteral("abc")}); }),
              CORTA);
    EXPECT_EQ(leer(id).texto(QStringLiteral("nombre_completo")), QStringLiteral("Luis Pérez"));
    EXPECT_EQ(entradas_auditoria(*db).size(), antes);

    // An id without a row is not refused here: the edit is audited, and the id takes the place of
    // the user name that cannot be looked up.
    db->editar_empleado(4242, QStringLiteral("Nadie"), false, true);
    EXPECT_EQ(ultimo_detalle(), QStringLiteral("Editó a 'id 4242'"));
}

// Follows the two stages of removal: the logical one clears the active flag and keeps the row, and
// the permanent one is accepted only after that.
TEST_F(Empleados, BajaYEliminacionPermanente) {
    crear(QStringLiteral("jefa"), true);
    const qint64 id = crear(QStringLiteral("luis"));
    EXPECT_EQ(mensaje_de([&] { db->eliminar_empleado(999); }), QStringLiteral("Ese empleado ya no existe."));
    EXPECT_EQ(mensaje_de([&] { db->eliminar_empleado_permanente(999); }), QStringLiteral("Ese empleado ya no existe."));
    EXPECT_EQ(mensaje_de([&] { db->eliminar_empleado_permanente(id); }),
              QStringLiteral("Solo se pueden eliminar permanentemente empleados que ya están inactivos. Primero "
                             "elimínalo (baja lógica) desde la pestaña Empleados."));
    EXPECT_TRUE(entradas_auditoria(*db).isEmpty());

    // The sale holds the user name as plain text with no foreign key, so deleting the account is
    // neither blocked by it nor erases who made the sale.
    conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO ventas (fecha, total, costo_total, empleado_usuario) "
                                     "VALUES ('2025-01-02 10:00:00', 20, 10, 'luis')"));
    conexion_de(*db).commit();

    db->eliminar_empleado(id, QStringLiteral("jefa"));
    EXPECT_EQ(leer(id).entero(QStringLiteral("activo")), 0);
    EXPECT_EQ(ultimo_detalle(), QStringLiteral("Eliminó a 'Nombre de luis' (luis)"));
    // An account already inactive stays inactive.
    db->eliminar_empleado(id);
    EXPECT_EQ(leer(id).entero(QStringLiteral("activo")), 0);

    db->eliminar_empleado_permanente(id, QStringLiteral("jefa"));
    EXPECT_FALSE(db->obtener_empleado(id).has_value());
    // The entry keeps the id and both names, although the row they came from is gone.
    EXPECT_EQ(ultima_entrada_auditoria(*db),
              (EntradaAuditoria{QStringLiteral("jefa"), QStringLiteral("ELIMINAR_EMPLEADO_PERMANENTE"), QStringLiteral("empleado"),
                                id, QStringLiteral("Eliminó permanentemente a 'Nombre de luis' (luis)")}));
    EXPECT_EQ(conexion_de(*db).escalar(QStringLiteral("SELECT empleado_usuario FROM ventas")).toString(), QStringLiteral("luis"));
}

// The accounts are created as b, c, a, so the expected order is not the order of insertion. By
// name, "beatriz" in lower case would fall after "Carlos" in a binary comparison, not between him
// and "Alma".
TEST_F(Empleados, Listados) {
    db->crear_empleado(QStringLiteral("b"), QStringLiteral("clave"), QStringLiteral("beatriz"), false);
    const qint64 c = db->crear_empleado(QStringLiteral("c"), QStringLiteral("clave"), QStringLiteral("Carlos"), true);
    db->crear_empleado(QStringLiteral("a"), QStringLiteral("clave"), QStringLiteral("Alma"), true);
    // Leaves Carlos inactive: the full list still shows him and the active one does not.
    db->editar_empleado(c, QStringLiteral("Carlos"), true, false);
    auto usuarios = [](const Filas& filas) {
        QStringList r;
        for (const Fila& f : filas) r << f.texto(QStringLiteral("usuario"));
        return r;
    };
    EXPECT_EQ(usuarios(db->listar_empleados()), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(usuarios(db->listar_empleados_activos()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_FALSE(db->obtener_empleado(777).has_value());
}

TEST_F(Empleados, InicioDeSesion) {
    const qint64 id = crear(QStringLiteral("luis"), false, QStringLiteral("secreto"));
    const qint64 baja = crear(QStringLiteral("ex"), false, QStringLiteral("secreto"));
    db->eliminar_empleado(baja);
    const qint64 roto = crear(QStringLiteral("roto"), false, QStringLiteral("secreto"));
    // A stored value that is not a hash must count as a wrong password and not raise an error at
    // sign-in.
    conexion_de(*db).ejecutar(QStringLiteral("UPDATE empleados SET password_hash = 'no-es-un-hash' WHERE id = ?"), {roto});
    conexion_de(*db).commit();

    // The user name is trimmed but case counts in it; the password is compared as typed, so
    // neither added blanks nor a capital letter is accepted. An inactive account is refused even
    // with its right password.
    const struct {
        QString usuario, password;
        bool entra;
    } casos[] = {
        {QStringLiteral("luis"), QStringLiteral("secreto"), true},
        {QStringLiteral("  luis\t"), QStringLiteral("secreto"), true},
        {QStringLiteral("luis"), QStringLiteral(" secreto "), false},
        {QStringLiteral("luis"), QStringLiteral("Secreto"), false},
        {QStringLiteral("Luis"), QStringLiteral("secreto"), false},
        {QStringLiteral("ex"), QStringLiteral("secreto"), false},
        {QStringLiteral("roto"), QStringLiteral("secreto"), false},
        {QStringLiteral("nadie"), QStringLiteral("secreto"), false},
        {QString(), QString(), false},
    };
    for (const auto& c : casos) {
        const auto e = db->autenticar(c.usuario, c.password);
        EXPECT_EQ(e.has_value(), c.entra) << c.usuario.toStdString() << "/" << c.password.toStdString();
        // The rows that get in are two spellings of luis, so one id serves for both.
        if (e) {
            EXPECT_EQ(e->entero(QStringLiteral("id")), id);
            EXPECT_EQ(e->texto(QStringLiteral("nombre_completo")), QStringLiteral("Nombre de luis"));
        }
    }
}

// A later layer replaces the keys it names and leaves the rest. In "propio sobre legado" the
// legacy value turns on agregar_producto and ver_reportes, the own map turns off the first and a
// default, eliminar_clientes, and ver_reportes stays on. JSON values count by truth: 1, "si" and
// [0] grant, while 0, "" and null refuse. Unknown keys are dropped, and text that is broken or not
// an object is ignored.
TEST_F(Empleados, PermisosPorCapas) {
    const qint64 id = crear(QStringLiteral("luis"));
    const struct {
        const char* caso;
        QString legado;
        std::optional<QString> propio;
        PermisosCajero esperado;
    } casos[] = {
        {"solo los valores de fábrica", QString(), std::nullopt, defecto()},
        {"legado sobre fábrica", QStringLiteral(R"({"agregar_producto": true})"), std::nullopt,
         con({QStringLiteral("agregar_producto"), QStringLiteral("gestionar_promociones"),
              QStringLiteral("eliminar_clientes"), QStringLiteral("eliminar_mascotas")})},
        {"verdades sueltas",
         QStringLiteral(R"({"editar_precios": 1, "ver_reportes": "si", "ver_controlados": [0],)"
                        R"( "gestionar_promociones": 0, "eliminar_clientes": "", "eliminar_mascotas": null,)"
                        R"( "otra_clave": true})"),
         std::nullopt,
         con({QStringLiteral("editar_precios"), QStringLiteral("ver_reportes"), QStringLiteral("ver_controlados")})},
        {"legado que no es objeto", QStringLiteral(R"([{"agregar_producto": true}])"), std::nullopt, defecto()},
        {"legado ilegible", QStringLiteral("{roto"), std::nullopt, defecto()},
        {"propio sobre legado", QStringLiteral(R"({"agregar_producto": true, "ver_reportes": true})"),
         QStringLiteral(R"({"agregar_producto": false, "eliminar_clientes": false})"),
         con({QStringLiteral("ver_reportes"), QStringLiteral("gestionar_promociones"),
              QStringLiteral("eliminar_mascotas")})},
        {"propio vacío", QString(), QString(), defecto()},
    };
    for (const auto& c : casos) {
        legado(c.legado);
        // An empty QVariant is bound as NULL, so the row distinguishes an employee with no map
        // from one whose map is an empty text.
        conexion_de(*db).ejecutar(QStringLiteral("UPDATE empleados SET permisos_json = ? WHERE id = ?"),
                          {c.propio ? QVariant(*c.propio) : QVariant(), id});
        conexion_de(*db).commit();
        EXPECT_EQ(db->get_permisos_empleado(id), c.esperado) << c.caso;
        // The inherited map leaves out the employee's own layer, so it can match only in the rows
        // without one.
        if (!c.propio) {
            EXPECT_EQ(db->_permisos_globales_heredados(), c.esperado) << c.caso;
        }
    }
    // An employee that does not exist gets the inherited map.
    legado(QStringLiteral(R"({"ver_reportes": true})"));
    EXPECT_EQ(db->get_permisos_empleado(999), db->_permisos_globales_heredados());
}

TEST_F(Empleados, GuardarPermisosEscribeLasOchoClaves) {
    const qint64 id = crear(QStringLiteral("luis"));
    // Neither the legacy setting nor the previous map fill the missing keys: the defaults do.
    legado(QStringLiteral(R"({"agregar_producto": true})"));
    // Grants a permission that the second call does not mention; it must come out false, which
    // shows that saving replaces the map and does not merge it.
    db->set_permisos_empleado(id, {{QStringLiteral("editar_precios"), true}});
    db->set_permisos_empleado(id, {{QStringLiteral("ver_reportes"), true}, {QStringLiteral("nada"), true}},
                              QStringLiteral("jefa"));
    // Compared as literal text, so the order of the keys and the spaces after colons and commas
    // are part of the stored form. The unknown key "nada" is dropped.
    EXPECT_EQ(leer(id).texto(QStringLiteral("permisos_json")),
              QStringLiteral(R"({"agregar_producto": false, "editar_precios": false, "eliminar_producto": false, )"
                             R"("ver_reportes": true, "ver_controlados": false, "gestionar_promociones": true, )"
                             R"("eliminar_clientes": true, "eliminar_mascotas": true})"));
    // The detail lists the labels of the granted permissions in the order of the keys, including
    // the three that came from the defaults.
    EXPECT_EQ(ultima_entrada_auditoria(*db),
              (EntradaAuditoria{QStringLiteral("jefa"), QStringLiteral("EDITAR_PERMISOS"), QStringLiteral("empleado"), id,
                                QStringLiteral("Permisos de 'luis' actualizados: Ver la pestaña Reportes / Balance, "
                                               "Crear y eliminar promociones, Eliminar clientes, Dar de baja mascotas")}));
    EXPECT_EQ(db->get_permisos_empleado(id),
              con({QStringLiteral("ver_reportes"), QStringLiteral("gestionar_promociones"),
                   QStringLiteral("eliminar_clientes"), QStringLiteral("eliminar_mascotas")}));

    // Refusing everything takes an explicit false for each key; an empty map would be filled from
    // the defaults and grant three.
    QVariantMap ninguno;
    for (const auto& [clave, defecto] : database::PERMISOS_CAJERO_DEFAULT) {
        Q_UNUSED(defecto);
        ninguno.insert(clave, false);
    }
    db->set_permisos_empleado(id, ninguno);
    EXPECT_EQ(ultimo_detalle(), QStringLiteral("Permisos de 'luis' actualizados: ninguno"));
    EXPECT_EQ(db->get_permisos_empleado(id), con({}));

    const auto antes = entradas_auditoria(*db).size();
    // Unlike editar_empleado, which audits an unknown id, saving permissions for one is refused
    // and leaves no entry.
    EXPECT_EQ(mensaje_de([&] { db->set_permisos_empleado(999, {}); }), QStringLiteral("Ese empleado no existe."));
    EXPECT_EQ(entradas_auditoria(*db).size(), antes);
}

// Keys and labels live in two lists matched by position, so a key added or moved in one needs the
// same change in the other.
TEST(PermisosCajero, ClavesEnOrdenConSusEtiquetas) {
    // ASSERT rather than EXPECT, because the loop reads eight positions of both lists and must not
    // run past a shorter one.
    ASSERT_EQ(database::PERMISOS_CAJERO_DEFAULT.size(), 8);
    ASSERT_EQ(database::PERMISOS_CAJERO_ETIQUETAS.size(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(database::PERMISOS_CAJERO_DEFAULT.at(i).first, database::PERMISOS_CAJERO_ETIQUETAS.at(i).first);
    EXPECT_EQ(database::PERMISOS_CAJERO_DEFAULT.first().first, QStringLiteral("agregar_producto"));
    EXPECT_EQ(database::PERMISOS_CAJERO_DEFAULT.last().first, QStringLiteral("eliminar_mascotas"));
}

// The limits are inclusive: 80 and 100 characters pass, 81 and 101 do not. Length is measured
// after trimming, so the last name, 102 characters as typed, is accepted with 100.
TEST_F(Empleados, UsuarioYNombreNoPasanDeLoQueSeMuestra) {
    const struct {
        QString usuario, nombre, al_crear, al_editar;
    } casos[] = {
        {QString(80, u'u'), QString(100, u'n'), SIN_ERROR, SIN_ERROR},
        // The phone link cuts the user name it sends at 80, so a longer one could never act from it.
        {QString(81, u'v'), QStringLiteral("Ana"), largo_de_mas("Usuario", 80), SIN_ERROR},
        {QStringLiteral("beto"), QString(101, u'n'), largo_de_mas("Nombre completo", 100),
         largo_de_mas("Nombre completo", 100)},
        {QStringLiteral("  carla "), QStringLiteral(" ") + QString(100, u'c') + QStringLiteral(" "), SIN_ERROR, SIN_ERROR},
    };
    const qint64 existente = crear(QStringLiteral("existente"), true);
    for (const auto& c : casos) {
        EXPECT_EQ(mensaje_de([&] { db->crear_empleado(c.usuario, QStringLiteral("clave1"), c.nombre, false); }),
                  c.al_crear)
            << c.usuario.toStdString();
        // Editing takes no user name, so the row with 81 characters passes here with "Ana". The
        // same employee is edited each time, and the name left at the end is the last row's.
        EXPECT_EQ(mensaje_de([&] { db->editar_empleado(existente, c.nombre, true, true); }), c.al_editar)
            << c.usuario.toStdString();
    }
    // The existing account plus the two that the table lets in.
    EXPECT_EQ(db->listar_empleados().size(), 3);
    EXPECT_EQ(leer(existente).texto(QStringLiteral("nombre_completo")), QString(100, u'c'));
}
