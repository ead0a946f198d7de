// The lists that read through their own indexes, or order their rows outside the engine, give exactly
// the rows, values and order of the plain statement that states their rule, on a varied file.
#include "store/acceso_conexion.h"
#include "comun/bd_temporal.h"
#include "store/ventas_datos.h"

#include <algorithm>
#include <functional>
#include <random>

namespace {

// Fills a file with repeatable pseudo-random rows before each test and offers two kinds of check:
// iguales sets a method's rows against those of a plain statement, and como_en_una_conexion_nueva
// sets this connection's reads against those of a new one.
class ConsultasEquivalentes : public BdTemporal {
protected:
    void SetUp() override {
        // The base set-up goes first because llenar writes through db.
        BdTemporal::SetUp();
        llenar();
    }

    // Same columns, same values (type included), same order.
    static void iguales(const Filas& obtenidas, const Filas& esperadas) {
        // An ASSERT in a void helper leaves only the helper, and the calling test goes on. Here it
        // also keeps the loop from indexing past the shorter list.
        ASSERT_EQ(obtenidas.size(), esperadas.size());
        for (qsizetype i = 0; i < obtenidas.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(obtenidas[i].columnas(), esperadas[i].columnas());
            for (int c = 0; c < obtenidas[i].size(); ++c) {
                const QVariant a = obtenidas[i].en(c);
                const QVariant b = esperadas[i].en(c);
                // QVariant's == converts between numeric types, so an integer 1 and a real 1.0
                // would pass as equal; comparing the type ids catches that difference.
                EXPECT_EQ(a.typeId(), b.typeId()) << obtenidas[i].columnas().at(c).toStdString();
                EXPECT_EQ(a, b) << obtenidas[i].columnas().at(c).toStdString();
            }
        }
    }

    // One step for como_en_una_conexion_nueva: a label for failure messages, the action, and
    // whether the committed data should read differently afterwards.
    struct Escritura {
        const char* que;
        std::function<void()> hacer;
        bool mueve;  // whether what a new connection reads differs from what was read before it
    };
    // After each step the reads `leer` gives on this connection are what it gives on a new one, and
    // differ from those before the step exactly when the step moves them.
    void como_en_una_conexion_nueva(const std::function<QList<Filas>(Database&)>& leer, const QList<Escritura>& pasos) {
        for (const Escritura& p : pasos) {
            SCOPED_TRACE(p.que);
            // Reading before the step also gives this connection the chance to keep its results,
            // so a stale copy would show up in the next reading.
            const QList<Filas> antes = leer(*db);
            p.hacer();
            const QList<Filas> estas = leer(*db);
            // A connection opened now has nothing kept from earlier reads and sees only what is
            // committed. A step must therefore commit or roll back its writes before it returns.
            const QList<Filas> nuevas = leer(*otra_conexion());
            ASSERT_EQ(estas.size(), nuevas.size());
            bool movio = false;
            for (qsizetype i = 0; i < estas.size(); ++i) {
                SCOPED_TRACE(i);
                iguales(estas[i], nuevas[i]);
                // Sizes are compared first, since std::equal with a single end would read past a
                // shorter second list. The reader must return the same number of lists on each
                // call, as antes is indexed alongside.
                movio = movio || antes[i].size() != nuevas[i].size() ||
                        !std::equal(antes[i].begin(), antes[i].end(), nuevas[i].begin(),
                                    [](const Fila& a, const Fila& b) { return a.valores() == b.valores(); });
            }
            // Guards the steps themselves: one that was meant to change the data but did not would
            // make the comparison above pass without testing anything.
            EXPECT_EQ(movio, p.mueve);
        }
    }

    // Days are counted from 0, so dia(0) is 2025-01-01, dia(31) is 2025-02-01 and dia(-10) is
    // 2024-12-22.
    QString dia(int desde_inicio) { return QDate(2025, 1, 1).addDays(desde_inicio).toString(Qt::ISODate); }

