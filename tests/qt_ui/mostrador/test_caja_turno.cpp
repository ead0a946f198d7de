// Opening a cash shift and the counted cash cut.
#include "store/acceso_conexion.h"
#include "comun/bd_temporal.h"
#include "qt_ui/ayuda_dialogos.h"

#include "qt_ui/mostrador/caja_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "store/reloj.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

namespace {

// Checks how a cash shift is opened and closed against what the dialogs show and what ends up in
// the database. The fixture freezes the clock, writes sales straight into the tables and opens
// shifts through the store; the tests then drive the dialogs, with message boxes answered and
// recorded by a silencer that must stay in scope while its record is read. A closing dialog is
// built from the row of the open shift, so the shift has to be opened first. The clock stands
// still unless a test moves it, which makes the position of a sale before or after the opening
// deliberate.
class CajaTurno : public BdTemporal {
protected:
    void SetUp() override {
        BdTemporal::SetUp();
        reloj::fijar(QDateTime(QDate(2024, 3, 4), QTime(9, 0, 0)));
    }
    // A sale of the given method at the current clock time; the cut only reads totals and times.
    qint64 venta(double total, const QString& metodo, const QString& usuario = QStringLiteral("ana")) {
        // The row goes in by plain SQL, bypassing the store's own way of selling, so a test can
        // pick total, method and user freely. The date comes from the fixed clock, which is what
        // places the sale inside or outside a shift.
        conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO ventas (fecha, total, costo_total, metodo_pago, empleado_usuario) "
                                         "VALUES (?, ?, 0, ?, ?)"),
                          {reloj::ahora_texto(), total, metodo, usuario});
        // Read straight after the insert, because a later insert on the same connection would
        // replace the last id.
        const qint64 id = conexion_de(*db).ultimo_id();
        conexion_de(*db).commit();
        return id;
    }
    // A phone sale is an ordinary cash sale plus an operation row pointing at it through
    // entidad_id. The sale therefore counts as cash in the drawer, and the second row is what lets
    // the breakdown attribute it to the phone. The uuid is built from the sale id, so two phone
    // sales in one test don't share it.
    void venta_del_telefono(double total, const QString& usuario) {
        const qint64 id = venta(total, QStringLiteral("Efectivo"), usuario);
        conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO movil_operaciones (uuid, tipo, resultado, entidad_id, procesada) "
                                         "VALUES (?, 'venta', 'aplicada', ?, ?)"),
                          {QStringLiteral("op-%1").arg(id), id, reloj::ahora_texto()});
        conexion_de(*db).commit();
    }
    void avanzar(int segundos) { reloj::fijar(reloj::ahora().addSecs(segundos)); }
    // Opens the shift through the store, with no dialog or question, and returns its row for the
    // closing dialog. The result of turno_abierto() is dereferenced unchecked, so call it when no
    // other shift is open.
    Fila abrir(double monto, const QString& usuario = QStringLiteral("ana")) {
        db->abrir_turno(usuario, monto);
        return *db->turno_abierto();
    }
};

// The breakdown as (caption, amount) pairs, in the order drawn.
QList<QPair<QString, QString>> filas_del_desglose(const DialogoCerrarTurno& d) {
    // Reads the labels back from the drawn grid instead of the figures behind them, so order,
    // captions and money format are all under test. A grid row without labels still yields a pair
    // of empty strings, which keeps list indexes equal to grid rows.
    QList<QPair<QString, QString>> filas;
    auto* grilla = d.desglose->findChild<QGridLayout*>();
    for (int r = 0; r < grilla->rowCount(); ++r) {
        auto texto = [&](int c) {
            QLayoutItem* item = grilla->itemAtPosition(r, c);
            // A label spanning both columns is returned by itemAtPosition for either one; without
            // this check its caption would be repeated as the amount.
            if (c == 1 && item == grilla->itemAtPosition(r, 0)) return QString();  // spans both columns
            auto* l = item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
            return l ? l->text() : QString();
        };
        filas.append({texto(0), texto(1)});
    }
    // The card note stands below the grid, a row of its own.
    QLayout* columna = d.desglose->layout();
    // The grid is itself an item of this column, but a layout item has no widget, so the cast
    // gives null and it is skipped.
    for (int i = 0; i < columna->count(); ++i)
        if (auto* l = qobject_cast<QLabel*>(columna->itemAt(i)->widget())) filas.append({l->text(), QString()});
    return filas;
}

