// Cash movements, shifts and the cash cut.
#include "store/acceso_conexion.h"
#include "comun/bd_temporal.h"
#include "store/caja_datos.h"
#include "comun/mensajes.h"
#include "comun/auditoria_prueba.h"

#include <gtest/gtest.h>

using namespace caja_datos;

namespace {

class Caja : public BdTemporal {};

// Stores one valid movement, then tries several invalid ones and checks that the table still holds
// a single row.
TEST_F(Caja, MovimientoNormalizaTipoYRechazaMontosNoPositivos) {
    fijar(QStringLiteral("2024-03-01 10:00:00"));
    // The type is trimmed and put in capitals, while the concept is trimmed but keeps its case.
    const qint64 id = db->registrar_movimiento_caja(QStringLiteral(" salida "), 10.0, QStringLiteral("  Garrafón "),
                                                    QStringLiteral("ana"));
    // Reads the table directly, so the test sees what was stored and not what a store method makes
    // of it.
    const auto f = conexion_de(*db).consultar_uno(QStringLiteral("SELECT * FROM movimientos_caja WHERE id = ?"), {id});
    ASSERT_TRUE(f);
    EXPECT_EQ(f->texto(QStringLiteral("tipo")), QStringLiteral("SALIDA"));
    EXPECT_EQ(f->texto(QStringLiteral("concepto")), QStringLiteral("Garrafón"));
    EXPECT_EQ(f->texto(QStringLiteral("fecha")), QStringLiteral("2024-03-01 10:00:00"));
    EXPECT_EQ(f->texto(QStringLiteral("empleado_usuario")), QStringLiteral("ana"));

    struct Caso {
        QString tipo;
        std::optional<double> monto;
        QString mensaje;
    };
    // The second case has both a bad type and a bad amount and expects the message about the type,
    // so the type is checked first. The last one shows that a lower-case type is accepted and that
    // a missing amount is refused like a zero.
    const QList<Caso> casos = {
        {QStringLiteral("PRESTAMO"), 10.0, QStringLiteral("Tipo de movimiento inválido.")},
        {QStringLiteral("PRESTAMO"), 0.0, QStringLiteral("Tipo de movimiento inválido.")},
        {QStringLiteral("ENTRADA"), 0.0, QStringLiteral("El monto debe ser mayor a cero.")},
        {QStringLiteral("ENTRADA"), -5.0, QStringLiteral("El monto debe ser mayor a cero.")},
        {QStringLiteral("entrada"), std::nullopt, QStringLiteral("El monto debe ser mayor a cero.")},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(mensaje_de([&] { db->registrar_movimiento_caja(c.tipo, c.monto, QString()); }), c.mensaje)
            << c.tipo.toStdString();
    }
    // The refused movements must not have written anything.
    EXPECT_EQ(contar(*db, QStringLiteral("movimientos_caja")), 1);
}

TEST_F(Caja, ListadoYSaldoPorDias) {
    const QList<QPair<QString, QString>> movimientos = {
        {QStringLiteral("2024-03-01 08:00:00"), QStringLiteral("ENTRADA")},
        {QStringLiteral("2024-03-02 00:00:00"), QStringLiteral("ENTRADA")},
        {QStringLiteral("2024-03-02 23:59:59"), QStringLiteral("SALIDA")},
        {QStringLiteral("2024-03-03 00:00:00"), QStringLiteral("SALIDA")},
    };
    // Doubling the amount gives each movement its own weight, so a wrong total shows which row was
    // wrongly counted. With the extra 1 below, entries add up to 10 + 20 + 1 = 31 and exits to 40
    // + 80 = 120.
    double monto = 10.0;
    for (const auto& [fecha, tipo] : movimientos) {
        fijar(fecha);
        db->registrar_movimiento_caja(tipo, monto, QString());
        monto *= 2;  // 10, 20, 40, 80
    }
    // The clock goes back, so the movement written last is not the latest by date. It ties with
    // the exit of 40, and the higher id must put it first.
    fijar(QStringLiteral("2024-03-02 23:59:59"));
    db->registrar_movimiento_caja(QStringLiteral("ENTRADA"), 1.0, QString());  // same time, higher id

    // The end bound says 08:00, yet the movements of 23:59:59 are included because the bounds
    // count as whole days.
    const Filas dia2 = db->listar_movimientos_caja(QStringLiteral("2024-03-02"), QStringLiteral("2024-03-02 08:00:00"));
    ASSERT_EQ(dia2.size(), 3);
    EXPECT_DOUBLE_EQ(dia2.at(0).real(QStringLiteral("monto")), 1.0);
    EXPECT_DOUBLE_EQ(dia2.at(1).real(QStringLiteral("monto")), 40.0);
    EXPECT_DOUBLE_EQ(dia2.at(2).real(QStringLiteral("monto")), 20.0);
    EXPECT_EQ(db->listar_movimientos_caja().size(), 5);
    // An unreadable date gives an empty list, not an error and not the full list.
    EXPECT_EQ(db->listar_movimientos_caja(QStringLiteral("no es fecha")).size(), 0);

    struct Caso {
        std::optional<QString> inicio, fin;
        double entradas, salidas;
    };
    // From 2 March on, the first entry of 10 drops out, leaving 21. Up to 2 March, the exit of 80
    // on the 3rd drops out, leaving 40. A period without movements must give zeros.
    const QList<Caso> casos = {
        {std::nullopt, std::nullopt, 31.0, 120.0},
        {QStringLiteral("2024-03-02"), std::nullopt, 21.0, 120.0},
        {std::nullopt, QStringLiteral("2024-03-02"), 31.0, 40.0},
        {QStringLiteral("2024-03-04"), std::nullopt, 0.0, 0.0},
    };
    for (const Caso& c : casos) {
        const SaldoMovimientosCaja s = db->saldo_movimientos_caja(c.inicio, c.fin);
        EXPECT_DOUBLE_EQ(s.entradas, c.entradas);
        EXPECT_DOUBLE_EQ(s.salidas, c.salidas);
        // The balance may be negative: over the full period it is 31 - 120 = -89.
        EXPECT_DOUBLE_EQ(s.saldo, c.entradas - c.salidas);
    }
}

TEST_F(Caja, AbrirTurnoValidaYSoloUnoAbierto) {
    struct Caso {
        QString usuario;
        std::optional<double> monto;
        QString mensaje;
    };
    // A user name made of spaces counts as missing, and a missing amount gets the same message as
    // a negative one. Zero is a valid opening amount, as the shift opened further down shows.
    const QList<Caso> casos = {
        {QStringLiteral("  "), 100.0, QStringLiteral("Se requiere un empleado con sesión iniciada para abrir un turno.")},
        {QStringLiteral("ana"), -1.0, QStringLiteral("El monto de apertura no puede ser negativo.")},
        {QStringLiteral("ana"), std::nullopt, QStringLiteral("El monto de apertura no puede ser negativo.")},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(mensaje_de([&] { db->abrir_turno(c.usuario, c.monto); }), c.mensaje);
    }
    // A refused opening must not leave a shift behind, or the next one would be rejected.
    EXPECT_FALSE(db->turno_abierto());
    fijar(QStringLiteral("2024-03-01 08:00:00"));
    const qint64 id = db->abrir_turno(QStringLiteral("ana"), 0.0);
    const auto abierto = db->turno_abierto();
    ASSERT_TRUE(abierto);
    EXPECT_EQ(abierto->entero(QStringLiteral("id")), id);
    EXPECT_EQ(abierto->texto(QStringLiteral("fecha_apertura")), QStringLiteral("2024-03-01 08:00:00"));
    // Another employee is refused too, so the limit is one open shift for the whole store, not one
    // per person.
    EXPECT_EQ(mensaje_de([&] { db->abrir_turno(QStringLiteral("beto"), 50.0); }),
              QStringLiteral("Ya hay un turno de caja abierto."));
    EXPECT_EQ(contar(*db, QStringLiteral("turnos_caja")), 1);
}

// Surrounds a shift with sales just outside its limits and with payments that are not cash, then
// checks each part of the cut. Expected cash is the opening amount plus cash sales and entries,
// less exits: 500 + 500 + 50 - 80 = 970.
TEST_F(Caja, CorteSumaEfectivoMovimientosYDevoluciones) {
    fijar(QStringLiteral("2024-03-01 08:00:00"));
    // The sale carries its own date, so it can fall before the opening without moving the clock
    // back.
    venta_simple(*db, QStringLiteral("2024-03-01 07:59:59"), 999.0);  // before the shift
    const qint64 turno = db->abrir_turno(QStringLiteral("ana"), 500.0);
    // The start of the shift is inclusive, so this sale counts: 300 + 200 gives the 500 of cash
    // sales.
    venta_simple(*db, QStringLiteral("2024-03-01 08:00:00"), 300.0);  // same second as the opening
    venta_simple(*db, QStringLiteral("2024-03-01 09:00:00"), 200.0);
    // Card and transfer payments put no money in the drawer, so neither this sale nor the next
    // enters the expected cash.
    venta_simple(*db, QStringLiteral("2024-03-01 09:30:00"), 1000.0, QStringLiteral("Tarjeta"));
    venta_simple(*db, QStringLiteral("2024-03-01 09:40:00"), 70.0, QStringLiteral("Transferencia"));
    fijar(QStringLiteral("2024-03-01 10:00:00"));
    db->registrar_movimiento_caja(QStringLiteral("ENTRADA"), 50.0, QStringLiteral("Cambio"));
    // A refund paid in cash reaches the cut as an ordinary exit, so it is subtracted there and the
    // cash sales stay whole.
    db->registrar_movimiento_caja(QStringLiteral("SALIDA"), 80.0, QStringLiteral("Devolución venta #000003"));
    venta_simple(*db, QStringLiteral("2024-03-01 12:00:01"), 400.0);  // after "now"

    // The cut of an open shift ends at the clock's current time, which leaves out the sale made
    // one second later.
    fijar(QStringLiteral("2024-03-01 12:00:00"));
    const CorteCaja c = db->calcular_corte_caja(turno);
    EXPECT_EQ(c.turno_id, turno);
    EXPECT_EQ(c.empleado_usuario, QStringLiteral("ana"));
    EXPECT_EQ(c.fecha_apertura, QStringLiteral("2024-03-01 08:00:00"));
    EXPECT_EQ(c.fecha_hasta, QStringLiteral("2024-03-01 12:00:00"));
    EXPECT_DOUBLE_EQ(c.monto_apertura, 500.0);
    EXPECT_DOUBLE_EQ(c.ventas_efectivo, 500.0);
    EXPECT_DOUBLE_EQ(c.entradas_caja, 50.0);
    EXPECT_DOUBLE_EQ(c.salidas_caja, 80.0);
    EXPECT_DOUBLE_EQ(c.monto_esperado, 970.0);
    EXPECT_TRUE(c.efectivo_telefono.isEmpty());
    // There is no counted amount until the shift is closed.
    EXPECT_FALSE(c.monto_contado);

    // The database holds a single shift, so the next id does not exist.
    EXPECT_EQ(mensaje_de([&] { db->calcular_corte_caja(turno + 1); }), QStringLiteral("Ese turno no existe."));
}

// Checks which sales count as cash collected by phone and how they are grouped. To count, a sale
// must be paid in cash and have a ledger row of kind "venta" whose result is "aplicada" or
// "con_aviso".
TEST_F(Caja, EfectivoDelTelefonoPorEmpleado) {
    empleado(*db, QStringLiteral("zoe"), QStringLiteral("Zoé Núñez"));
    empleado(*db, QStringLiteral("beto"), QStringLiteral("alberto Ruiz"));
    fijar(QStringLiteral("2024-03-01 08:00:00"));
    const qint64 turno = db->abrir_turno(QStringLiteral("ana"), 0.0);
    // Makes a sale and the ledger row that points to it. The operation's name is built from the
    // sale's id, so it does not repeat.
    const auto tel = [&](const QString& fecha, double total, const QString& metodo, const QString& usuario,
                         const QString& resultado, const QString& tipo = QStringLiteral("venta")) {
        const qint64 id = venta_simple(*db, fecha, total, metodo, usuario);
        operacion_movil(*db, QStringLiteral("op-%1").arg(id), tipo, resultado, id);
    };
    tel(QStringLiteral("2024-03-01 09:00:00"), 100.0, QStringLiteral("Efectivo"), QStringLiteral("zoe"),
        QStringLiteral("aplicada"));
    // A sale applied with a warning was still collected, so it adds to zoe's total: 100 + 50 =
    // 150.
    tel(QStringLiteral("2024-03-01 09:10:00"), 50.0, QStringLiteral("Efectivo"), QStringLiteral("zoe"),
        QStringLiteral("con_aviso"));
    // Made by phone but paid by card, so it appears in neither the phone cash nor the cash sales.
    tel(QStringLiteral("2024-03-01 09:20:00"), 70.0, QStringLiteral("Tarjeta"), QStringLiteral("zoe"),
        QStringLiteral("aplicada"));
    tel(QStringLiteral("2024-03-01 09:30:00"), 30.0, QStringLiteral("Efectivo"), QStringLiteral("beto"),
        QStringLiteral("aplicada"));
    // The rejected result keeps this sale out of beto's phone total, which stays at 30.
    tel(QStringLiteral("2024-03-01 09:40:00"), 11.0, QStringLiteral("Efectivo"), QStringLiteral("beto"),
        QStringLiteral("rechazada"));
    // A ledger row of another kind that happens to carry a sale's number is no phone sale.
    tel(QStringLiteral("2024-03-01 09:45:00"), 12.0, QStringLiteral("Efectivo"), QStringLiteral("beto"),
        QStringLiteral("aplicada"), QStringLiteral("cliente_nuevo"));
    // No employee row is added for this user, so the user name has to stand in for the full name.
    tel(QStringLiteral("2024-03-01 09:50:00"), 5.0, QStringLiteral("Efectivo"), QStringLiteral("fantasma"),
        QStringLiteral("aplicada"));
    // Without a ledger row this is a counter sale, which adds to the cash sales but not to zoe's
    // phone cash.
    venta_simple(*db, QStringLiteral("2024-03-01 10:00:00"), 20.0, QStringLiteral("Efectivo"), QStringLiteral("zoe"));

    fijar(QStringLiteral("2024-03-01 11:00:00"));
    const CorteCaja c = db->calcular_corte_caja(turno);
    // The cash total does not look at the ledger, so the rejected operation and the one of another
    // kind still count here. Only the card sale is missing, and the sum is 228.
    EXPECT_DOUBLE_EQ(c.ventas_efectivo, 100 + 50 + 30 + 11 + 12 + 5 + 20);
    ASSERT_EQ(c.efectivo_telefono.size(), 3);
    // Ordered by name ignoring case: "alberto", "fantasma", "Zoé".
    EXPECT_EQ(c.efectivo_telefono.at(0).usuario, QStringLiteral("beto"));
    EXPECT_EQ(c.efectivo_telefono.at(0).nombre, QStringLiteral("alberto Ruiz"));
    EXPECT_DOUBLE_EQ(c.efectivo_telefono.at(0).total, 30.0);
    EXPECT_EQ(c.efectivo_telefono.at(1).usuario, QStringLiteral("fantasma"));
    EXPECT_EQ(c.efectivo_telefono.at(1).nombre, QStringLiteral("fantasma"));
    EXPECT_DOUBLE_EQ(c.efectivo_telefono.at(1).total, 5.0);
    EXPECT_EQ(c.efectivo_telefono.at(2).nombre, QStringLiteral("Zoé Núñez"));
    EXPECT_DOUBLE_EQ(c.efectivo_telefono.at(2).total, 150.0);

    // These bounds work to the second, unlike the whole days of the movement list. The sale of
    // 09:00 falls before the start, while the one at exactly 09:30 is included.
    const auto solo = db->efectivo_del_telefono(QStringLiteral("2024-03-01 09:05:00"), QStringLiteral("2024-03-01 09:30:00"));
    ASSERT_EQ(solo.size(), 2);
    EXPECT_DOUBLE_EQ(solo.at(0).total, 30.0);
    EXPECT_DOUBLE_EQ(solo.at(1).total, 50.0);
}

// Runs a full shift per case with the same expected cash and a different count. It checks the
// result returned, the stored row and whether an audit row appears.
TEST_F(Caja, CerrarTurnoConSobranteExactoYFaltante) {
    struct Caso {
        double contado;
        double diferencia;
        bool audita;
    };
    // Expected cash is 970 in each case (500 + 500 - 30).
    const QList<Caso> casos = {
        {1070.0, 100.0, false},
        {970.0, 0.0, false},
        {969.996, -0.004, false},
        {969.99, -0.01, true},
        {900.0, -70.0, true},
    };
    int dia = 1;
    for (const Caso& c : casos) {
        // Pads the day to two digits, giving 2024-04-01 to 2024-04-05. As each shift has its own
        // day, sales from earlier cases stay out of its cut.
        const QString d = QStringLiteral("2024-04-%1").arg(dia++, 2, 10, QLatin1Char('0'));
        fijar(d + QStringLiteral(" 08:00:00"));
        const qint64 turno = db->abrir_turno(QStringLiteral("ana"), 500.0);
        venta_simple(*db, d + QStringLiteral(" 09:00:00"), 500.0);
        fijar(d + QStringLiteral(" 10:00:00"));
        db->registrar_movimiento_caja(QStringLiteral("SALIDA"), 30.0, QStringLiteral("Gasto"));
        fijar(d + QStringLiteral(" 20:00:00"));
        // Counted just before closing, so the difference further down measures what the closing
        // itself wrote.
        const qint64 auditorias_antes = contar(*db, QStringLiteral("auditoria"));
        // Someone other than the opener closes; the shortage still goes under the opener.
        const CorteCaja r = db->cerrar_turno(turno, c.contado, QStringLiteral("  fin del día  "));
        EXPECT_DOUBLE_EQ(r.monto_esperado, 970.0);
        // Stops the test here if either value is empty, since both are dereferenced below.
        ASSERT_TRUE(r.monto_contado && r.diferencia);
        EXPECT_DOUBLE_EQ(*r.monto_contado, c.contado);
        // Compared with a tolerance because a subtraction such as 969.996 - 970 is not exact in
        // binary. The tiny shortage is kept in the difference, even though it is not audited.
        EXPECT_NEAR(*r.diferencia, c.diferencia, 1e-9);
        const auto fila = conexion_de(*db).consultar_uno(QStringLiteral("SELECT * FROM turnos_caja WHERE id = ?"), {turno});
        EXPECT_EQ(fila->texto(QStringLiteral("fecha_cierre")), d + QStringLiteral(" 20:00:00"));
        EXPECT_DOUBLE_EQ(fila->real(QStringLiteral("monto_esperado")), 970.0);
        EXPECT_DOUBLE_EQ(fila->real(QStringLiteral("monto_contado")), c.contado);
        EXPECT_NEAR(fila->real(QStringLiteral("diferencia")), c.diferencia, 1e-9);
        EXPECT_EQ(fila->texto(QStringLiteral("notas_cierre")), QStringLiteral("fin del día"));
        EXPECT_EQ(contar(*db, QStringLiteral("auditoria")) - auditorias_antes, c.audita ? 1 : 0) << c.contado;
        // The next round depends on this, as a shift left open would block the next opening.
        EXPECT_FALSE(db->turno_abierto());
    }
    // Shift ids follow the order of the cases, so the two shortages belong to shifts 4 and 5. The
    // text gives the shortage as a positive amount with two decimals.
    EXPECT_EQ(entradas_auditoria(*db),
              (QList<EntradaAuditoria>{
                  EntradaAuditoria{QStringLiteral("ana"), QStringLiteral("FALTANTE_CAJA"), QStringLiteral("turnos_caja"), 4, QStringLiteral("Faltante de $0.01 al cerrar el turno (esperado $970.00, contado $969.99)")},
                  EntradaAuditoria{QStringLiteral("ana"), QStringLiteral("FALTANTE_CAJA"), QStringLiteral("turnos_caja"), 5, QStringLiteral("Faltante de $70.00 al cerrar el turno (esperado $970.00, contado $900.00)")}}));
}

TEST_F(Caja, CerrarTurnoRechazos) {
    fijar(QStringLiteral("2024-03-01 08:00:00"));
    const qint64 turno = db->abrir_turno(QStringLiteral("ana"), 100.0);
    struct Caso {
        qint64 turno;
        std::optional<double> contado;
        QString mensaje;
    };
    // A missing count is refused like a negative one and is not taken as zero, which would record
    // a shortage of the whole drawer.
    const QList<Caso> casos = {
        {turno, -1.0, QStringLiteral("El monto contado no puede ser negativo.")},
        {turno, std::nullopt, QStringLiteral("El monto contado no puede ser negativo.")},
        {turno + 7, 10.0, QStringLiteral("Ese turno no existe.")},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(mensaje_de([&] { db->cerrar_turno(c.turno, c.contado); }), c.mensaje);
    }
    // After the refusals the same shift must still be open for the valid closing that follows.
    EXPECT_TRUE(db->turno_abierto());
    db->cerrar_turno(turno, 100.0);
    // A second closing must not replace the first count, so the stored amount read below is still
    // 100 and not 50.
    EXPECT_EQ(mensaje_de([&] { db->cerrar_turno(turno, 50.0); }), QStringLiteral("Ese turno ya está cerrado."));
    EXPECT_DOUBLE_EQ(conexion_de(*db).escalar(QStringLiteral("SELECT monto_contado FROM turnos_caja")).toDouble(), 100.0);
    // The one closing that succeeded was exact, and the refused ones leave no trace in the audit
    // log.
    EXPECT_EQ(contar(*db, QStringLiteral("auditoria")), 0);
}

TEST_F(Caja, FaltantesPorDiaDeCierreSinSobrantes) {
    // Shifts opened on one day and closed on another count by their closing day.
    struct Turno {
        QString abre, cierra;
        double contado;  // opening 100, no sales: the difference is contado - 100
    };
    // The last shift is short by 0.001, less than half a cent, so it must count as exact.
    const QList<Turno> turnos = {
        {QStringLiteral("2024-01-31 20:00:00"), QStringLiteral("2024-02-01 02:00:00"), 80.0},   // -20
        {QStringLiteral("2024-02-10 08:00:00"), QStringLiteral("2024-02-10 20:00:00"), 200.0},  // +100
        {QStringLiteral("2024-02-29 08:00:00"), QStringLiteral("2024-02-29 23:00:00"), 70.0},   // -30
        {QStringLiteral("2024-03-01 08:00:00"), QStringLiteral("2024-03-01 20:00:00"), 99.999}, // exact
    };
    // Each shift is closed before the next one opens, as two cannot be open together.
    for (const Turno& t : turnos) {
        fijar(t.abre);
        const qint64 id = db->abrir_turno(QStringLiteral("ana"), 100.0);
        fijar(t.cierra);
        db->cerrar_turno(id, t.contado);
    }
    struct Caso {
        std::optional<QString> inicio, fin;
        double monto;
        qint64 num;
    };
    // February adds 20 + 30 = 50, and the surplus of 100 does not offset it. January is empty
    // although the first shift opened there, because it closed on 1 February. The third range
    // holds only the surplus.
    const QList<Caso> casos = {
        {QStringLiteral("2024-02-01"), QStringLiteral("2024-02-29"), 50.0, 2},
        {QStringLiteral("2024-01-01"), QStringLiteral("2024-01-31"), 0.0, 0},
        {QStringLiteral("2024-02-02"), QStringLiteral("2024-02-28 00:00:00"), 0.0, 0},
        {std::nullopt, std::nullopt, 50.0, 2},
    };
    for (const Caso& c : casos) {
        const ResumenFaltantesCaja r = db->resumen_faltantes_caja(c.inicio, c.fin);
        // The tolerance is far smaller than 0.001, so the fourth shift would be noticed if it
        // slipped into the sum.
        EXPECT_NEAR(r.faltantes_monto, c.monto, 1e-9);
        EXPECT_EQ(r.faltantes_num, c.num);
    }
    // The latest closing comes first. The range reaches into March, yet the shift closed there is
    // not listed because its difference counts as exact.
    const Filas f = db->listar_faltantes_caja(QStringLiteral("2024-02-01"), QStringLiteral("2024-03-31"));
    ASSERT_EQ(f.size(), 2);
    EXPECT_EQ(f.at(0).texto(QStringLiteral("fecha_cierre")), QStringLiteral("2024-02-29 23:00:00"));
    EXPECT_EQ(f.at(1).texto(QStringLiteral("fecha_cierre")), QStringLiteral("2024-02-01 02:00:00"));

    // This list holds shifts of every outcome, sorted by opening from the latest. A limit of 3
    // therefore leaves out the one opened on 31 January.
    const Filas todos = db->listar_turnos_caja(3);
    ASSERT_EQ(todos.size(), 3);
    EXPECT_EQ(todos.at(0).texto(QStringLiteral("fecha_apertura")), QStringLiteral("2024-03-01 08:00:00"));
    EXPECT_EQ(todos.at(2).texto(QStringLiteral("fecha_apertura")), QStringLiteral("2024-02-10 08:00:00"));
    EXPECT_EQ(db->listar_turnos_caja().size(), 4);
}

// Makes the audit insert fail through a trigger and checks that the shift is as open as before.
TEST_F(Caja, CierreFallidoNoDejaNiCierreNiAuditoria) {
    fijar(QStringLiteral("2024-03-01 08:00:00"));
    const qint64 turno = db->abrir_turno(QStringLiteral("ana"), 100.0);
    // The audit insert fails inside the closing's transaction: the closing must go too.
    conexion_de(*db).ejecutar_script(QStringLiteral(
        "CREATE TRIGGER falla_auditoria BEFORE INSERT ON auditoria BEGIN SELECT RAISE(ABORT, 'disco lleno'); END;"));
    // Counting 10 against an expected 100 is a shortage, so the closing has to write an audit row
    // and runs into the trigger. An exact count would write none and the failure would not happen.
    EXPECT_THROW(db->cerrar_turno(turno, 10.0), ErrorBaseDatos);
    EXPECT_TRUE(db->turno_abierto());
    // A NULL count shows that the closing data did not stay in the row, beyond the shift being
    // reported as open.
    EXPECT_TRUE(conexion_de(*db).escalar(QStringLiteral("SELECT monto_contado FROM turnos_caja")).isNull());
}

}  // namespace