    // Ties on every date, names that differ only in case or accents, days with and without a time,
    // empty and missing due days, inactive pets and owners.
    void llenar() {
        // With a fixed seed the engine's sequence is the same on each platform. Adding, removing
        // or moving a draw changes the rows generated after it, and with them the totals that the
        // tests compare with minimums such as 100.
        std::mt19937 azar(20261221);
        // Gives 0 to n - 1, so n must be positive. A plain remainder is used because the results
        // of the standard distributions may differ between libraries.
        auto uno_de = [&](int n) { return static_cast<int>(azar() % static_cast<unsigned>(n)); };
        // The pairs differ only in case or in an accent. Boosters are cleared by exact name, so
        // "rabia" must not clear "Rabia".
        const QStringList nombres = {QStringLiteral("Rabia"), QStringLiteral("rabia"), QStringLiteral("Séxtuple"),
                                     QStringLiteral("Sextuple"), QStringLiteral("Triple felina")};
        const QStringList tipos = {QStringLiteral("VACUNA"), QStringLiteral("DESPARASITACION"),
                                   QStringLiteral("OTRO")};
        // Names that tie under NOCASE, differ only in accents, hold the wildcards of LIKE, a backslash or a
        // NUL, or sort apart in UTF-16 and in the engine's bytes.
        const QStringList raros = {QStringLiteral("ana"), QStringLiteral("ANA"), QStringLiteral("Ána"),
                                   QStringLiteral("ana_b"), QStringLiteral("ana%b"), QStringLiteral("an\\a"),
                                   QStringLiteral("Zoé"), QStringLiteral("zoe"), QStringLiteral("an\U0001F436"),
                                   QStringLiteral("an\uFF71"), QString::fromUtf8("ab\0cd", 5),
                                   QString::fromUtf8("AB\0c", 4), QString::fromUtf8("ab\0c", 4),
                                   QStringLiteral("Analgésico Ñandú"), QStringLiteral("ANALGESICO"), QStringLiteral("ñandú"),
                                   QStringLiteral("Ríos"), QStringLiteral("RIOS Pingüino")};
        auto nombre = [&](const QString& base, int i) {
            // About a third of the names come from the odd list. The others take a number from 0
            // to 6, so names repeat and the order within a name falls to the id.
            return uno_de(3) == 0 ? raros.at(uno_de(static_cast<int>(raros.size()))) : base.arg(i % 7);
        };
        // Collects the ids of all 125 pets, active or not, so that the clinical records below can
        // be dealt out among them at random.
        QList<qint64> mascotas;
        for (int c = 0; c < 25; ++c) {
            conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO clientes (nombre, telefono, correo, activo) VALUES (?, ?, ?, ?)"),
                              {nombre(QStringLiteral("Dueño %1"), c), QStringLiteral("55%1").arg(c, 8, 10, QLatin1Char('0')),
                               c % 4 == 0 ? QVariant() : QVariant(QStringLiteral("c%1@Ana.mx").arg(c)), c % 6 == 0 ? 0 : 1});
            // Has to be read before the pets are inserted, since each insert replaces the
            // connection's last id.
            const qint64 cliente = conexion_de(*db).ultimo_id();
            // The position decides which columns are empty: the fourth pet has no breed and only
            // the second has a microchip. One in eight, by draw, is inactive.
            for (int m = 0; m < 5; ++m) {
                conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO mascotas (cliente_id, nombre, especie, raza, microchip, "
                                                 "activo) VALUES (?, ?, ?, ?, ?, ?)"),
                                  {cliente, nombre(QStringLiteral("Mascota %1"), uno_de(9)),
                                   m % 2 ? QStringLiteral("Gato") : QStringLiteral("Perro"),
                                   m == 3 ? QVariant() : QVariant(QStringLiteral("Mestizo")),
                                   m == 1 ? QVariant(QStringLiteral("9%1AN").arg(c)) : QVariant(),
                                   uno_de(8) == 0 ? 0 : 1});
                mascotas << conexion_de(*db).ultimo_id();
            }
        }
        // The products below refer to these two as 1 + p % 2, so they have to be the first rows of
        // their table.
        conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO proveedores (nombre) VALUES ('Uno'), ('Dos')"));
        // The remainders leave gaps at different intervals: no code in one of nine, no category in
        // one of five, no supplier in one of three. Searches therefore meet NULL in each of those
        // columns.
        for (int p = 0; p < 120; ++p)
            conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO productos (codigo, nombre, categoria, activo, proveedor_id) "
                                             "VALUES (?, ?, ?, ?, ?)"),
                              {p % 9 == 0 ? QVariant() : QVariant(QStringLiteral("75%1").arg(p)),
                               nombre(QStringLiteral("Producto %1"), p),
                               p % 5 == 0 ? QVariant() : QVariant(raros.at(p % raros.size())),
                               uno_de(5) == 0 ? 0 : 1, p % 3 == 0 ? QVariant() : QVariant(1 + p % 2)});
        for (int i = 0; i < 400; ++i) {
            // Application days run from 0 to 499, that is from 2025-01-01 to 2026-05-15.
            const int aplicada = uno_de(500);
            QString fecha_aplicacion = dia(aplicada);
            // A third of the records carry an hour between 10:00 and 19:00, so text comparisons
            // meet both a bare date and a date with a time.
            if (uno_de(3) == 0) fecha_aplicacion += QStringLiteral(" 1%1:00:00").arg(uno_de(10));
            QVariant refuerzo;
            // Of six equal chances, one leaves no booster, one gives a text without characters,
            // one adds an hour and three give a bare date. The offset can be 0, which makes some
            // boosters due on the very day of their application.
            switch (uno_de(6)) {
            case 0:
                break;
            case 1:
                refuerzo = QString();
                break;
            case 2:
                refuerzo = dia(aplicada + uno_de(40)) + QStringLiteral(" 09:00");
                break;
            default:
                refuerzo = dia(aplicada + uno_de(120));
            }
            conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO aplicaciones (mascota_id, tipo, nombre, fecha_aplicacion, "
                                             "fecha_refuerzo) VALUES (?, ?, ?, ?, ?)"),
                              {mascotas.at(uno_de(static_cast<int>(mascotas.size()))), tipos.at(uno_de(3)),
                               nombres.at(uno_de(static_cast<int>(nombres.size()))), fecha_aplicacion, refuerzo});
        }
        // Text past the dates' alphabet, where UTF-16 order and the engine's byte order part ways.
        conexion_de(*db).ejecutar(QStringLiteral("UPDATE mascotas SET activo = 1 WHERE id = ?"), {mascotas.first()});
        // The dog emoji starts with the UTF-16 unit D83D, below FF71, but with the UTF-8 byte F0,
        // above EF, so the two orders swap these rows. Each text also serves as the name, which no
        // other record shares, so none of them gets cleared. Their pet was made active just above
        // so that they are listed at all.
        for (const QString& raro : {QStringLiteral("2025-06-01 \U0001F436"), QStringLiteral("2025-06-01 \uFF71"),
                                    QStringLiteral("2025-06-01 \u00E9"), QStringLiteral("2025-06-01 \U0001F431")})
            conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO aplicaciones (mascota_id, tipo, nombre, fecha_aplicacion, "
                                             "fecha_refuerzo) VALUES (?, 'OTRO', ?, '2025-05-01', ?)"),
                              {mascotas.first(), raro, raro});
        for (int i = 0; i < 250; ++i) {
            // Visits cover the same 500 days as the applications, and their follow-ups are
            // missing, empty, with an hour or bare dates in a similar mix.
            const int fecha = uno_de(500);
            QVariant proxima;
            switch (uno_de(5)) {
            case 0:
                break;
            case 1:
                proxima = QString();
                break;
            case 2:
                proxima = dia(fecha + uno_de(60)) + QStringLiteral(" 12:00");
                break;
            default:
                proxima = dia(fecha + uno_de(90));
            }
            conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO consultas (mascota_id, fecha, diagnostico, proxima_revision) "
                                             "VALUES (?, ?, ?, ?)"),
                              {mascotas.at(uno_de(static_cast<int>(mascotas.size()))),
                               dia(fecha) + QStringLiteral(" %1:30:00").arg(10 + uno_de(10)),
                               uno_de(4) == 0 ? QVariant() : QVariant(QStringLiteral("Dx %1").arg(uno_de(5))), proxima});
        }
        // The other connections that some tests open can see these rows only once they are
        // committed.
        conexion_de(*db).commit();
    }
};