QString monto_de(const DialogoCerrarTurno& d, const QString& rotulo) {
    for (const auto& [izq, der] : filas_del_desglose(d))
        if (izq == rotulo) return der;
    // A visible marker instead of an empty string, so a missing row can't be mistaken for a row
    // whose amount is blank.
    return QStringLiteral("<sin fila>");
}

TEST_F(CajaTurno, AbrirConCeroPreguntaConSiPorOmisionYGuardaElMonto) {
    // Registered before abrir_turno is called, since that call shows the dialog and doesn't return
    // until the dialog has been answered.
    AlMostrarse<DialogoAbrirTurno> ver([](DialogoAbrirTurno* d) {
        EXPECT_DOUBLE_EQ(d->monto->value(), 0.0);
        EXPECT_EQ(d->monto->prefix(), QStringLiteral("$ "));
        d->boton_abrir->click();
    });
    auto silencio = dialogos_qt::silenciar(true);
    ASSERT_TRUE(caja_qt::abrir_turno(nullptr, *db, QStringLiteral("ana")));
    ASSERT_EQ(silencio.registro().size(), 1);
    EXPECT_EQ(silencio.registro()[0].titulo, QStringLiteral("Confirmar apertura de turno"));
    EXPECT_EQ(silencio.registro()[0].mensaje, QStringLiteral("¿Abrir turno de caja con $0.00?"));
    const auto turno = db->turno_abierto();
    ASSERT_TRUE(turno);
    EXPECT_EQ(turno->texto(QStringLiteral("empleado_usuario")), QStringLiteral("ana"));
    // The opening amount is also kept as a text setting, and zero is written with its decimal
    // part.
    EXPECT_EQ(db->get_config(QStringLiteral("monto_caja_inicial")), QStringLiteral("0.0"));
}

TEST_F(CajaTurno, AbrirConMilDoscientosNombraElMontoConSeparadores) {
    AlMostrarse<DialogoAbrirTurno> ver([](DialogoAbrirTurno* d) {
        d->monto->setValue(1234.5);
        d->boton_abrir->click();
    });
    auto silencio = dialogos_qt::silenciar(true);
    ASSERT_TRUE(caja_qt::abrir_turno(nullptr, *db, QStringLiteral("ana")));
    EXPECT_EQ(silencio.registro().value(0).mensaje, QStringLiteral("¿Abrir turno de caja con $1,234.50?"));
    EXPECT_EQ(db->get_config(QStringLiteral("monto_caja_inicial")).toDouble(), 1234.5);
    EXPECT_DOUBLE_EQ(db->turno_abierto()->real(QStringLiteral("monto_apertura")), 1234.5);
}

TEST_F(CajaTurno, AbrirSeDetieneSinUsuarioAlCancelarOAlNegarse) {
    {
        // No dialog handler is set up here: without a user the call must return before showing
        // one.
        auto silencio = dialogos_qt::silenciar(true, true);
        EXPECT_FALSE(caja_qt::abrir_turno(nullptr, *db, QString()));
        EXPECT_TRUE(silencio.registro().isEmpty());
    }
    {
        AlMostrarse<DialogoAbrirTurno> ver([](DialogoAbrirTurno* d) { d->boton_cancelar->click(); });
        auto silencio = dialogos_qt::silenciar(true);
        EXPECT_FALSE(caja_qt::abrir_turno(nullptr, *db, QStringLiteral("ana")));
        // Cancelling happens before the confirmation, so nothing may have been asked.
        EXPECT_TRUE(silencio.registro().isEmpty());
    }
    {
        AlMostrarse<DialogoAbrirTurno> ver([](DialogoAbrirTurno* d) { d->boton_abrir->click(); });
        auto silencio = dialogos_qt::silenciar(false);  // "No" to the confirmation
        EXPECT_FALSE(caja_qt::abrir_turno(nullptr, *db, QStringLiteral("ana")));
    }
    EXPECT_FALSE(db->turno_abierto());
    // The fallback value comes back only if the setting was never written, so none of the three
    // failed attempts saved an amount.
    EXPECT_EQ(db->get_config(QStringLiteral("monto_caja_inicial"), QStringLiteral("sin")), QStringLiteral("sin"));
}

