/*
 * Checks the audit log from writing to purging. Rows are written at fixed clock times, read back
 * through the store's list with date, text and limit filters, and compared by id, which follows
 * the order of writing because the log starts empty. The variant with a leading underscore leaves
 * its transaction open for the caller to commit, while the plain one commits by itself. The purge
 * tests depend on setting the clock again after the old rows are written, since the age limit is
 * counted back from the current time.
 */
#include "store/acceso_conexion.h"
#include "comun/bd_temporal.h"

#include <QDateTime>

class Auditoria : public BdTemporal {
protected:
    // A row at a given time, written as any audited operation would.
    void fila_en(const char* fecha, const std::optional<QString>& usuario, const QString& accion,
                 const QString& entidad, std::optional<qint64> id, const QString& detalle) {
        // The row takes its date from the clock, so the clock must be set before the write. It
        // stays at this time afterwards.
        reloj::fijar(QDateTime::fromString(QString::fromLatin1(fecha), QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        db->registrar_auditoria(usuario, accion, entidad, id, detalle);
    }
    QList<qint64> ids(const Filas& filas) {
        QList<qint64> r;
        // Keeps the order of the query, so comparing the lists checks sorting as well as content.
        for (const Fila& f : filas) r << f.entero(QStringLiteral("id"));
        return r;
    }
};

TEST_F(Auditoria, RegistrarGuardaLaFilaConLaHoraActual) {
    reloj::fijar(QDateTime(QDate(2024, 3, 9), QTime(14, 5, 6)));
    db->_registrar_auditoria(QStringLiteral("ana"), QStringLiteral("EDITAR_PRODUCTO"), QStringLiteral("producto"), 7,
                             QStringLiteral("Editó 'Croquetas'"));
    EXPECT_TRUE(conexion_de(*db).en_transaccion());  // left to the caller's commit
    conexion_de(*db).commit();
    db->_registrar_auditoria(std::nullopt, QStringLiteral("OPTIMIZAR_BD"), QStringLiteral("sistema"), std::nullopt,
                             QStringLiteral("Se optimizó (VACUUM) la base de datos."));
    conexion_de(*db).commit();
    const Filas filas = db->listar_auditoria();
    ASSERT_EQ(filas.size(), 2);
    // The list is newest first, so the row written first is the second one here.
    const Fila& a = filas.at(1);
    EXPECT_EQ(a.texto("fecha"), QStringLiteral("2024-03-09 14:05:06"));
    EXPECT_EQ(a.texto("empleado_usuario"), QStringLiteral("ana"));
    EXPECT_EQ(a.texto("accion"), QStringLiteral("EDITAR_PRODUCTO"));
    EXPECT_EQ(a.texto("entidad"), QStringLiteral("producto"));
    EXPECT_EQ(a.entero_opt("entidad_id"), 7);
    EXPECT_EQ(a.texto("detalle"), QStringLiteral("Editó 'Croquetas'"));
    // A missing user or entity id is stored as NULL, not as empty text or zero.
    EXPECT_TRUE(filas.at(0).es_nulo("empleado_usuario"));
    EXPECT_TRUE(filas.at(0).es_nulo("entidad_id"));
    EXPECT_EQ(db->contar_auditoria(), 2);
}

TEST_F(Auditoria, RegistrarConCommitConfirma) {
    db->registrar_auditoria(QStringLiteral("ana"), QStringLiteral("X"), QStringLiteral("sistema"), std::nullopt,
                            QStringLiteral("d"));
    EXPECT_FALSE(conexion_de(*db).en_transaccion());
    // A second connection sees committed rows only, so finding the row here proves the commit.
    EXPECT_EQ(otra_conexion()->contar_auditoria(), 1);
}

TEST_F(Auditoria, AccionQueFallaNoDejaNiAccionNiFila) {
    // Both inserts succeed before the exception is thrown, so the empty log and the missing key
    // below can only come from a rollback. The exception must also reach the caller with its own
    // type.
    EXPECT_THROW(db->en_una_transaccion([&] {
        conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO config (clave, valor) VALUES ('k', 'v')"));
        db->_registrar_auditoria(QStringLiteral("ana"), QStringLiteral("X"), QStringLiteral("sistema"), std::nullopt,
                                 QStringLiteral("d"));
        throw ErrorValidacion(QStringLiteral("Falla después."));
    }),
                 ErrorValidacion);
    EXPECT_EQ(db->contar_auditoria(), 0);
    // The second argument is what comes back when the key does not exist.
    EXPECT_EQ(db->get_config(QStringLiteral("k"), QStringLiteral("ninguno")), QStringLiteral("ninguno"));
}

TEST_F(Auditoria, OrdenMasRecientePrimeroYDesempatePorId) {
    fila_en("2024-01-02 10:00:00", "a", "A", "x", 1, "uno");
    fila_en("2024-01-03 09:00:00", "a", "A", "x", 2, "dos");
    fila_en("2024-01-02 10:00:00", "a", "A", "x", 3, "tres");
    // Row 2 has the latest date. Rows 1 and 3 share the same second, so the higher id goes first,
    // giving 2, 3, 1.
    EXPECT_EQ(ids(db->listar_auditoria()), (QList<qint64>{2, 3, 1}));
    // The limit cuts the list after sorting, so it drops the oldest row rather than the last one
    // written.
    EXPECT_EQ(ids(db->listar_auditoria({.limite = 2})), (QList<qint64>{2, 3}));
}

TEST_F(Auditoria, FiltroDeFechasCuentaDiasEnteros) {
    fila_en("2024-01-31 23:59:59", "a", "A", "x", 1, "");  // id 1
    fila_en("2024-02-01 00:00:00", "a", "A", "x", 2, "");  // id 2
    fila_en("2024-02-15 12:00:00", "a", "A", "x", 3, "");  // id 3
    fila_en("2024-02-29 23:59:59", "a", "A", "x", 4, "");  // id 4
    fila_en("2024-03-01 00:00:00", "a", "A", "x", 5, "");  // id 5
    const struct {
        std::optional<QString> inicio, fin;
        QList<qint64> esperado;
    } casos[] = {
        {"2024-02-01", "2024-02-29", {4, 3, 2}},
        // A bound with a time counts by its date only.
        {"2024-02-01 18:00:00", "2024-02-29 08:00:00", {4, 3, 2}},
        {"2024-02-15", "2024-02-15", {3}},
        {"2024-02-29", std::nullopt, {5, 4}},
        {std::nullopt, "2024-01-31", {1}},
        {"2024-03-02", std::nullopt, {}},
        // Unreadable bounds match nothing rather than failing.
        {"no es fecha", std::nullopt, {}},
        {std::nullopt, "2024-13-45", {}},
        {"", std::nullopt, {}},
    };
    // An absent bound leaves that side open, which differs from a bound that is present but
    // unreadable.
    for (const auto& c : casos) {
        const Filas filas = db->listar_auditoria({.fecha_inicio = c.inicio, .fecha_fin = c.fin});
        EXPECT_EQ(ids(filas), c.esperado) << c.inicio.value_or("-").toStdString() << " / "
                                          << c.fin.value_or("-").toStdString();
        // Same rows as comparing the date of each row with the date of each bound.
        QString sql = QStringLiteral("SELECT id FROM auditoria WHERE 1 = 1");
        QVariantList p;
        // SQLite's date() returns NULL for text it cannot read, and a comparison with NULL is not
        // true, so such a bound rejects every row. This gives the reference query the same empty
        // result as the list.
        if (c.inicio) { sql += QStringLiteral(" AND date(fecha) >= date(?)"); p << *c.inicio; }
        if (c.fin) { sql += QStringLiteral(" AND date(fecha) <= date(?)"); p << *c.fin; }
        sql += QStringLiteral(" ORDER BY fecha DESC, id DESC");
        EXPECT_EQ(ids(conexion_de(*db).consultar(sql, p)), c.esperado);
    }
}

TEST_F(Auditoria, BusquedaPorUsuarioAccionODetalle) {
    // The three rows get ids 1, 2 and 3 at increasing hours, so a search that finds them all
    // returns 3, 2, 1.
    fila_en("2024-01-01 10:00:00", "maria", "EDITAR_PRODUCTO", "producto", 1, "Editó 'Croquetas' (costo $10.00)");
    fila_en("2024-01-01 11:00:00", "pedro", "ELIMINAR_CLIENTE", "cliente", 2, "Eliminó al cliente 'Ramón'");
    fila_en("2024-01-01 12:00:00", std::nullopt, "OPTIMIZAR_BD", "sistema", std::nullopt, "Se optimizó 100% bien");
    // If the underscore worked as a wildcard, "e_i" would match the "EDI" of EDITAR_PRODUCTO and
    // the "ELI" of ELIMINAR_CLIENTE. The empty result shows that it is taken literally. Blank or
    // absent text means no filter.
    const struct {
        std::optional<QString> texto;
        QList<qint64> esperado;
    } casos[] = {
        {"MARIA", {1}},              // ASCII case ignored
        {"eliminar", {2}},           // action code
        {"croquetas", {1}},          // detail
        {"  pedro  ", {2}},          // trimmed
        {"producto", {1}},           // in the action code EDITAR_PRODUCTO, not only the entity
        {"sistema", {}},             // entity alone is not searched
        {"ramón", {2}},
        {"RAMÓN", {2}},              // case and accents folded
        {"ramon", {2}},
        {"RAMON", {2}},
        {"100%", {3}},
        {"%", {3}},                  // wildcards typed by the user match themselves
        {"_", {3, 2, 1}},            // every action code has an underscore
        {"e_i", {}},
        {"", {3, 2, 1}},
        {"   ", {3, 2, 1}},
        {std::nullopt, {3, 2, 1}},
    };
    for (const auto& c : casos)
        EXPECT_EQ(ids(db->listar_auditoria({.texto = c.texto})), c.esperado) << c.texto.value_or("-").toStdString();
}

TEST_F(Auditoria, EliminarAntiguaSinFilasViejasNoEscribeNada) {
    fila_en("2024-06-01 10:00:00", "a", "A", "x", 1, "");
    reloj::fijar(QDateTime(QDate(2024, 6, 20), QTime(10, 0, 0)));
    // Thirty days before 20 June is 21 May, so the row of 1 June is too recent to delete. The
    // count below stays at 1 because a purge that deletes nothing adds no row about itself.
    EXPECT_EQ(db->eliminar_auditoria_antigua(30, QStringLiteral("admin")), 0);
    EXPECT_EQ(db->contar_auditoria(), 1);
    EXPECT_FALSE(conexion_de(*db).en_transaccion());
}

TEST_F(Auditoria, EliminarAntiguaBorraYDejaSuRegistro) {
    fila_en("2024-01-01 10:00:00", "a", "A", "x", 1, "");
    fila_en("2024-04-01 09:59:59", "a", "A", "x", 2, "");
    fila_en("2024-03-15 10:00:00", "a", "A", "x", 3, "");
    fila_en("2024-04-01 10:00:00", "a", "A", "x", 4, "");  // exactly at the limit: kept
    fila_en("2024-05-01 10:00:00", "a", "A", "x", 5, "");
    // Thirty days back from here is 1 April at 10:00:00. Row 2 is one second older and goes,
    // together with rows 1 and 3, while row 4 sits on the limit.
    reloj::fijar(QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0)));
    EXPECT_EQ(db->eliminar_auditoria_antigua(30, QStringLiteral("admin")), 3);
    EXPECT_FALSE(conexion_de(*db).en_transaccion());
    const Filas filas = db->listar_auditoria();
    // Rows 4 and 5 plus the one the purge writes about itself.
    ASSERT_EQ(filas.size(), 3);
    // The purge's row has the same time as row 5, so it comes first through its higher id.
    const Fila& r = filas.at(0);
    EXPECT_EQ(r.texto("accion"), QStringLiteral("ELIMINAR_AUDITORIA_ANTIGUA"));
    EXPECT_EQ(r.texto("entidad"), QStringLiteral("sistema"));
    EXPECT_TRUE(r.es_nulo("entidad_id"));
    EXPECT_EQ(r.texto("empleado_usuario"), QStringLiteral("admin"));
    EXPECT_EQ(r.texto("fecha"), QStringLiteral("2024-05-01 10:00:00"));
    EXPECT_EQ(r.texto("detalle"),
              QStringLiteral("Se eliminaron 3 registro(s) de auditoría con más de 30 días de antigüedad."));
    EXPECT_EQ(ids(filas).mid(1), (QList<qint64>{5, 4}));
}

TEST_F(Auditoria, EliminarAntiguaQueFallaNoCambiaNada) {
    fila_en("2024-01-01 10:00:00", "a", "A", "x", 1, "");
    reloj::fijar(QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0)));
    // Another connection holds the write lock: the purge fails after its busy wait and leaves the rows.
    auto otra = otra_conexion();
    // With no waiting time SQLite reports the lock at once, which keeps the test quick.
    conexion_de(*otra).ejecutar_script(QStringLiteral("PRAGMA busy_timeout = 0"));
    conexion_de(*db).ejecutar_script(QStringLiteral("PRAGMA busy_timeout = 0"));
    // Takes the write lock without changing any data.
    conexion_de(*otra).ejecutar_script(QStringLiteral("BEGIN IMMEDIATE"));
    EXPECT_THROW(db->eliminar_auditoria_antigua(30), ErrorOperacional);
    // A failed purge must not leave a transaction open, or later work on this connection would
    // join it.
    EXPECT_FALSE(conexion_de(*db).en_transaccion());
    conexion_de(*otra).rollback();
    EXPECT_EQ(db->contar_auditoria(), 1);
}