TEST_F(ConsultasEquivalentes, RefuerzosPendientes) {
    // States the rule in one piece: due by the limit, pet active, and no other application of the
    // same pet and exact name on or after the due day. The left join keeps pets whose owner is not
    // found. Columns and their order must match the method's, because iguales compares them too.
    const QString plana = QStringLiteral(
        "SELECT x.id, x.tipo, x.nombre, x.fecha_aplicacion, x.fecha_refuerzo, m.id AS mascota_id, "
        "m.nombre AS mascota, m.especie, cl.nombre AS duenio, cl.telefono "
        "FROM aplicaciones x JOIN mascotas m ON m.id = x.mascota_id LEFT JOIN clientes cl ON cl.id = m.cliente_id "
        "WHERE x.fecha_refuerzo IS NOT NULL AND x.fecha_refuerzo <> '' AND x.fecha_refuerzo <= ? AND m.activo = 1 "
        "AND NOT EXISTS (SELECT 1 FROM aplicaciones o WHERE o.mascota_id = x.mascota_id AND o.id <> x.id "
        "AND o.nombre = x.nombre AND o.fecha_aplicacion >= x.fecha_refuerzo) "
        "ORDER BY x.fecha_refuerzo, x.id");
    qsizetype vistas = 0;
    // The days run from almost nothing due to everything due: -10 plus the 15 days ahead reaches
    // only 2025-01-06, while 700 lies beyond the last possible booster, day 499 + 119 = 618.
    for (const int desde : {-10, 100, 300, 700}) {
        SCOPED_TRACE(desde);
        const Filas obtenidas = db->refuerzos_pendientes(15, dia(desde));
        // The statement takes a plain limit, so the 15 days that the method adds by itself are
        // added here by hand.
        iguales(obtenidas, conexion_de(*db).consultar(plana, {dia(desde + 15)}));
        // The count has its own method, which must agree with the list for the same arguments.
        EXPECT_EQ(db->contar_refuerzos_pendientes(15, dia(desde)), obtenidas.size());
        vistas += obtenidas.size();
    }
    // Two empty lists are also equal, so the test insists on having compared a fair number of
    // rows.
    EXPECT_GT(vistas, 100);
}

TEST_F(ConsultasEquivalentes, RevisionesPendientes) {
    // Here the visit is cut to its day but the due text is not. A check-up due at "2025-03-01
    // 12:00" is therefore not cleared by a visit on 2025-03-01, because the shorter text sorts
    // first, whereas one due on the bare date is.
    const QString plana = QStringLiteral(
        "SELECT x.id, x.proxima_revision, x.diagnostico, m.id AS mascota_id, m.nombre AS mascota, m.especie, "
        "cl.nombre AS duenio, cl.telefono "
        "FROM consultas x JOIN mascotas m ON m.id = x.mascota_id LEFT JOIN clientes cl ON cl.id = m.cliente_id "
        "WHERE x.proxima_revision IS NOT NULL AND x.proxima_revision <> '' AND x.proxima_revision <= ? "
        "AND m.activo = 1 AND NOT EXISTS (SELECT 1 FROM consultas o WHERE o.mascota_id = x.mascota_id "
        "AND o.id <> x.id AND substr(o.fecha, 1, 10) >= x.proxima_revision) "
        "ORDER BY x.proxima_revision, x.id");
    qsizetype vistas = 0;
    for (const int desde : {-10, 100, 300, 700}) {
        SCOPED_TRACE(desde);
        // Check-ups have no days ahead: the same day goes to the method and to the statement.
        const QString hasta = dia(desde);
        const Filas obtenidas = db->revisiones_pendientes(hasta);
        iguales(obtenidas, conexion_de(*db).consultar(plana, {hasta}));
        EXPECT_EQ(db->contar_revisiones_pendientes(hasta), obtenidas.size());
        vistas += obtenidas.size();
    }
    EXPECT_GT(vistas, 100);
}