TEST_F(CajaTurno, AbrirConOtroTurnoAbiertoMuestraElRechazoDelStore) {
    abrir(100, QStringLiteral("beto"));
    AlMostrarse<DialogoAbrirTurno> ver([](DialogoAbrirTurno* d) { d->boton_abrir->click(); });
    auto silencio = dialogos_qt::silenciar(true);
    EXPECT_FALSE(caja_qt::abrir_turno(nullptr, *db, QStringLiteral("ana")));
    // Two records: the confirmation, answered yes, and then the refusal. The open shift is
    // discovered when the store is asked to open, after the user has confirmed.
    ASSERT_EQ(silencio.registro().size(), 2);
    EXPECT_EQ(silencio.registro()[1], (dialogos_qt::Registro{QStringLiteral("error"), QStringLiteral("No se pudo abrir el turno"),
                                                              QStringLiteral("Ya hay un turno de caja abierto.")}));
    EXPECT_EQ(db->turno_abierto()->texto(QStringLiteral("empleado_usuario")), QStringLiteral("beto"));
}

TEST_F(CajaTurno, ElDesgloseSumaLoQueDeberiaHaber) {
    const Fila turno = abrir(500);
    avanzar(60);
    venta(300, QStringLiteral("Efectivo"));
    venta(200, QStringLiteral("Efectivo"));
    venta(1000, QStringLiteral("Tarjeta"));
    db->registrar_movimiento_caja(QStringLiteral("ENTRADA"), 50, QStringLiteral("cambio"));
    db->registrar_movimiento_caja(QStringLiteral("SALIDA"), 80, QStringLiteral("Devolución venta #000001"));
    avanzar(60);
    DialogoCerrarTurno d(nullptr, *db, turno);
    // Expected cash is 500 + (300 + 200) + 50 − 80 = 970. The card sale of 1,000 stays out of that
    // sum but enters the total for all methods, 500 + 1,000 = 1,500, and is explained by the note.
    // The pair of empty strings is the grid row without text between the two parts.
    const QList<QPair<QString, QString>> esperadas{
        {QStringLiteral("Abrió con"), QStringLiteral("$500.00")},
        {QStringLiteral("+ Ventas en efectivo"), QStringLiteral("$500.00")},
        {QStringLiteral("+ Entradas de caja"), QStringLiteral("$50.00")},
        {QStringLiteral("\u2212 Salidas de caja"), QStringLiteral("$80.00")},
        {QStringLiteral("Debería haber en caja"), QStringLiteral("$970.00")},
        {QString(), QString()},
        {QStringLiteral("Vendido en el turno (todos los métodos)"), QStringLiteral("$1,500.00")},
        {QStringLiteral("De eso, $1,000.00 se cobró con tarjeta o transferencia y no entra al cajón."), QString()},
    };
    EXPECT_EQ(filas_del_desglose(d), esperadas);
}

TEST_F(CajaTurno, SinMovimientosNiVentasConTarjetaSeOmitenEsasFilas) {
    const Fila turno = abrir(200);
    avanzar(5);
    venta(100, QStringLiteral("Efectivo"));
    DialogoCerrarTurno d(nullptr, *db, turno);
    const auto filas = filas_del_desglose(d);
    // With no cash movements and no card sale, the rows for them, the total for all methods and
    // the note disappear, leaving 200 + 100 = 300.
    ASSERT_EQ(filas.size(), 3);
    EXPECT_EQ(filas[0].first, QStringLiteral("Abrió con"));
    EXPECT_EQ(filas[1].first, QStringLiteral("+ Ventas en efectivo"));
    EXPECT_EQ(filas[2], (QPair<QString, QString>{QStringLiteral("Debería haber en caja"), QStringLiteral("$300.00")}));
}

TEST_F(CajaTurno, LasVentasDeOtrosTurnosNoEntranEnLaSumaDeTodosLosMetodos) {
    venta(999, QStringLiteral("Tarjeta"));  // earlier the same day, before the shift
    avanzar(60);
    const Fila turno = abrir(0);
    // Sold at the very second the shift opened, and still counted: the start of the shift is
    // inclusive. The 999 sale, a minute earlier, is left out.
    venta(250, QStringLiteral("Tarjeta"));
    DialogoCerrarTurno d(nullptr, *db, turno);
    EXPECT_EQ(monto_de(d, QStringLiteral("Vendido en el turno (todos los métodos)")), QStringLiteral("$250.00"));
}

TEST_F(CajaTurno, ElEfectivoDelTelefonoSaleUnaFilaTenuePorEmpleadoEnOrdenDeNombre) {
    db->crear_empleado(QStringLiteral("zoe"), QStringLiteral("clave"), QStringLiteral("Zoe Díaz Mora"), false);
    db->crear_empleado(QStringLiteral("ale"), QStringLiteral("clave"), QStringLiteral("Alejandra Ruiz Paz"), false);
    const Fila turno = abrir(0);
    // Created and sold in the opposite order to the expected one, so the rows must have been
    // sorted. Cash sales add up to 120 + 80 + 50 = 250, while Zoe's own row stays at 120 because
    // her counter sale has no phone operation.
    venta_del_telefono(120, QStringLiteral("zoe"));
    venta_del_telefono(80, QStringLiteral("ale"));
    venta(50, QStringLiteral("Efectivo"), QStringLiteral("zoe"));  // at the counter: only in the cash sales
    DialogoCerrarTurno d(nullptr, *db, turno);
    const auto filas = filas_del_desglose(d);
    ASSERT_GE(filas.size(), 4);
    EXPECT_EQ(filas[1], (QPair<QString, QString>{QStringLiteral("+ Ventas en efectivo"), QStringLiteral("$250.00")}));
    EXPECT_EQ(filas[2], (QPair<QString, QString>{QStringLiteral("    de ellas, en la app Tazumi: Alejandra Ruiz Paz"),
                                                 QStringLiteral("$80.00")}));
    EXPECT_EQ(filas[3], (QPair<QString, QString>{QStringLiteral("    de ellas, en la app Tazumi: Zoe Díaz Mora"),
                                                 QStringLiteral("$120.00")}));
}

// One counted amount with the text and colour the difference line must show for it.
struct Veredicto {
    double contado;
    const char* texto;
    QString color;
};

TEST_F(CajaTurno, LaLineaDeDiferenciaTieneTresVeredictos) {
    const Fila turno = abrir(100);
    DialogoCerrarTurno d(nullptr, *db, turno);
    // The drawer should hold 100. A gap of 0.004 is below half a cent and counts as exact, 99.99
    // is already one cent short, and 1334.5 leaves 1,234.50 over.
    const Veredicto casos[] = {
        {100.0, "Cuadra exacto.", estilos_qt::EXITO},
        {100.004, "Cuadra exacto.", estilos_qt::EXITO},
        {99.99, "Faltan $0.01", estilos_qt::PELIGRO},
        {1334.5, "Sobran $1,234.50", estilos_qt::PRIMARIO},
    };
    for (const Veredicto& c : casos) {
        d.contado->setValue(c.contado);
        EXPECT_EQ(d.linea_diferencia->text(), QString::fromUtf8(c.texto)) << c.contado;
        EXPECT_TRUE(d.linea_diferencia->styleSheet().contains(c.color)) << c.contado;
    }
}