TEST_F(ConsultasEquivalentes, LasCuentasDeLaBarraSiguenALasListasTrasCadaEscritura) {
    // Day 300 is 2025-10-28. The lists and the counts both depend on today, so the clock is set
    // before anything is read.
    reloj::fijar(QDateTime(QDate(2025, 1, 1).addDays(300), QTime(9, 0)));
    // Takes the sizes of the full lists as the truth, which makes this test rest on the list tests
    // above.
    auto esperadas = [&] {
        return std::tuple{static_cast<qint64>(db->productos_stock_bajo().size()),
                          static_cast<qint64>(db->refuerzos_pendientes(15).size()),
                          static_cast<qint64>(db->revisiones_pendientes().size())};
    };
    auto cuentas = [&] {
        const CuentasBarra c = db->cuentas_de_la_barra(15);
        // A count that is absent becomes -1, which no list size can equal, so it fails instead of
        // passing for zero.
        return std::tuple{c.stock_bajo.value_or(-1), c.refuerzos.value_or(-1), c.revisiones.value_or(-1)};
    };
    EXPECT_EQ(cuentas(), esperadas());
    EXPECT_GT(std::get<1>(esperadas()), 0);
    // Stays open through the steps and writes to the same file, so that changes arrive from
    // outside the connection whose counts are checked.
    auto otra = otra_conexion();
    const qint64 mascota = conexion_de(*db).escalar(QStringLiteral("SELECT MIN(id) FROM mascotas WHERE activo = 1")).toLongLong();
    // A later step removes this record's booster and has to move a count. That relies on the
    // generated data making it pending at that moment.
    const qint64 aplicacion = conexion_de(*db).escalar(QStringLiteral("SELECT MIN(x.id) FROM aplicaciones x JOIN mascotas m "
                                                                      "ON m.id = x.mascota_id WHERE m.activo = 1")).toLongLong();
    // Pets with no record yet, so that a new check-up or booster is due whatever the file holds.
    const qint64 duenio = conexion_de(*db).escalar(QStringLiteral("SELECT MIN(id) FROM clientes WHERE activo = 1")).toLongLong();
    const qint64 sin_historia[] = {db->agregar_mascota(duenio, QStringLiteral("Nueva 1"), QStringLiteral("Perro")),
                                   db->agregar_mascota(duenio, QStringLiteral("Nueva 2"), QStringLiteral("Gato"))};
    // Sells at a price of 2 for cash, looking the product up by name, because the product "Bajo"
    // is created inside one of the steps and its id is not known here.
    auto vender = [&](const QString& nombre, int cantidad) {
        const qint64 id = conexion_de(*db).escalar(QStringLiteral("SELECT id FROM productos WHERE nombre = ?"), {nombre}).toLongLong();
        db->registrar_venta({{.producto_id = id, .nombre = nombre, .cantidad = cantidad, .precio_unitario = 2}},
                            QStringLiteral("Efectivo"), QStringLiteral("Cliente Mostrador"), std::nullopt);
    };
    struct Paso {
        const char* que;
        std::function<void()> escribir;
    };
    // The steps build on each other and cannot be reordered freely. Restocking leaves "Bajo" at
    // its minimum plus 10, the sale of 11 takes it to one under the minimum, and the later sale of
    // 1 to two under. The check-up written for the first new pet is what a later consultation
    // attends to.
    const Paso pasos[] = {
        {"otra conexión: un producto bajo de stock",
         [&] { otra->agregar_producto(QString(), QStringLiteral("Bajo"), QString(), QString(), 1, 2, 1, 5, QString(), QString(), QString()); }},
        {"otra conexión: un refuerzo vencido",
         [&] { otra->registrar_aplicacion(mascota, QStringLiteral("vacuna"), QStringLiteral("Nueva"),
                                          {.fecha_aplicacion = QStringLiteral("2025-01-05"), .fecha_refuerzo = QStringLiteral("2025-02-01")}); }},
        {"otra conexión: la mascota se da de baja", [&] { otra->eliminar_mascota(mascota); }},
        {"esta conexión: una revisión vencida",
         [&] { db->registrar_consulta(mascota + 1, {.proxima_revision = QStringLiteral("2025-03-01"), .fecha = QStringLiteral("2025-02-01 10:00:00")}); }},
        {"esta conexión: el refuerzo se aplica",
         [&] { conexion_de(*db).ejecutar(QStringLiteral("UPDATE aplicaciones SET fecha_refuerzo = NULL WHERE id = ?"), {aplicacion});
               // Written by hand and not through a store method, so the counts have to notice a
               // change that no method of Database made.
               conexion_de(*db).commit(); }},
        {"esta conexión: se surte el producto",
         [&] { conexion_de(*db).ejecutar(QStringLiteral("UPDATE productos SET stock = stock_minimo + 10 WHERE nombre = 'Bajo'"));
               conexion_de(*db).commit(); }},
        {"esta conexión: una venta lo deja bajo otra vez", [&] { vender(QStringLiteral("Bajo"), 11); }},
        // The clinic counts must not take the sale's rows for the only writes since the last tick.
        {"esta conexión: una revisión vencida y luego una venta",
         [&] { db->registrar_consulta(sin_historia[0], {.proxima_revision = QStringLiteral("2025-03-01"), .fecha = QStringLiteral("2025-02-01 10:00:00")});
               // The sale comes last on purpose: the check-up before it still has to be counted,
               // although the most recent writes belong to the sale.
               vender(QStringLiteral("Bajo"), 1); }},
        {"esta conexión: una venta que falla y un refuerzo vencido",
         [&] { EXPECT_THROW(vender(QStringLiteral("Bajo"), 1000), ErrorValidacion);
               // Follows a sale refused for lack of stock, so the counts must be right after a
               // failed write and a good one in the same tick.
               db->registrar_aplicacion(sin_historia[1], QStringLiteral("vacuna"), QStringLiteral("Otra"),
                                        {.fecha_aplicacion = QStringLiteral("2025-01-05"), .fecha_refuerzo = QStringLiteral("2025-02-01")}); }},
        // A consultation or an application recounts its own pet only, unless something else was written too.
        {"esta conexión: una consulta atiende la revisión de su mascota",
         [&] { db->registrar_consulta(sin_historia[0], {.fecha = QStringLiteral("2025-03-02 10:00:00")}); }},
        {"esta conexión: una consulta y otra mascota dada de baja a mano",
         [&] { db->registrar_consulta(mascota + 1, {.fecha = QStringLiteral("2025-03-03 10:00:00")});
               // This pet has the overdue booster from the step before, so deactivating it lowers
               // the booster count. Recounting only the pet of the consultation would miss that.
               conexion_de(*db).ejecutar(QStringLiteral("UPDATE mascotas SET activo = 0 WHERE id = ?"), {sin_historia[1]});
               conexion_de(*db).commit(); }},
        {"esta conexión: una revisión contada dentro de su transacción y deshecha, luego un refuerzo",
         [&] { conexion_de(*db).comenzar_escritura();
               // Left uncommitted on purpose. The check-up is overdue, so the counts read on the
               // next line include a row that is about to vanish.
               db->registrar_consulta(sin_historia[0], {.proxima_revision = QStringLiteral("2025-03-05"), .commit = false});
               EXPECT_EQ(cuentas(), esperadas());
               conexion_de(*db).rollback();
               // After the rollback a booster is recorded, so the step still moves a count, and a
               // figure kept from inside the transaction would now give a wrong sum.
               db->registrar_aplicacion(sin_historia[0], QStringLiteral("vacuna"), QStringLiteral("Tercera"),
                                        {.fecha_aplicacion = QStringLiteral("2025-01-05"), .fecha_refuerzo = QStringLiteral("2025-02-01")}); }},
        {"otro día", [&] { reloj::fijar(QDateTime(QDate(2025, 1, 1).addDays(420), QTime(9, 0))); }},
    };
    for (const Paso& p : pasos) {
        SCOPED_TRACE(p.que);
        const auto antes = esperadas();
        p.escribir();
        EXPECT_EQ(cuentas(), esperadas());
        // Each step must change at least one of the three figures; otherwise counts that never
        // refreshed would pass unnoticed.
        EXPECT_NE(esperadas(), antes);
        EXPECT_EQ(cuentas(), esperadas());  // a quiet tick gives the same
    }
}