TEST_F(CajaTurno, CuadraCierraSinPreguntar) {
    const Fila turno = abrir(100);
    DialogoCerrarTurno d(nullptr, *db, turno);
    d.contado->setValue(100.0);
    d.notas->setText(QStringLiteral("  todo bien  "));
    // Any question would be answered no and keep the dialog open, so closing here also proves that
    // none was asked.
    auto silencio = dialogos_qt::silenciar(false);
    d.confirmar();
    EXPECT_TRUE(silencio.registro().isEmpty());
    EXPECT_TRUE(d.cerrado());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_FALSE(db->turno_abierto());
    const auto fila = conexion_de(*db).consultar_uno(QStringLiteral("SELECT * FROM turnos_caja WHERE id = ?"), {turno["id"]});
    // The notes are stored without the surrounding spaces typed above.
    EXPECT_EQ(fila->texto(QStringLiteral("notas_cierre")), QStringLiteral("todo bien"));
    EXPECT_DOUBLE_EQ(fila->real(QStringLiteral("monto_contado")), 100.0);
}

TEST_F(CajaTurno, UnFaltanteSePreguntaYElNoDejaElDialogoAbiertoConLoContado) {
    const Fila turno = abrir(100, QStringLiteral("beto"));
    DialogoCerrarTurno d(nullptr, *db, turno);
    d.contado->setValue(99.99);
    {
        auto silencio = dialogos_qt::silenciar(false);
        d.confirmar();
        ASSERT_EQ(silencio.registro().size(), 1);
        EXPECT_EQ(silencio.registro()[0].titulo, QStringLiteral("La caja no cuadra"));
        EXPECT_EQ(silencio.registro()[0].mensaje,
                  QStringLiteral("Faltan $0.01 respecto a lo que debería haber.\n\n"
                                 "Si cierras el turno así, la diferencia queda registrada como faltante a nombre de "
                                 "beto y aparece en el balance. El turno no se puede reabrir para corregirla.\n\n"
                                 "¿Seguro que quieres cerrarlo?"));
    }
    // Answering no must keep both the shift and the typed count, so the same dialog can be
    // confirmed again below.
    EXPECT_FALSE(d.cerrado());
    EXPECT_DOUBLE_EQ(d.contado->value(), 99.99);
    EXPECT_TRUE(db->turno_abierto());
    {
        auto silencio = dialogos_qt::silenciar(true);
        d.confirmar();
    }
    EXPECT_TRUE(d.cerrado());
    const auto fila = conexion_de(*db).consultar_uno(QStringLiteral("SELECT diferencia FROM turnos_caja WHERE id = ?"), {turno["id"]});
    // The stored difference is counted minus expected, hence negative for a shortage. It is
    // compared with a tolerance because 99.99 − 100 isn't exact in binary floating point.
    EXPECT_NEAR(fila->real(QStringLiteral("diferencia")), -0.01, 1e-9);
}

TEST_F(CajaTurno, UnSobranteSinNombreDeQuienAbrioLoDiceAsi) {
    const Fila turno = abrir(100);
    // The name is blanked in a copy of the row while the database keeps it, which shows that the
    // message takes the name from the row handed to the dialog.
    Fila sin_nombre = turno;
    sin_nombre.set(QStringLiteral("empleado_usuario"), QString());
    DialogoCerrarTurno d(nullptr, *db, sin_nombre);
    d.contado->setValue(150);
    auto silencio = dialogos_qt::silenciar(false);
    d.confirmar();
    ASSERT_EQ(silencio.registro().size(), 1);
    EXPECT_TRUE(silencio.registro()[0].mensaje.startsWith(QStringLiteral("Sobran $50.00 respecto")));
    EXPECT_TRUE(silencio.registro()[0].mensaje.contains(QStringLiteral("como sobrante a nombre de quien abrió y")));
}