// The texts the searches are tried with: plain, in other case, with accents, the wildcards and the
// escape character themselves, a digit, a NUL, one found nowhere, and what a Spanish speaker types
// with or without its accents and capitals.
const QStringList TEXTOS = {QStringLiteral("an"),  QStringLiteral("AN"), QStringLiteral("ána"),
                            QStringLiteral("%"),   QStringLiteral("_"),  QStringLiteral("\\"),
                            QStringLiteral("o 3"), QStringLiteral("5"),  QString::fromUtf8("b\0c", 3),
                            QStringLiteral("gato"), QStringLiteral("qzx"),
                            QStringLiteral("ANALGÉSICO"), QStringLiteral("analgesico"), QStringLiteral("Analgésico"),
                            QStringLiteral("ñandú"), QStringLiteral("NANDU"), QStringLiteral("rios"),
                            QStringLiteral("ZOÉ"), QStringLiteral("güi")};

TEST_F(ConsultasEquivalentes, BuscarProductos) {
    // The %1 takes the extra conditions of each case, while the order stays the same: name without
    // regard to ASCII case, then id.
    const QString plana = QStringLiteral("SELECT * FROM productos WHERE 1 = 1 %1 ORDER BY nombre COLLATE NOCASE, id");
    // Each ? is a separate parameter, so the text has to be bound three times. contiene_plegado is
    // not part of SQLite; the connection has to provide it.
    const QString tres = QStringLiteral("AND (contiene_plegado(nombre, ?) OR contiene_plegado(codigo, ?) "
                                        "OR contiene_plegado(categoria, ?))");
    qsizetype vistas = 0;
    for (const QString& t : TEXTOS) {
        SCOPED_TRACE(t.toStdString());
        // The search ignores spaces around the text but the statement does not, so they are
        // removed here. The space inside "o 3" stays and must match.
        const QString p = t.trimmed();
        const Filas activos = db->buscar_productos(t);
        iguales(activos, conexion_de(*db).consultar(plana.arg(tres + QStringLiteral(" AND activo = 1")), {p, p, p}));
        vistas += activos.size();
        // Without the filter on active products, the same text must also bring the inactive ones,
        // in the same order.
        iguales(db->buscar_productos(t, {.solo_activos = false}), conexion_de(*db).consultar(plana.arg(tres), {p, p, p}));
        iguales(db->buscar_productos(t, {.campo = QStringLiteral("nombre")}),
                conexion_de(*db).consultar(plana.arg(QStringLiteral("AND contiene_plegado(nombre, ?) AND activo = 1")), {p}));
        // The supplier's id is bound last because its condition comes after the three texts.
        iguales(db->buscar_productos(t, {.proveedor_id = 2}),
                conexion_de(*db).consultar(plana.arg(tres + QStringLiteral(" AND activo = 1 AND proveedor_id = ?")),
                                   {p, p, p, 2}));
        // A row limit gives the first rows of the same order.
        for (const int n : {0, 1, 7, 15})
            iguales(db->buscar_productos(t, {.limite = n}),
                    conexion_de(*db).consultar(plana.arg(tres + QStringLiteral(" AND activo = 1")) + QStringLiteral(" LIMIT ?"),
                                               {p, p, p, n}));
    }
    // Only the default search is added up here, so texts that find nothing, such as "qzx", cannot
    // make up the whole test.
    EXPECT_GT(vistas, 100);
    // Without a text: every product, as before.
    iguales(db->buscar_productos(QStringLiteral("  ")), conexion_de(*db).consultar(plana.arg(QStringLiteral("AND activo = 1"))));
    // The limit must also hold when there is no text to search for.
    iguales(db->buscar_productos(QString(), {.limite = 15}),
            conexion_de(*db).consultar(plana.arg(QStringLiteral("AND activo = 1")) + QStringLiteral(" LIMIT 15")));
}

TEST_F(ConsultasEquivalentes, BuscarClientes) {
    // The numbered ?1 lets one bound text serve the three columns, and leaves ?2 free for the
    // limit appended below.
    const QString plana = QStringLiteral(
        "SELECT * FROM clientes WHERE activo = 1 AND (contiene_plegado(nombre, ?1) OR contiene_plegado(telefono, ?1) "
        "OR contiene_plegado(correo, ?1)) ORDER BY nombre COLLATE NOCASE, id");
    qsizetype vistas = 0;
    // The null text at the end tries the listing without a search through the same comparison.
    for (const QString& t : TEXTOS + QStringList{QString()}) {
        SCOPED_TRACE(t.toStdString());
        const Filas obtenidas = db->buscar_clientes(t);
        iguales(obtenidas, conexion_de(*db).consultar(plana, {t.trimmed()}));
        vistas += obtenidas.size();
        // From no rows at all up to a page of 15: the limited search must return the beginning of
        // the full order, not just any matching rows.
        for (const int n : {0, 1, 7, 15})
            iguales(db->buscar_clientes(t, n),
                    conexion_de(*db).consultar(plana + QStringLiteral(" LIMIT ?2"), {t.trimmed(), n}));
    }
    EXPECT_GT(vistas, 40);
}