TEST_F(CajaTurno, ElRechazoDelStoreDejaElDialogoAbierto) {
    const Fila turno = abrir(100);
    DialogoCerrarTurno d(nullptr, *db, turno);
    d.contado->setValue(100);
    // The dialog still holds the row of an open shift. The count matches, so it is the store that
    // has to refuse the second closing.
    db->cerrar_turno(turno.entero(QStringLiteral("id")), 100.0);  // closed elsewhere meanwhile
    auto silencio = dialogos_qt::silenciar(true);
    d.confirmar();
    EXPECT_FALSE(d.cerrado());
    ASSERT_FALSE(silencio.registro().isEmpty());
    EXPECT_EQ(silencio.registro().last(), (dialogos_qt::Registro{QStringLiteral("error"), QStringLiteral("No se pudo cerrar"),
                                                                 QStringLiteral("Ese turno ya está cerrado.")}));
}

TEST_F(CajaTurno, UnaVentaLlegadaMientrasSeCuentaSeMuestraYSePreguntaOtraVez) {
    const Fila turno = abrir(100);
    DialogoCerrarTurno d(nullptr, *db, turno);
    d.contado->setValue(100);
    EXPECT_EQ(d.linea_diferencia->text(), QStringLiteral("Cuadra exacto."));
    // A phone sale through another connection while the dialog is open.
    auto otra = otra_conexion();
    conexion_de(*otra).ejecutar(QStringLiteral("INSERT INTO ventas (fecha, total, costo_total, metodo_pago) VALUES (?, 40, 0, 'Efectivo')"),
                        {reloj::ahora_texto()});
    // Committed so that the dialog's own connection can see the sale.
    conexion_de(*otra).commit();
    {
        auto silencio = dialogos_qt::silenciar(true);
        d.confirmar();
        ASSERT_EQ(silencio.registro().size(), 1);
        EXPECT_EQ(silencio.registro()[0].tipo, QStringLiteral("warning"));
    }
    EXPECT_FALSE(d.cerrado());
    EXPECT_TRUE(db->turno_abierto());
    // Confirming recalculated the expected cash, 100 + 40 = 140, found it changed and redrew the
    // breakdown instead of closing. The count stays at 100, so the line now reads 40 short.
    EXPECT_EQ(monto_de(d, QStringLiteral("Debería haber en caja")), QStringLiteral("$140.00"));
    EXPECT_EQ(d.linea_diferencia->text(), QStringLiteral("Faltan $40.00"));
    d.contado->setValue(140);
    {
        // The count now matches the refreshed figure and no new sale has arrived, so this
        // confirmation closes without a question.
        auto silencio = dialogos_qt::silenciar(false);
        d.confirmar();
        EXPECT_TRUE(silencio.registro().isEmpty());
    }
    EXPECT_TRUE(d.cerrado());
}

TEST_F(CajaTurno, LosBotonesDeAbrirYCerrarTurnoLlevanSuAyuda) {
    DialogoAbrirTurno abrir_d(nullptr, db.get());
    EXPECT_TRUE(abrir_d.boton_abrir->toolTip().startsWith(QStringLiteral("Empieza el día")));
    EXPECT_TRUE(abrir_d.boton_cancelar->toolTip().isEmpty());
    DialogoCerrarTurno cerrar_d(nullptr, *db, abrir(100));
    EXPECT_TRUE(cerrar_d.boton_cerrar->toolTip().startsWith(QStringLiteral("Cierra el día")));
    EXPECT_TRUE(cerrar_d.boton_cancelar->toolTip().isEmpty());
}

TEST_F(CajaTurno, CancelarElCorteDejaElTurnoAbierto) {
    abrir(100);
    AlMostrarse<DialogoCerrarTurno> ver([](DialogoCerrarTurno* d) { d->boton_cancelar->click(); });
    auto silencio = dialogos_qt::silenciar(true);
    // No shift is passed: the function finds the open one itself, and a cancelled dialog makes it
    // return false.
    EXPECT_FALSE(caja_qt::cerrar_turno(nullptr, *db));
    EXPECT_TRUE(db->turno_abierto());
}

}  // namespace