TEST_F(ConsultasEquivalentes, BuscarMascotas) {
    // The owner's name tested row by row through the join.
    const QString plana = QStringLiteral(
        "SELECT m.*, c.nombre AS duenio, c.telefono AS duenio_telefono "
        "FROM mascotas m LEFT JOIN clientes c ON c.id = m.cliente_id "
        "WHERE m.activo = 1 AND (contiene_plegado(m.nombre, ?1) OR contiene_plegado(c.nombre, ?1) "
        "OR contiene_plegado(m.especie, ?1) OR contiene_plegado(m.raza, ?1) OR contiene_plegado(m.microchip, ?1)) "
        "ORDER BY m.nombre COLLATE NOCASE, m.id");
    qsizetype vistas = 0;
    // "Dueño 2" occurs only in owners' names, so the pets it finds can come only through the join.
    for (const QString& t : TEXTOS + QStringList{QString(), QStringLiteral("Dueño 2")}) {
        SCOPED_TRACE(t.toStdString());
        const Filas obtenidas = db->buscar_mascotas(t);
        // Compares the pet's columns and the two taken from the owner, duenio and duenio_telefono,
        // so the method must also add these in the same place.
        iguales(obtenidas, conexion_de(*db).consultar(plana, {t.trimmed()}));
        vistas += obtenidas.size();
        for (const int n : {0, 1, 7, 15})
            iguales(db->buscar_mascotas(t, n),
                    conexion_de(*db).consultar(plana + QStringLiteral(" LIMIT ?2"), {t.trimmed(), n}));
    }
    EXPECT_GT(vistas, 100);
    // Hundreds of owners whose names match, some pets matching by their own name too: the limited
    // search then looks each owner up as it walks.
    for (int i = 0; i < 600; ++i) {
        // Adds 600 owners with one pet each. "ucho" matches them all, and "Muchos 1" still matches
        // 111: number 1, 10 to 19 and 100 to 199.
        conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO clientes (nombre, telefono) VALUES (?, '5500000000')"),
                                  {QStringLiteral("Muchos %1").arg(i)});
        // The owner's id is read while the arguments are built, before the pet's own insert
        // replaces it. One pet in nine is called "Mucho" and matches "ucho" by itself, the rest
        // only through the owner, and one in five is inactive.
        conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO mascotas (cliente_id, nombre, especie, activo) VALUES (?, ?, 'Gato', ?)"),
                                  {conexion_de(*db).ultimo_id(), i % 9 ? QStringLiteral("Zeta %1").arg(i) : QStringLiteral("Mucho"), i % 5 ? 1 : 0});
    }
    conexion_de(*db).commit();
    for (const QString& t : {QStringLiteral("ucho"), QStringLiteral("Muchos 1")}) {
        SCOPED_TRACE(t.toStdString());
        // 480 of the new pets are active, so 700 is a limit that "ucho" does not reach, next to
        // small ones that stop the search early.
        for (const int n : {0, 1, 7, 15, 700})
            iguales(db->buscar_mascotas(t, n),
                    conexion_de(*db).consultar(plana + QStringLiteral(" LIMIT ?2"), {t.trimmed(), n}));
    }
}

// The limited pet search keeps the species, breeds, microchips and owners' names it has seen, and
// visits the first distinct names one by one: a value another connection or this one writes afterwards
// is found, and so are names past the visited ones.
TEST_F(ConsultasEquivalentes, BuscarMascotasConLimiteVeLoEscritoDespuesYLosNombresLejanos) {
    // The plain form of the limited search. The statement reads the tables each time, so it serves
    // as the reference after each kind of write below.
    const QString plana = QStringLiteral(
        "SELECT m.*, c.nombre AS duenio, c.telefono AS duenio_telefono "
        "FROM mascotas m LEFT JOIN clientes c ON c.id = m.cliente_id "
        "WHERE m.activo = 1 AND (contiene_plegado(m.nombre, ?1) OR contiene_plegado(c.nombre, ?1) "
        "OR contiene_plegado(m.especie, ?1) OR contiene_plegado(m.raza, ?1) OR contiene_plegado(m.microchip, ?1)) "
        "ORDER BY m.nombre COLLATE NOCASE, m.id LIMIT ?2");
    // Runs the texts through several limits at whatever state the file is in. It is called after
    // each change, and its searches also leave behind whatever this connection keeps for the next
    // round.
    const auto comparar = [&](const QStringList& textos) {
        for (const QString& t : textos) {
            SCOPED_TRACE(t.toStdString());
            for (const int n : {0, 1, 7, 15, 400})
                iguales(db->buscar_mascotas(t, n), conexion_de(*db).consultar(plana, {t.trimmed(), n}));
        }
    };
    // Each text is part of a value written later: "urón" is in the species Hurón, "ngor" in the
    // breed Angora, "x-7" in the microchip HX-77, "onexi" in an owner's name. "xolo" and "enombra"
    // belong to the two edits made on this connection.
    const QStringList nuevos = {QStringLiteral("urón"), QStringLiteral("ngor"), QStringLiteral("x-7"),
                                QStringLiteral("xolo"), QStringLiteral("Pita"), QStringLiteral("onexi"),
                                QStringLiteral("enombra")};
    // Searched before those values exist, so that a remembered "not found" would be exposed once
    // they are written.
    comparar(nuevos);
    {
        const auto otra = otra_conexion();
        const qint64 duenio = otra->agregar_cliente(QStringLiteral("Otra Conexión"), QStringLiteral("5599999999"), {}, {});
        otra->agregar_mascota(duenio, QStringLiteral("Pita"), QStringLiteral("Hurón"),
                              {.raza = QStringLiteral("Angora"), .microchip = QStringLiteral("HX-77")});
    }
    comparar(nuevos);
    const Fila una = db->buscar_mascotas(QStringLiteral("Mascota"), 1).at(0);
    // Only the breed is new; the owner, name and species are passed back as read, since the call
    // takes them as well.
    db->editar_mascota(una.entero("id"), una.entero("cliente_id"), una.texto("nombre"), una.texto("especie"),
                       {.raza = QStringLiteral("Xoloitzcuintle")});
    comparar(nuevos);
    const Fila duenio = *db->obtener_cliente(una.entero("cliente_id"));
    // Renaming the owner changes what his pets match without touching the pets' table, so the
    // search must follow the clients' table too.
    db->editar_cliente(duenio.entero("id"), QStringLiteral("Renombrado"), duenio.texto("telefono"), {}, {}, {});
    comparar(nuevos);
    // A name no UTF-8 reading gives back as stored: its bytes are the engine's to match.
    conexion_de(*db).ejecutar(QStringLiteral("UPDATE clientes SET nombre = CAST(x'52656E6F6D62FF' AS TEXT) WHERE id = ?"),
                              {duenio.entero("id")});
    conexion_de(*db).commit();
    comparar(nuevos + QStringList{QStringLiteral("Renomb"), QStringLiteral("an")});
    // Replaces the unreadable name with an ordinary one before the transaction test that follows.
    db->editar_cliente(duenio.entero("id"), QStringLiteral("Renombrado"), duenio.texto("telefono"), {}, {}, {});
    // Values taken away inside a transaction come back with its rollback, which no change count sees.
    conexion_de(*db).ejecutar(QStringLiteral("UPDATE mascotas SET especie = 'Otra', raza = 'Otra', microchip = NULL "
                                             "WHERE nombre = 'Pita'"));
    // Searched while the change is uncommitted: "urón", "ngor" and "x-7" must not find Pita here,
    // although they did a moment ago.
    comparar(nuevos);
    conexion_de(*db).rollback();
    // The same texts must find Pita again. Anything remembered from the search inside the
    // transaction is now out of date.
    comparar(nuevos);
    // More distinct names than the search visits one by one.
    for (int i = 0; i < 300; ++i)
        conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO mascotas (cliente_id, nombre, especie, activo) VALUES (1, ?, 'Gato', ?)"),
                                  {QStringLiteral("Nombre %1").arg(i, 3, 10, QLatin1Char('0')), i % 7 ? 1 : 0});
    conexion_de(*db).commit();
    // The numbers have three digits, so names sort in numeric order. "Nombre 29" matches only 290
    // to 299, near the end of the new names, where a search that stopped after its first visited
    // names would not arrive.
    comparar({QStringLiteral("Nombre 29"), QStringLiteral("ombre 1"), QStringLiteral("e 0"), QStringLiteral("Pita"),
              QStringLiteral("an"), QStringLiteral("qzx")});
}

// The client and pet listings this connection keeps while nothing has moved give, after each way the
// file can move, what a new connection reads: nothing moved, another connection's commit, this
// connection's writes, a sale (which writes neither table), and a write listed inside its own
// transaction and then rolled back.
TEST_F(ConsultasEquivalentes, LosListadosGuardadosDanLoQueLeeUnaConexionNueva) {
    // The first text lists everything, the second matches names the steps write, and the third
    // matches an owner that one step renames.
    const QStringList textos{QString(), QStringLiteral("ana"), QStringLiteral("Dueño 3")};
    // Returns eight lists, the two used for choosing and two searches for each text. The order is
    // fixed, because results are compared by position.
    const auto listados = [&](Database& d) {
        QList<Filas> r{d.clientes_para_elegir(), d.mascotas_para_elegir()};
        for (const QString& t : textos) r << d.buscar_clientes(t) << d.buscar_mascotas(t);
        return r;
    };
    // Both rows are read before the steps run, so the actions use ids and a telephone that stay
    // the same while names change.
    const qint64 mascota = db->buscar_mascotas(QString()).at(0).entero("id");
    const Fila duenio = db->clientes_para_elegir().at(0);
    como_en_una_conexion_nueva(listados, {
        {"nada", [] {}, false},
        {"otra conexión agrega y renombra",
         [&] {
             // Commits from outside, so this connection gets no sign of the change except through
             // the file.
             const auto otra = otra_conexion();
             const qint64 c = otra->agregar_cliente(QStringLiteral("Ana Nueva"), QStringLiteral("5512340000"), {}, {});
             otra->agregar_mascota(c, QStringLiteral("Anita"), QStringLiteral("Perro"));
             otra->editar_cliente(duenio.entero("id"), QStringLiteral("Dueño 3 Otro"), duenio.texto("telefono"), {}, {});
         },
         true},
        {"esta conexión edita una mascota",
         [&] { db->editar_mascota(mascota, duenio.entero("id"), QStringLiteral("Ana Otra"), QStringLiteral("Gato")); },
         true},
        {"esta conexión vende", [&] {
             // A free line sells no stocked product. It is the case where something is written and
             // yet the listings must read the same.
             db->registrar_venta({linea_libre(QStringLiteral("Consulta"), 100)}, QStringLiteral("Efectivo"),
                                 QStringLiteral("Cliente"), std::nullopt);
         }, false},
        {"esta conexión da de baja", [&] { db->eliminar_mascota(mascota); }, true},
        {"esta conexión lista dentro de su transacción y la deshace",
         [&] {
             // Both tables are changed without a commit, so the names exist only inside this
             // transaction.
             conexion_de(*db).ejecutar(QStringLiteral("UPDATE mascotas SET nombre = 'Ana Deshecha'"));
             conexion_de(*db).ejecutar(QStringLiteral("UPDATE clientes SET nombre = 'Ana Deshecha'"));
             // Listing at this point is the heart of the step: results kept from here would carry
             // the undone name into the comparison with the new connection.
             for (const Filas& filas : listados(*db))
                 for (const Fila& f : filas)
                     if (f.contiene(QStringLiteral("nombre")))
                         EXPECT_EQ(f.texto("nombre"), QStringLiteral("Ana Deshecha")) << "inside its transaction";
             conexion_de(*db).rollback();
         },
         false},
    });
}

// The balance's product reads, kept likewise, give what a new connection reads after a sale, another
// connection's change, a write read inside its transaction and rolled back, and on another day.
TEST_F(ConsultasEquivalentes, LasLecturasDelBalanceGuardadasDanLoQueLeeUnaConexionNueva) {
    reloj::fijar(QDateTime(QDate(2025, 1, 1).addDays(300), QTime(9, 0)));
    // Gives each product figures derived from its id: stock from 0 to 6 against a minimum of 3,
    // cost equal to the id and price twice that. Expiry moves three days per id from 2025-09-01,
    // so id 19 expires on the fixed day, 2025-10-28, and id 39 sixty days later.
    conexion_de(*db).ejecutar(QStringLiteral("UPDATE productos SET stock = id % 7, stock_minimo = 3, precio_costo = id, "
                                             "precio_venta = 2 * id, fecha_vencimiento = date('2025-09-01', '+' || "
                                             "(id * 3) || ' days')"));
    conexion_de(*db).commit();
    // Stock 4 is just above the minimum of 3; selling 2 leaves 2, so the sale also moves the
    // product into the low-stock list. The result is dereferenced, so the data must contain such a
    // product.
    const Fila vendido = *conexion_de(*db).consultar_uno(
        QStringLiteral("SELECT id, nombre FROM productos WHERE activo = 1 AND stock = 4 ORDER BY id LIMIT 1"));
    const auto lecturas = [&](Database& d) {
        // The inventory value is not a list of rows, so its two figures are wrapped in a single
        // row further down to be compared like the others.
        const ValorInventario v = d.valor_inventario();
        return QList<Filas>{d.productos_stock_bajo(),
                            d.productos_por_vencer(60),
                            d.productos_menos_vendidos(std::nullopt, std::nullopt, 50),
                            d.productos_menos_vendidos(dia(300), std::nullopt, 50),
                            d.productos_menos_vendidos(std::nullopt, dia(300), 50),
                            {Fila({QStringLiteral("costo"), QStringLiteral("venta")}, {v.costo, v.venta})}};
    };
    como_en_una_conexion_nueva(lecturas, {
        {"nada", [] {}, false},
        {"esta conexión vende",
         [&] {
             // The sale changes both the stock and what has been sold, so several of these reads
             // must move at once.
             db->registrar_venta({{.producto_id = vendido.entero("id"), .nombre = vendido.texto("nombre"), .cantidad = 2,
                                   .precio_unitario = 5}},
                                 QStringLiteral("Efectivo"), QStringLiteral("Cliente"), std::nullopt);
         },
         true},
        {"otra conexión surte",
         [&] {
             const auto otra = otra_conexion();
             // Sets the stock to 9, above the minimum, from outside this connection; the low-stock
             // list kept after the sale is then wrong.
             conexion_de(*otra).ejecutar(QStringLiteral("UPDATE productos SET stock = 9 WHERE id = ?"), {vendido.entero("id")});
             conexion_de(*otra).commit();
         },
         true},
        {"esta conexión lee dentro de su transacción y la deshace",
         [&] {
             // With no stock the inventory costs nothing and each active product is low, which
             // gives the checks below values that could not come from the committed data.
             conexion_de(*db).ejecutar(QStringLiteral("UPDATE productos SET stock = 0"));
             EXPECT_DOUBLE_EQ(db->valor_inventario().costo, 0.0) << "inside its transaction";
             EXPECT_GT(db->productos_stock_bajo().size(), 50);
             // The zeros vanish here, so a value kept from the two reads above would differ from
             // what the new connection finds.
             conexion_de(*db).rollback();
         },
         false},
        {"otro día", [&] { reloj::fijar(QDateTime(QDate(2025, 1, 1).addDays(340), QTime(9, 0))); }, true},
    });
}

TEST_F(ConsultasEquivalentes, BusquedaLimitadaRecorreElIndiceEnOrden) {
    // No sorter over the whole result: the name index is walked in the listing's order (only rows of one
    // same name are put in id order), so a limit stops the scan early.
    for (const char* sql : {
             "SELECT id FROM clientes INDEXED BY idx_clientes_busqueda WHERE activo = 1 AND contiene_plegado(nombre, 'a') "
             "ORDER BY nombre COLLATE NOCASE, id LIMIT 15",
             "SELECT id FROM mascotas INDEXED BY idx_mascotas_busqueda WHERE activo = 1 AND contiene_plegado(nombre, 'a') "
             "ORDER BY nombre COLLATE NOCASE, id LIMIT 15",
             "SELECT id FROM productos INDEXED BY idx_productos_busqueda WHERE activo = 1 AND contiene_plegado(nombre, 'a') "
             "ORDER BY nombre COLLATE NOCASE, id LIMIT 15"}) {
        // Gathers the detail of each step of the plan, since the sort, if there is one, appears in
        // a row of its own.
        QString plan;
        for (const Fila& f : conexion_de(*db).consultar(QStringLiteral("EXPLAIN QUERY PLAN ") + QLatin1String(sql)))
            plan += f.texto(QStringLiteral("detail")) + QLatin1Char('\n');
        // SQLite writes exactly this text when it sorts by the whole ORDER BY. When only the
        // trailing id is left to sort, the wording between FOR and ORDER BY is longer, so that
        // permitted case does not match.
        EXPECT_FALSE(plan.contains(QLatin1String("TEMP B-TREE FOR ORDER BY"))) << sql << "\n" << plan.toStdString();
        // The word is shared by the three index names, so finding it confirms that the plan goes
        // through one of them. Renaming an index means changing the statements above as well.
        EXPECT_TRUE(plan.contains(QLatin1String("busqueda"))) << plan.toStdString();
    }
}

}  // namespace
