// The hospital screen with its four dialogs and the vets screen with the consultation price, inside the
// real main window with the real cash register.
#include "comun/bd_temporal.h"
#include "qt_ui/ayuda_capturas.h"
#include "qt_ui/ayuda_dialogos.h"

#include "qt_ui/mostrador/caja_qt.h"
#include "qt_ui/mostrador/cobrables_qt.h"
#include "qt_ui/clinica/doctores_qt.h"
#include "qt_ui/clinica/hospital_qt.h"
#include "qt_ui/kit/pantallas_qt.h"
#include "qt_ui/principal/todas_las_pantallas_qt.h"
#include "qt_ui/principal/ventana_qt.h"
#include "store/acceso_conexion.h"
#include "store/reloj.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

#include <memory>

namespace {

using dialogos_qt::Registro;

// Builds the record a silenced error box leaves behind, so a test compares kind, title and full
// message in one equality and a change of wording in the program fails here.
Registro error(const QString& titulo, const QString& mensaje) { return {QStringLiteral("error"), titulo, mensaje}; }

// Reads through the view's own model, so a sorted table gives its rows in the order shown on
// screen and not in the source model's order. Cells come as display text: 11 nights read as "11".
QStringList columna(const QTableView* t, int c) {
    QStringList r;
    for (int i = 0; i < t->model()->rowCount(); ++i) r << t->model()->index(i, c).data().toString();
    return r;
}

// Lists the entries in combo order, a blank first entry included, so a test can check order and
// duplicates as well as content.
QStringList entradas(const QComboBox* c) {
    QStringList r;
    for (int i = 0; i < c->count(); ++i) r << c->itemText(i);
    return r;
}

// Fixture shared by these tests: a temporary database, a clock stopped at a known instant, two
// employees and one pet owner. Screens are reached through a real main window, so hospital, vets
// and cash register work on the same database and a discharge can be followed into the cart. SetUp
// replaces two process-wide settings, the screen registry and the ticket opener, and TearDown puts
// them back for the tests that run afterwards.
class Clinica : public BdTemporal {
protected:
    void SetUp() override {
        BdTemporal::SetUp();
        // The expected nights, default dates and note times below are worked out from this
        // instant, 2024-03-10 09:30. Moving it changes nearly all the expected figures.
        reloj::fijar(QDateTime(QDate(2024, 3, 10), QTime(9, 30, 0)));
        // The accessor returns the shared registry itself, so a copy is kept first, then the
        // registry is emptied and filled from scratch. Without emptying it, screens registered
        // earlier in the same process would still be there.
        registro_ = pantallas_qt::registro();
        pantallas_qt::registro() = pantallas_qt::Registro();
        pantallas_qt::registrar_todo(pantallas_qt::registro());
        ticket_ = caja_qt::abrir_ticket();
        // A finished sale calls this opener. The replacement opens no ticket window and notes the
        // sale's id, which lets a test read the sale back. It captures the fixture, so it must not
        // outlive it: TearDown restores the saved opener.
        caja_qt::abrir_ticket() = [this](QWidget*, Database&, const Fila& venta, const Filas&) {
            tickets.append(venta.entero(QStringLiteral("id")));
        };
        // Both employees are read back as full rows because the main window takes the signed-in
        // employee as a row. They differ in the last argument, true for the one the tests use as
        // administrator.
        admin = *db->obtener_empleado(
            db->crear_empleado(QStringLiteral("ana"), QStringLiteral("clave1"), QStringLiteral("Ana López Ruiz"), true));
        cajero = *db->obtener_empleado(
            db->crear_empleado(QStringLiteral("beto"), QStringLiteral("clave1"), QStringLiteral("Beto Mora Paz"), false));
        duenio = db->agregar_cliente(QStringLiteral("Rosa Díaz"), QStringLiteral("5512345678"), {}, {});
    }
    void TearDown() override {
        // The window goes first, while the database it was built on still exists. Objects marked
        // with deleteLater wait for an event loop that is no longer running here, so they are
        // flushed by hand before the base class takes the database away.
        ventana.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        pantallas_qt::registro() = registro_;
        caja_qt::abrir_ticket() = ticket_;
        BdTemporal::TearDown();
    }

    // The main window showing `ident`, signed in as `quien`.
    QWidget* abrir(const QString& ident, const Fila& quien, bool oscuro = false) {
        // Assigning a new window destroys the previous one, so screen pointers obtained from an
        // earlier call dangle afterwards. The result is a plain QWidget and the caller casts it to
        // the screen it expects.
        ventana = std::make_unique<VentanaPrincipal>(*db, quien, oscuro);
        ventana->resize(1366, 768);
        ventana->show();
        ventana->mostrar(ident);
        return ventana->pantalla(ident);
    }
    VentanaHospitalizacion* hospital(bool oscuro = false) {
        auto* h = qobject_cast<VentanaHospitalizacion*>(abrir(QStringLiteral("hospital"), admin, oscuro));
        EXPECT_TRUE(h);
        return h;
    }
    // Gives the register of the window now open, without switching to it. Tests can therefore look
    // at the cart and still check which screen the program itself left in front.
    TabVentas* caja() const { return qobject_cast<TabVentas*>(ventana->pantalla(QStringLiteral("ventas"))); }

    // Pets made here share the one owner from SetUp, so two calls with similar names differ in the
    // pet alone.
    qint64 mascota(const QString& nombre, const QString& especie = QStringLiteral("Perro")) {
        return db->agregar_mascota(duenio, nombre, especie);
    }
    // The admission is text in the form "2024-03-07 10:00:00". Left out, cost is 0 and area empty.
    // The designated initialisers have to keep the order in which the struct declares its fields.
    qint64 internar(qint64 mascota_id, const QString& ingreso, double costo = 0, const QString& area = {}) {
        return db->internar(mascota_id, {.area = area, .costo_dia = costo, .fecha_ingreso = ingreso});
    }
    // Searches the rows as the view shows them, so it works under whatever sorting is active, and
    // takes the first match on the name column. A missing name is recorded as a failure and the
    // selection stays as it was.
    static void elegir_fila(VentanaHospitalizacion* h, const QString& nombre) {
        for (int r = 0; r < h->ui.tabla->model()->rowCount(); ++r)
            if (h->ui.tabla->model()->index(r, 0).data().toString() == nombre) {
                h->ui.tabla->selectRow(r);
                return;
            }
        ADD_FAILURE() << "no row " << nombre.toStdString();
    }

    std::unique_ptr<VentanaPrincipal> ventana;
    // The two values saved by SetUp, held just to be restored in TearDown.
    pantallas_qt::Registro registro_;
    caja_qt::AbridorTicket ticket_;
    // Ids of the sales whose ticket was asked for, in order; filled by the replaced opener.
    QList<qint64> tickets;
    Fila admin;
    Fila cajero;
    qint64 duenio = 0;
};

// ---- the hospital screen ----

TEST_F(Clinica, SalaVaciaYLasNochesLargasEnRojoConLlevaOLlevan) {
    VentanaHospitalizacion* h = hospital();
    EXPECT_EQ(h->modelo->rowCount(), 0);
    EXPECT_EQ(h->ui.resumen->text(), "No hay ningún animal internado.");
    EXPECT_EQ(h->ui.bitacora->toPlainText(), "Elige un animal de la lista para ver su bitácora.");
    {
        // While this object lives, messages are recorded instead of shown, so the clicks return at
        // once. The block ends its life before the rest of the test.
        auto silencio = dialogos_qt::silenciar();
        h->ui.anotar->click();
        h->ui.alta->click();
        EXPECT_EQ(silencio.registro(),
                  (QList<Registro>{{"info", "Aviso", "Elige un animal de la lista primero."},
                                   {"info", "Aviso", "Elige un animal de la lista primero."}}));
    }

    // Today is 2024-03-10: admitted on the 3rd has 7 nights, on the 4th 6.
    const struct {
        // Listed from the earliest admission to the latest, the order in which the screen lists
        // stays, so case r can be compared with row r. A stay that began today counts as one
        // night, not zero.
        const char* ingreso;
        double costo;
        qint64 noches;
        const char* va_en;
        // Red starts at exactly 7 nights: 7 × $450 = $3,150 is marked, while 6 nights at $100 are
        // not. The amount owed plays no part.
        bool rojo;
    } casos[] = {{"2024-03-03 08:00:00", 450, 7, "$3,150.00", true},
                 {"2024-03-04 08:00:00", 100, 6, "$600.00", false},
                 {"2024-03-10 08:00:00", 0, 1, "$0.00", false}};
    int n = 0;
    for (const auto& c : casos) internar(mascota(QStringLiteral("M%1").arg(n++)), c.ingreso, c.costo);
    h->refrescar();
    ASSERT_EQ(h->modelo->rowCount(), 3);
    for (int r = 0; r < 3; ++r) {
        const auto& c = casos[r];
        EXPECT_EQ(h->modelo->index(r, 4).data().toLongLong(), c.noches);
        EXPECT_EQ(h->modelo->index(r, 5).data().toString(), c.va_en);
        // No area was given, and an empty one is shown as a dash.
        EXPECT_EQ(h->modelo->index(r, 2).data().toString(), "—");
        // The colour belongs to the row, so the seven columns must agree. A row that is not marked
        // may have no colour at all, hence the validity check before the brush is read.
        for (int col = 0; col < 7; ++col) {
            const QVariant color = h->modelo->index(r, col).data(Qt::ForegroundRole);
            EXPECT_EQ(color.isValid() && color.value<QBrush>().color() == QColor("#c62828"), c.rojo) << r << "," << col;
        }
    }
    // $3,150 + $600 + $0 = $3,750, with a singular verb for one long stay.
    EXPECT_EQ(h->ui.resumen->text(), "3 animales adentro  ·  cuenta acumulada $3,750.00  ·  ⚠ 1 lleva 7 días o más");
    // 2024 is a leap year, so 1 February to 10 March is 38 nights. At $10 that adds $380 and gives
    // $4,130, and the second long stay turns the verb plural.
    internar(mascota(QStringLiteral("Viejo")), QStringLiteral("2024-02-01 08:00:00"), 10);
    h->refrescar();
    EXPECT_EQ(h->ui.resumen->text(), "4 animales adentro  ·  cuenta acumulada $4,130.00  ·  ⚠ 2 llevan 7 días o más");
    // The model is not refreshed between these calls, so its rows still stand for the four stays
    // loaded before and the indexes do not shift. Rows 0 to 2 are Viejo, M0 and M1; M2, at no
    // cost, is left.
    db->cerrar_internamiento(h->modelo->internamiento(0)->entero("id"));
    db->cerrar_internamiento(h->modelo->internamiento(1)->entero("id"));
    db->cerrar_internamiento(h->modelo->internamiento(2)->entero("id"));
    h->refrescar();
    // One animal takes the singular, and with no stay of 7 nights left the warning part disappears
    // instead of reading zero.
    EXPECT_EQ(h->ui.resumen->text(), "1 animal adentro  ·  cuenta acumulada $0.00");
    // Asking for a row past the end gives an empty result.
    EXPECT_FALSE(h->modelo->internamiento(1));
}

TEST_F(Clinica, OrdenarPorNumeroNoPorTextoYElOrdenElegidoSeQuedaAlRefrescar) {
    // From 18:00 on the 8th to 09:30 on the 10th is 39.5 hours, less than two full days, yet it
    // counts as 2 nights: the calendar dates decide, not the hours.
    internar(mascota(QStringLiteral("Ana")), QStringLiteral("2024-03-08 18:00:00"), 1000, QStringLiteral("B"));  // 2 n, $2,000
    internar(mascota(QStringLiteral("beto")), QStringLiteral("2024-02-28 09:00:00"), 20, QStringLiteral("a"));  // 11 n, $220
    internar(mascota(QStringLiteral("Coco")), QStringLiteral("2024-03-08 07:00:00"), 95);                      // 2 n, $190
    VentanaHospitalizacion* h = hospital();
    // Unsorted: the listing's order, earliest admission first.
    EXPECT_EQ(columna(h->ui.tabla, 0), (QStringList{"beto", "Coco", "Ana"}));
    const struct {
        int columna;
        Qt::SortOrder sentido;
        QStringList orden;
    } casos[] = {
        {0, Qt::AscendingOrder, {"Ana", "beto", "Coco"}},   // names ignore case
        {2, Qt::AscendingOrder, {"Coco", "beto", "Ana"}},   // no area first, then a, B
        {3, Qt::DescendingOrder, {"Ana", "Coco", "beto"}},  // same date: by the time
        {4, Qt::AscendingOrder, {"2", "2", "11"}},          // the nights themselves (as text "11" < "2")
        {5, Qt::AscendingOrder, {"Coco", "beto", "Ana"}},   // $190 < $220 < $2,000 (as text $2,000 < $220)
    };
    for (const auto& c : casos) {
        h->ui.tabla->sortByColumn(c.columna, c.sentido);
        // Names identify the rows, except when sorting by nights: two stays tie at 2 there, so the
        // nights themselves are compared and the order within the tie is left open.
        EXPECT_EQ(columna(h->ui.tabla, c.columna == 4 ? 4 : 0), c.orden) << c.columna;
    }
    // Descending by amount gives $2,000, $220, $190. After the refresh the rows must keep that
    // order and not fall back to the listing's beto, Coco, Ana.
    h->ui.tabla->sortByColumn(5, Qt::DescendingOrder);
    h->refrescar();
    EXPECT_EQ(columna(h->ui.tabla, 0), (QStringList{"Ana", "beto", "Coco"}));
}

TEST_F(Clinica, UnaNotaConservaLaSeleccionYSaleAlFinalDeLaBitacora) {
    const qint64 a = internar(mascota(QStringLiteral("Firulais")), QStringLiteral("2024-03-07 10:00:00"), 450);
    internar(mascota(QStringLiteral("Michi"), QStringLiteral("Gato")), QStringLiteral("2024-03-08 10:00:00"));
    // This note carries no employee, so its heading shows a dash, and the seconds of 12:05:33 are
    // dropped on display.
    db->anotar_evolucion(a, QStringLiteral("Comió bien"), {.fecha = QStringLiteral("2024-03-08 12:05:33")});
    VentanaHospitalizacion* h = hospital();
    // With this sorting Firulais is row 1 in the view but row 0 in the source model. Code that
    // mixed up the two numberings would pick Michi, which an unsorted table would not reveal.
    h->ui.tabla->sortByColumn(0, Qt::DescendingOrder);  // Michi, Firulais
    elegir_fila(h, QStringLiteral("Firulais"));
    // An entry is a heading, the text and a blank line; that trailing blank line is part of the
    // expected string here too.
    EXPECT_EQ(h->ui.bitacora->toPlainText(), "2024-03-08 12:05  (—)\nComió bien\n\n");
    elegir_fila(h, QStringLiteral("Michi"));
    EXPECT_EQ(h->ui.bitacora->toPlainText(), "Todavía no hay anotaciones.");
    elegir_fila(h, QStringLiteral("Firulais"));

    // A blank note is refused and the dialog stays; then one with blanks around is stored trimmed.
    int vistas = 0;
    // Set up before the click that opens the dialog, because that click does not return until the
    // dialog has closed. The counter matters: if the dialog did not appear, the checks inside
    // would be skipped without a failure.
    AlMostrarse<DialogoNotaEvolucion> anotar([&](DialogoNotaEvolucion* d) {
        ++vistas;
        EXPECT_EQ(d->windowTitle(), "Anotar en bitácora");
        // Day 3 is the 10th minus the 7th, the same count the list uses for nights.
        EXPECT_EQ(d->findChild<QLabel*>("encabezado")->text(), "📝  Firulais · día 3");
        auto silencio = dialogos_qt::silenciar();
        // Blanks and a line break trim down to nothing, so this goes the way of an empty note. The
        // message is recorded and the dialog remains usable for a second try.
        d->ui.nota->setPlainText(QStringLiteral("   \n "));
        d->ui.anotar->click();
        EXPECT_EQ(silencio.registro(), QList<Registro>{error("No se pudo anotar", "La nota no puede estar vacía.")});
        EXPECT_TRUE(d->isVisible());
        d->ui.nota->setPlainText(QStringLiteral("  Sin fiebre, camina.  "));
        d->ui.anotar->click();
    });
    h->ui.anotar->click();
    EXPECT_EQ(vistas, 1);
    // Selected rows are proxy indexes, while the model is asked by source row, hence the mapping.
    // The note reloads the data, and the same stay must come out selected afterwards.
    EXPECT_EQ(h->modelo->internamiento(h->proxy->mapToSource(h->ui.tabla->selectionModel()->selectedRows().first()).row())
                  ->texto("mascota"),
              "Firulais");
    // The new entry is stamped with the stopped clock, 09:30, and signed by ana, the employee the
    // window was opened with. Entries run from oldest to newest.
    EXPECT_EQ(h->ui.bitacora->toPlainText(),
              "2024-03-08 12:05  (—)\nComió bien\n\n2024-03-10 09:30  (ana)\nSin fiebre, camina.\n\n");
}

TEST_F(Clinica, AltaAntesDelIngresoSeRechazaYSinLaCasillaNoHayRenglon) {
    const qint64 firu = mascota(QStringLiteral("Firulais"));
    internar(firu, QStringLiteral("2024-03-07 10:00:00"), 450);
    VentanaHospitalizacion* h = hospital();
    elegir_fila(h, QStringLiteral("Firulais"));
    AlMostrarse<DialogoAlta> alta([&](DialogoAlta* d) {
        EXPECT_EQ(d->windowTitle(), "Dar de alta");
        EXPECT_TRUE(d->windowIcon().isNull());
        // From the 7th to the 10th is 3 days, and 3 × $450 = $1,350.
        EXPECT_EQ(d->ui.cuenta->text(), "3 días de estancia  ×  $450.00\nEstancia: $1,350.00");
        // The 6th is before the admission. The preview still counts the minimum of one day, $450,
        // and does not complain; the refusal comes on confirming.
        d->ui.fecha->setDate(QDate(2024, 3, 6));
        EXPECT_EQ(d->ui.cuenta->text(), "1 día de estancia  ×  $450.00\nEstancia: $450.00");
        {
            auto silencio = dialogos_qt::silenciar();
            d->ui.dar_de_alta->click();
            EXPECT_EQ(silencio.registro(), QList<Registro>{error("No se pudo dar de alta",
                                                                 "La fecha de alta no puede ser anterior a la de ingreso.")});
        }
        EXPECT_TRUE(d->isVisible());
        // The refusal must leave the database untouched as well as the dialog open: the stay is
        // still there to be closed with a valid date.
        EXPECT_TRUE(db->internamiento_abierto(firu));
        d->ui.fecha->setDate(QDate(2024, 3, 9));
        // Unticking this box is what separates this discharge from the later ones: the stay
        // closes, yet no line reaches the cart.
        d->ui.llevar_a_caja->setChecked(false);
        d->ui.dar_de_alta->click();
    });
    h->ui.alta->click();
    EXPECT_FALSE(db->internamiento_abierto(firu));
    // The dialog asks for a date alone. The time is taken from the clock, so the 9th is stored as
    // 09:30:00.
    EXPECT_EQ(db->internamientos_de_mascota(firu)[0].texto("fecha_alta"), "2024-03-09 09:30:00");
    EXPECT_EQ(h->modelo->rowCount(), 0);
    EXPECT_TRUE(caja()->carrito.isEmpty());
    // With nothing to charge, the window stays on the hospital screen.
    EXPECT_EQ(ventana->pantalla_actual, "hospital");
}

TEST_F(Clinica, UnaMuerteCierraSinDarDeBajaALaMascotaYSeCobraComoUnAlta) {
    const qint64 coco = mascota(QStringLiteral("Coco"));
    internar(coco, QStringLiteral("2024-03-10 07:00:00"), 0);
    VentanaHospitalizacion* h = hospital();
    elegir_fila(h, QStringLiteral("Coco"));
    AlMostrarse<DialogoAlta> alta([](DialogoAlta* d) {
        // The box for the cash register is left as the dialog sets it, so the line checked below
        // also shows that charging is the default.
        d->ui.fallecio->setChecked(true);
        d->ui.dar_de_alta->click();
    });
    h->ui.alta->click();
    const Filas estancias = db->internamientos_de_mascota(coco);
    EXPECT_EQ(estancias[0].texto("estado"), "Fallecido");
    // The outcome is written on the stay. The pet's own record stays active, and taking it off the
    // books is a separate decision.
    EXPECT_TRUE(db->obtener_mascota(coco)->flag("activo"));
    // A stay at 0 a day still makes its line: one night at $0.00.
    ASSERT_EQ(caja()->carrito.size(), 1);
    EXPECT_EQ(caja()->carrito[0].nombre, "Hospitalización de Coco");
    EXPECT_EQ(caja()->carrito[0].cantidad, 1);
    EXPECT_DOUBLE_EQ(caja()->carrito[0].precio_unitario, 0.0);
}

TEST_F(Clinica, ElBotonDeTemaEsDeLaPantallaYSigueAlDeLaVentana) {
    VentanaHospitalizacion* h = hospital(true);
    // Read before the click and compared afterwards, which shows that the screen's button does not
    // save a preference.
    const QString tema_guardado = db->get_config(estilos_qt::CLAVE_TEMA);
    // The label names the theme a click would switch to, so a dark screen offers the light one.
    EXPECT_EQ(h->ui.tema->text(), "☀ Claro");
    h->ui.tema->click();
    EXPECT_FALSE(h->oscuro);
    EXPECT_EQ(h->ui.tema->text(), "🌙 Oscuro");
    // The light sheet is set on the screen itself, while the window around it keeps the dark one.
    // The two can differ until the window repaints.
    EXPECT_EQ(h->styleSheet(), estilos_qt::hoja(false));
    EXPECT_EQ(estilos_qt::hoja_de(ventana.get()), estilos_qt::hoja(true));
    EXPECT_EQ(db->get_config(estilos_qt::CLAVE_TEMA), tema_guardado);
    // Dialogs follow the screen's flag.
    internar(mascota(QStringLiteral("Firulais")), QStringLiteral("2024-03-09 10:00:00"));
    h->refrescar();
    h->ui.tabla->selectRow(0);
    // Copied out of the handler because the dialog is gone by the time the click returns.
    // Rejecting it closes it without storing a note.
    QString hoja_nota;
    AlMostrarse<DialogoNotaEvolucion> nota([&](DialogoNotaEvolucion* d) {
        hoja_nota = d->styleSheet();
        d->reject();
    });
    h->ui.anotar->click();
    EXPECT_EQ(hoja_nota, estilos_qt::hoja(false));
    // The window's next theme change overrides the screen's own choice, and the label follows.
    ventana->repintar();
    EXPECT_TRUE(h->oscuro);
    EXPECT_EQ(h->ui.tema->text(), "☀ Claro");
    // The screen built light says the other way round; as a window of its own it has "Cerrar".
    VentanaHospitalizacion suelta(*db);
    // Built without user, theme or parent, so the defaults apply. It is a stack object with no
    // parent and is destroyed at the end of the test, before the fixture's window and database.
    suelta.refrescar();
    EXPECT_EQ(suelta.ui.tema->text(), "🌙 Oscuro");
    EXPECT_EQ(suelta.windowTitle(), "Hospitalización");
    EXPECT_EQ(suelta.size(), QSize(1850, 702));
    ASSERT_TRUE(suelta.ui.cerrar);
    EXPECT_FALSE(h->ui.cerrar);
}

// ---- admission and the quick pet ----

TEST_F(Clinica, ElIngresoOfreceSoloLasQueNoEstanInternadasYElMasLasCreaYLasElige) {
    const qint64 firu = mascota(QStringLiteral("Firulais"));
    mascota(QStringLiteral("firulais"));  // same name, other case: both listed
    const qint64 otro = db->agregar_cliente(QStringLiteral("Rosa Díaz"), QStringLiteral("5587654321"), {}, {});
    db->agregar_mascota(otro, QStringLiteral("Bola"), QStringLiteral("Gato"));
    db->agregar_doctor(QStringLiteral("Laura Gómez Ruiz"), {}, QStringLiteral("5511111111"), QStringLiteral("1"));
    db->agregar_doctor(QStringLiteral("Laura Gómez Ruiz"), {}, QStringLiteral("5522222222"), QStringLiteral("2"));
    internar(firu, QStringLiteral("2024-03-09 10:00:00"));
    {
        // The last argument is a function that gives the user's name; what it returns ends up in
        // the stay's employee field, checked further down.
        FormularioIngreso f(nullptr, *db, [] { return QStringLiteral("ana"); });
        EXPECT_EQ(entradas(f.ui.mascota), (QStringList{"Bola (Gato) — Rosa Díaz", "firulais (Perro) — Rosa Díaz"}));
        // The blank first entry means no vet. Two vets share a name, so their text cannot tell
        // them apart and the position has to.
        EXPECT_EQ(entradas(f.ui.doctor), (QStringList{"", "Laura Gómez Ruiz", "Laura Gómez Ruiz"}));
        // The dialog is not shown here, and a child of an unshown window is not visible whatever
        // its state. Asking whether it was hidden explicitly works in both cases.
        EXPECT_TRUE(f.ui.sin_mascotas->isHidden());
        EXPECT_EQ(f.ui.fecha->date(), QDate(2024, 3, 10));
    }
    // Done after the first form is gone. A new form is built because the list of free pets has to
    // be read again.
    db->cerrar_internamiento(db->internamiento_abierto(firu)->entero("id"));
    FormularioIngreso f(nullptr, *db, [] { return QStringLiteral("ana"); });
    EXPECT_EQ(f.ui.mascota->count(), 3);  // offered again once discharged

    // Two owners of one name, each with its own entry; a species typed by hand is stored as typed.
    AlMostrarse<FormularioMascotaRapida> rapida([&](FormularioMascotaRapida* r) {
        EXPECT_EQ(entradas(r->ui.duenio), (QStringList{"Rosa Díaz", "Rosa Díaz"}));
        EXPECT_EQ(entradas(r->ui.especie), FormularioMascotaRapida::ESPECIES);
        EXPECT_EQ(r->ui.especie->currentText(), "Perro");
        auto silencio = dialogos_qt::silenciar();
        r->ui.guardar->click();
        EXPECT_EQ(silencio.registro(),
                  QList<Registro>{error("No se pudo guardar", "El nombre de la mascota es obligatorio.")});
        // Both owners read "Rosa Díaz", so choosing by position is the sole way to get the second.
        // The owner id stored with the pet shows the entry carried the right one.
        r->ui.duenio->setCurrentIndex(1);
        r->ui.nombre->setText(QStringLiteral(" Kiwi "));
        // The species is not in the offered list; the combo is editable and its typed text counts.
        r->ui.especie->setEditText(QStringLiteral("Hurón"));
        r->ui.guardar->click();
    });
    f.ui.mas->click();
    EXPECT_EQ(f.ui.mascota->currentText(), "Kiwi (Hurón) — Rosa Díaz");
    // The three pets offered before plus the new one, which is already selected. Its entry carries
    // the pet's id as data.
    EXPECT_EQ(f.ui.mascota->count(), 4);
    const qint64 kiwi = f.ui.mascota->currentData().toLongLong();
    EXPECT_EQ(db->obtener_mascota(kiwi)->entero("cliente_id"), otro);
    EXPECT_EQ(db->obtener_mascota(kiwi)->texto("especie"), "Hurón");

    f.ui.area->setText(QStringLiteral("  Jaula 3 "));
    f.ui.costo->setValue(450);
    // An admission may be entered late: dated the 7th, it already counts 3 days on the 10th, and
    // the hour is filled in from the clock.
    f.ui.fecha->setDate(QDate(2024, 3, 7));
    // Position 0 is the blank entry, so 2 is the second vet. The telephone checked below is what
    // tells her from the first.
    f.ui.doctor->setCurrentIndex(2);
    f.ui.ingresar->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    const Fila e = *db->obtener_internamiento(*f.internamiento_id());
    EXPECT_EQ(e.texto("fecha_ingreso"), "2024-03-07 09:30:00");
    EXPECT_EQ(e.texto("area"), "Jaula 3");
    // A field left empty is stored as null, not as an empty text.
    EXPECT_TRUE(e.es_nulo("motivo"));
    EXPECT_DOUBLE_EQ(e.real("costo_dia"), 450);
    EXPECT_EQ(e.texto("empleado_usuario"), "ana");
    EXPECT_EQ(e.entero("dias"), 3);
    EXPECT_EQ(e.texto("doctor"), "Laura Gómez Ruiz");
    EXPECT_EQ(db->obtener_doctor(e.entero("doctor_id"))->texto("telefono"), "5522222222");

    // The same pet admitted meanwhile elsewhere: the store's sentence, the dialog open.
    FormularioIngreso g(nullptr, *db);
    g.ui.mascota->setCurrentIndex(g.ui.mascota->findText(QStringLiteral("Bola (Gato) — Rosa Díaz")));
    // The form filled its list before this admission, so it still offers Bola. The refusal
    // therefore has to come from the store at the moment of saving.
    internar(g.ui.mascota->currentData().toLongLong(), QStringLiteral("2024-03-01 08:00:00"));
    auto silencio = dialogos_qt::silenciar();
    g.ui.ingresar->click();
    EXPECT_EQ(silencio.registro(),
              QList<Registro>{error("No se pudo ingresar", "Bola ya está internado desde el 2024-03-01. Dale de alta "
                                                           "antes de volver a ingresarlo.")});
    EXPECT_NE(g.result(), QDialog::Accepted);
}

TEST_F(Clinica, SinMascotasLibresAvisaYSinClientesLaRapidaPideElDuenio) {
    FormularioIngreso f(nullptr, *db);
    EXPECT_EQ(f.ui.mascota->count(), 0);
    // With no pet to choose, the notice is shown in place of a silent empty list, and the button
    // still answers with a message.
    EXPECT_FALSE(f.ui.sin_mascotas->isHidden());
    {
        auto silencio = dialogos_qt::silenciar();
        f.ui.ingresar->click();
        EXPECT_EQ(silencio.registro(), QList<Registro>{error("Falta la mascota", "Elige qué animal se va a internar.")});
    }
    // The owner has no pets, and without her there is no client left to choose. The name is filled
    // in below so that the missing owner is the one thing wrong.
    db->eliminar_cliente(duenio);
    FormularioMascotaRapida r(&f, *db);
    // The quick form is given no theme of its own and takes its parent's style sheet.
    EXPECT_EQ(r.styleSheet(), f.styleSheet());
    auto silencio = dialogos_qt::silenciar();
    r.ui.nombre->setText(QStringLiteral("Kiwi"));
    r.ui.guardar->click();
    EXPECT_EQ(silencio.registro(), QList<Registro>{error("Falta el dueño", "Registra primero al cliente en su pantalla.")});
    // After a refusal there is no id, which is how the caller can tell that no pet was created.
    EXPECT_FALSE(r.mascota_guardada_id());
}

// ---- the whole road: admission with "+", notes, three nights later the discharge to the cash register ----

TEST_F(Clinica, UnaEnfermeraIngresaConElMasAnotaYTresNochesDespuesCobraLaEstancia) {
    VentanaHospitalizacion* h = hospital();
    // Both handlers must be ready before the first click, since the quick form opens from inside
    // the admission dialog. A handler answers to its own dialog type, so the order of these
    // declarations does not matter.
    AlMostrarse<FormularioMascotaRapida> rapida([](FormularioMascotaRapida* r) {
        r->ui.nombre->setText(QStringLiteral("Firulais"));
        r->ui.guardar->click();
    });
    AlMostrarse<FormularioIngreso> ingreso([](FormularioIngreso* f) {
        EXPECT_EQ(f->ui.mascota->count(), 0);
        f->ui.mas->click();
        // There is a single owner, already chosen in the quick form, and the default species is
        // kept; the name was enough.
        EXPECT_EQ(f->ui.mascota->currentText(), "Firulais (Perro) — Rosa Díaz");
        f->ui.costo->setValue(450);
        f->ui.ingresar->click();
    });
    h->ui.ingresar->click();
    ASSERT_EQ(h->modelo->rowCount(), 1);
    h->ui.tabla->selectRow(0);
    AlMostrarse<DialogoNotaEvolucion> nota([](DialogoNotaEvolucion* d) {
        d->ui.nota->setPlainText(QStringLiteral("Estable"));
        d->ui.anotar->click();
    });
    h->ui.anotar->click();

    // From the 10th to the 13th is 3 nights, although the admission was at 09:30 and it is now
    // 18:00. The refresh works the count out again: 3 × $450 = $1,350.
    reloj::fijar(QDateTime(QDate(2024, 3, 13), QTime(18, 0, 0)));
    h->refrescar();
    EXPECT_EQ(h->modelo->index(0, 4).data().toLongLong(), 3);
    EXPECT_EQ(h->ui.resumen->text(), "1 animal adentro  ·  cuenta acumulada $1,350.00");
    AlMostrarse<DialogoAlta> alta([](DialogoAlta* d) { d->ui.dar_de_alta->click(); });
    h->ui.alta->click();
    EXPECT_EQ(h->modelo->rowCount(), 0);
    // Because a line was handed over, the window moves to the cash register.
    EXPECT_EQ(ventana->pantalla_actual, "ventas");
    ASSERT_EQ(caja()->carrito.size(), 1);
    const Renglon& r = caja()->carrito[0];
    EXPECT_EQ(r.nombre, "Hospitalización de Firulais");
    EXPECT_EQ(r.cantidad, 3);
    EXPECT_DOUBLE_EQ(r.precio_unitario, 450.0);
    // The stay is neither a catalogue product nor a service, so the line carries no id of either
    // kind, just name, quantity and price.
    EXPECT_FALSE(r.producto_id);
    EXPECT_FALSE(r.servicio_id);
}

// ---- vets and the consultation price ----

TEST_F(Clinica, ElFormularioDelDoctorPideTresPalabrasTelefonoYCedula) {
    // Each rejected case breaks a single rule and leaves the other fields valid, so the message
    // can be pinned to one cause. The telephones fail by length, 9 digits, and by content, ten
    // characters with a letter among them.
    const struct {
        const char* nombre;
        const char* telefono;
        const char* cedula;
        const char* mensaje;  // nothing: saved
    } casos[] = {
        {"Laura Gómez", "5512345678", "123", "Escribe el nombre completo del doctor: nombre y los dos apellidos "
                                             "(mínimo 3 palabras)."},
        {"Laura Gómez Ruiz", "", "123", "El teléfono del doctor es obligatorio."},
        {"Laura Gómez Ruiz", "551234567", "123", "El teléfono debe tener exactamente 10 dígitos."},
        {"Laura Gómez Ruiz", "55123456a8", "123", "El teléfono debe tener exactamente 10 dígitos."},
        {"Laura Gómez Ruiz", "5512345678", "   ", "La cédula profesional es obligatoria."},
        {"  Laura   Gómez  Ruiz ", "5512345678", " 123 ", nullptr},
    };
    for (const auto& c : casos) {
        // A new form per case keeps one case's text out of the next.
        FormularioDoctor f(nullptr, *db);
        EXPECT_EQ(f.windowTitle(), "Agregar doctor");
        f.ui.nombre->setText(QString::fromUtf8(c.nombre));
        f.ui.telefono->setText(QString::fromUtf8(c.telefono));
        f.ui.cedula->setText(QString::fromUtf8(c.cedula));
        f.ui.especialidad->setText(QStringLiteral("Cirugía"));
        auto silencio = dialogos_qt::silenciar();
        f.ui.guardar->click();
        if (c.mensaje) {
            EXPECT_EQ(silencio.registro(), QList<Registro>{error("Error de validación", QString::fromUtf8(c.mensaje))})
                << c.nombre << "/" << c.telefono;
            EXPECT_NE(f.result(), QDialog::Accepted);
            // A refused form keeps what was typed, so the user corrects the one field and saves
            // again.
            EXPECT_EQ(f.ui.especialidad->text(), "Cirugía");
        } else {
            EXPECT_TRUE(silencio.registro().isEmpty());
            EXPECT_EQ(f.result(), QDialog::Accepted);
        }
    }
    const Filas doctores = db->listar_doctores();
    // Five of the six cases were refused, so a single row shows that none of them was stored.
    ASSERT_EQ(doctores.size(), 1);
    // Outer blanks are trimmed but those between the words are kept as typed; the word count does
    // not mind them.
    EXPECT_EQ(doctores[0].texto("nombre_completo"), "Laura   Gómez  Ruiz");
    EXPECT_EQ(doctores[0].texto("cedula"), "123");
    FormularioDoctor largo(nullptr, *db, doctores[0]);
    EXPECT_EQ(largo.windowTitle(), "Editar doctor");
    EXPECT_EQ(largo.ui.telefono->text(), "5512345678");
    // Twelve digits are cut to the first ten by the field itself, before validation sees them.
    largo.ui.telefono->setText(QStringLiteral("551234567890"));
    EXPECT_EQ(largo.ui.telefono->text(), "5512345678");
}

TEST_F(Clinica, ElPieCuentaLosDoctoresYLosSinCedulaDeLoListado) {
    db->agregar_doctor(QStringLiteral("Laura Gómez Ruiz"), QStringLiteral("Cirugía"), QStringLiteral("5511111111"),
                       QStringLiteral("1"));
    const qint64 mario =
        db->agregar_doctor(QStringLiteral("Mario Díaz Paz"), {}, QStringLiteral("5522222222"), QStringLiteral("2"));
    const qint64 ines =
        db->agregar_doctor(QStringLiteral("Inés Luna Sol"), {}, QStringLiteral("5533333333"), QStringLiteral("3"));
    // The store refuses a vet without a licence; older files hold some (empty or blanks).
    conexion_de(*db).ejecutar(QStringLiteral("UPDATE doctores SET cedula = '   ' WHERE id = ?"), {mario});
    conexion_de(*db).ejecutar(QStringLiteral("UPDATE doctores SET cedula = '' WHERE id = ?"), {ines});
    // Committed before the screen is opened, so the two altered licences are what it reads.
    conexion_de(*db).commit();
    auto* t = qobject_cast<TabConsultaDoctor*>(abrir(QStringLiteral("consulta_doctor"), admin));
    ASSERT_TRUE(t);
    const struct {
        // Null leaves the setting untouched, which tests a price that has not been set. Text that
        // is no number gives $0.00, and so does "nan", which number parsers commonly accept and
        // which would otherwise reach the footer.
        const char* guardado;
        // The footer counts what the search leaves in the list: "laura" finds the one vet with a
        // licence, so the warning goes away, while "Mario" shows one vet and one missing licence.
        const char* busqueda;
        const char* pie;
    } casos[] = {
        {nullptr, "", "Costo de consulta: $0.00  ·  3 doctores  ·  ⚠ 2 sin cédula (hace falta para el libro de controlados)"},
        {"350.0", "", "Costo de consulta: $350.00  ·  3 doctores  ·  ⚠ 2 sin cédula (hace falta para el libro de controlados)"},
        {"abc", "", "Costo de consulta: $0.00  ·  3 doctores  ·  ⚠ 2 sin cédula (hace falta para el libro de controlados)"},
        {"nan", "", "Costo de consulta: $0.00  ·  3 doctores  ·  ⚠ 2 sin cédula (hace falta para el libro de controlados)"},
        {"1250.5", "laura", "Costo de consulta: $1,250.50  ·  1 doctor"},
        {"1250.5", "Mario", "Costo de consulta: $1,250.50  ·  1 doctor  ·  ⚠ 1 sin cédula (hace falta para el libro de controlados)"},
        {"1250.5", "zzz", "Costo de consulta: $1,250.50  ·  0 doctores"},
    };
    for (const auto& c : casos) {
        if (c.guardado) db->set_config(QStringLiteral("costo_consulta"), QString::fromUtf8(c.guardado));
        t->busqueda->setText(QString::fromUtf8(c.busqueda));
        // The price was changed behind the screen's back, so it has to be read again explicitly.
        t->refrescar();
        EXPECT_EQ(t->pie->text(), QString::fromUtf8(c.pie)) << c.busqueda;
    }
    // The last case searched for "zzz", which leaves the table empty.
    EXPECT_EQ(columna(t->tabla, 1), QStringList{});
    // No refresh follows: clearing the box is enough to list again. The vets come by name, not in
    // the order they were added.
    t->busqueda->clear();
    EXPECT_EQ(columna(t->tabla, 1), (QStringList{"Inés Luna Sol", "Laura Gómez Ruiz", "Mario Díaz Paz"}));
}

TEST_F(Clinica, ElPrecioPreguntaEnOrdenAceptaCeroYNoSinConfirmar) {
    auto* t = qobject_cast<TabConsultaDoctor*>(abrir(QStringLiteral("consulta_doctor"), admin));
    ASSERT_TRUE(t && t->boton_costo);
    struct Paso {
        // The amount the dialog opens with, which has to be the price currently saved.
        double inicial;
        double monto;
        QMessageBox::StandardButton primera;  // NoButton: no first question expected
        QMessageBox::StandardButton confirmar;
        QStringList preguntas;
        QString guardado;
    };
    // The steps form a chain, each starting from what the last one left. The 400 is declined at
    // the confirmation, so 350 stays; 0 is accepted as a price; and after it the fourth step gets
    // no first question, since a price of 0 does not count as one already set.
    const QList<Paso> pasos{
        {0, 350, QMessageBox::NoButton, QMessageBox::Yes, {"Confirmar costo|¿Confirmas que la consulta cuesta $350.00?"}, "350.0"},
        {350, 400, QMessageBox::Yes, QMessageBox::No,
         {"Tarifa ya establecida|Ya está establecida una tarifa de consulta de $350.00. ¿Estás seguro de que quieres "
          "cambiarla?",
          "Confirmar costo|¿Confirmas que la consulta cuesta $400.00?"},
         "350.0"},
        {350, 0, QMessageBox::Yes, QMessageBox::Yes,
         {"Tarifa ya establecida|Ya está establecida una tarifa de consulta de $350.00. ¿Estás seguro de que quieres "
          "cambiarla?",
          "Confirmar costo|¿Confirmas que la consulta cuesta $0.00?"},
         "0.0"},
        {0, 1234.5, QMessageBox::NoButton, QMessageBox::Yes, {"Confirmar costo|¿Confirmas que la consulta cuesta $1,234.50?"},
         "1234.5"},
    };
    for (const Paso& p : pasos) {
        QStringList preguntas;
        QList<QMessageBox::StandardButton> respuestas;
        // Answers are queued in the order the questions are expected.
        if (p.primera != QMessageBox::NoButton) respuestas << p.primera;
        respuestas << p.confirmar;
        // No step expects -1, so the comparison below fails if the amount dialog did not open.
        double inicial = -1;
        // One handler serves both questions, noting title and text so that their order can be
        // compared. No is the default button, so pressing Enter by accident changes nothing.
        AlMostrarse<QMessageBox> cajas([&](QMessageBox* m) {
            preguntas << m->windowTitle() + "|" + m->text();
            EXPECT_EQ(m->defaultButton(), m->button(QMessageBox::No));
            // An unexpected extra question is answered No instead of leaving the test waiting; the
            // list of questions then gives it away.
            m->button(respuestas.isEmpty() ? QMessageBox::No : respuestas.takeFirst())->click();
        });
        AlMostrarse<DialogoCostoConsulta> monto([&](DialogoCostoConsulta* d) {
            inicial = d->ui.monto->value();
            EXPECT_EQ(d->ui.monto->prefix(), "$ ");
            d->ui.monto->setValue(p.monto);
            d->ui.aceptar->click();
        });
        t->boton_costo->click();
        EXPECT_EQ(preguntas, p.preguntas);
        EXPECT_DOUBLE_EQ(inicial, p.inicial);
        // The price is stored as text with at least one decimal, "350.0", whereas the screen shows
        // $350.00.
        EXPECT_EQ(db->get_config(QStringLiteral("costo_consulta")), p.guardado);
    }
    EXPECT_EQ(t->pie->text(), "Costo de consulta: $1,234.50  ·  0 doctores");
}

TEST_F(Clinica, UnCajeroNoVeElBotonDelPrecioPeroAgregaEditaYQuitaDoctores) {
    auto* t = qobject_cast<TabConsultaDoctor*>(abrir(QStringLiteral("consulta_doctor"), cajero));
    ASSERT_TRUE(t);
    // For a cashier the button is not created, so its pointer is null. The texts of the buttons on
    // show are searched too, in case it were there under another name.
    EXPECT_FALSE(t->boton_costo);
    QStringList botones;
    for (auto* b : t->findChildren<QPushButton*>())
        if (b->parentWidget() && t->isAncestorOf(b) && !b->isHidden()) botones << b->text();
    EXPECT_FALSE(botones.contains("Editar costo de consulta"));
    {
        auto silencio = dialogos_qt::silenciar();
        t->boton_editar->click();
        t->boton_eliminar->click();
        EXPECT_EQ(silencio.registro(), (QList<Registro>{{"info", "Aviso", "Selecciona un doctor primero."},
                                                        {"info", "Aviso", "Selecciona un doctor primero."}}));
    }
    AlMostrarse<FormularioDoctor> nuevo([](FormularioDoctor* f) {
        f->ui.nombre->setText(QStringLiteral("Laura Gómez Ruiz"));
        f->ui.telefono->setText(QStringLiteral("5511111111"));
        f->ui.cedula->setText(QStringLiteral("987"));
        f->ui.guardar->click();
    });
    t->boton_agregar->click();
    EXPECT_EQ(columna(t->tabla, 4), QStringList{"987"});
    t->tabla->selectRow(0);
    AlMostrarse<FormularioDoctor> editar([](FormularioDoctor* f) {
        EXPECT_EQ(f->ui.nombre->text(), "Laura Gómez Ruiz");
        f->ui.especialidad->setText(QStringLiteral("Dermatología"));
        f->ui.guardar->click();
    });
    t->boton_editar->click();
    EXPECT_EQ(columna(t->tabla, 2), QStringList{"Dermatología"});
    // The edit reloads the table and must keep the row selected, because the deletion below relies
    // on that selection.
    EXPECT_EQ(t->tabla->selectionModel()->selectedRows().size(), 1);
    // The No comes first: the vet must survive it, still selected, for the second click to ask
    // about the same one and delete it.
    for (auto respuesta : {QMessageBox::No, QMessageBox::Yes}) {
        CajaVista vista;
        AlMostrarse<QMessageBox> r(responder(respuesta, &vista));
        t->boton_eliminar->click();
        EXPECT_EQ(vista.texto, "¿Eliminar al Dr. 'Laura Gómez Ruiz'?");
    }
    EXPECT_EQ(t->modelo->rowCount(), 0);
    EXPECT_TRUE(db->listar_doctores().isEmpty());
}

TEST_F(Clinica, ElAdministradorPoneElPrecioYAgregaUnDoctorYLaCajaVendeLaConsulta) {
    auto* t = qobject_cast<TabConsultaDoctor*>(abrir(QStringLiteral("consulta_doctor"), admin));
    ASSERT_TRUE(t);
    {
        // The handlers live in blocks of their own, so they are gone before the next dialog is
        // opened.
        AlMostrarse<DialogoCostoConsulta> monto([](DialogoCostoConsulta* d) {
            d->ui.monto->setValue(350);
            d->ui.aceptar->click();
        });
        // No price was set before, so a single question is asked and one Yes settles it.
        AlMostrarse<QMessageBox> si(responder(QMessageBox::Yes));
        t->boton_costo->click();
    }
    {
        AlMostrarse<FormularioDoctor> nuevo([](FormularioDoctor* f) {
            f->ui.nombre->setText(QStringLiteral("Laura Gómez Ruiz"));
            f->ui.telefono->setText(QStringLiteral("5511111111"));
            f->ui.cedula->setText(QStringLiteral("987"));
            f->ui.guardar->click();
        });
        t->boton_agregar->click();
    }
    EXPECT_EQ(t->pie->text(), "Costo de consulta: $350.00  ·  1 doctor");
    db->abrir_turno(QStringLiteral("ana"), 100.0);
    ventana->mostrar(QStringLiteral("ventas"));
    TabVentas* c = caja();
    {
        AlMostrarse<DialogoElegirDoctor> doctor([](DialogoElegirDoctor* d) {
            // An ASSERT inside a handler leaves the handler, not the test. The check on the cart's
            // size further down stops the test in that case.
            ASSERT_TRUE(d->lista);
            // Just the start is compared, because the entry may carry more than the name.
            EXPECT_TRUE(d->lista->currentText().startsWith("Laura Gómez Ruiz"));
            d->boton_agregar->click();
        });
        c->boton_consulta->click();
    }
    ASSERT_EQ(c->carrito.size(), 1);
    EXPECT_EQ(c->carrito[0].nombre, "Consulta médica - Dr. Laura Gómez Ruiz");
    {
        AlMostrarse<DialogoFinalizarVenta> pagar([](DialogoFinalizarVenta* d) {
            d->recibido->setValue(400);
            d->boton_confirmar->click();
        });
        auto si = dialogos_qt::silenciar(true);
        c->boton_finalizar->click();
    }
    // The replaced opener noted the id of the finished sale, which is used to read it back from
    // the database. Its total is the $350 charged, not the $400 handed over.
    ASSERT_EQ(tickets.size(), 1);
    const auto venta = db->obtener_venta(tickets[0]);
    EXPECT_DOUBLE_EQ(venta.venta->real("total"), 350.0);
    ASSERT_EQ(venta.detalle.size(), 1);
    EXPECT_EQ(venta.detalle[0].texto("nombre_producto"), "Consulta médica - Dr. Laura Gómez Ruiz");
}

// ---- pictures ----

TEST_F(Clinica, Capturas) {
    // Pictures are taken on request; without a folder the test is skipped and nothing is written.
    if (capturas::carpeta().isEmpty()) GTEST_SKIP() << "VET_CAPTURAS names no folder";
    estilos_qt::aplicar_apariencia();
    auto silencio = dialogos_qt::silenciar(true);
    db->set_config(QStringLiteral("costo_consulta"), QStringLiteral("350.0"));
    db->agregar_doctor(QStringLiteral("Laura Gómez Ruiz"), QStringLiteral("Medicina interna"), QStringLiteral("5511111111"),
                       QStringLiteral("7654321"));
    db->agregar_doctor(QStringLiteral("Mario Díaz Paz"), QStringLiteral("Cirugía"), QStringLiteral("5522222222"),
                       QStringLiteral("1234567"));
    // The store does not accept a vet without a licence, so a filler is stored and then blanked
    // directly. The picture can thus show the warning in the footer.
    const qint64 ines = db->agregar_doctor(QStringLiteral("Inés Luna Sol"), QString(), QStringLiteral("5533333333"),
                                           QStringLiteral("x"));
    conexion_de(*db).ejecutar(QStringLiteral("UPDATE doctores SET cedula = '' WHERE id = ?"), {ines});
    conexion_de(*db).commit();
    const qint64 firu = mascota(QStringLiteral("Firulais"));
    // Nine nights by the 10th, enough for a red row; the other two stays have 2 and 1, so the
    // picture shows both looks.
    const qint64 e1 = db->internar(firu, {.motivo = QStringLiteral("Gastroenteritis, deshidratado"), .area = QStringLiteral("Jaula 2"),
                                          .costo_dia = 450, .fecha_ingreso = QStringLiteral("2024-03-01 11:20:00")});
    db->anotar_evolucion(e1, QStringLiteral("Llega decaído, se canaliza."), {.empleado_usuario = QStringLiteral("ana"),
                                                                          .fecha = QStringLiteral("2024-03-01 11:40:00")});
    db->anotar_evolucion(e1, QStringLiteral("Acepta agua. Sin vómito en la noche."),
                         {.empleado_usuario = QStringLiteral("beto"), .fecha = QStringLiteral("2024-03-02 08:10:00")});
    db->internar(mascota(QStringLiteral("Michi"), QStringLiteral("Gato")),
                 {.motivo = QStringLiteral("Postoperatorio"), .area = QStringLiteral("Jaula 5"), .costo_dia = 380,
                  .fecha_ingreso = QStringLiteral("2024-03-08 16:00:00")});
    db->internar(mascota(QStringLiteral("Rocky")), {.costo_dia = 300, .fecha_ingreso = QStringLiteral("2024-03-10 07:45:00")});
    // Left out of the hospital so that the admission form has a pet to offer.
    mascota(QStringLiteral("Kiwi"), QStringLiteral("Ave"));
    for (const bool oscuro : {false, true}) {
        const QString tema = oscuro ? QStringLiteral("_oscuro") : QStringLiteral("_claro");
        VentanaHospitalizacion* h = hospital(oscuro);
        elegir_fila(h, QStringLiteral("Firulais"));
        // Gives the event loop time to lay out and paint before the window is grabbed.
        QTest::qWait(50);
        ASSERT_TRUE(ventana->grab().save(QDir(capturas::carpeta()).filePath("hospital" + tema + ".png")));
        const Fila estancia = *db->obtener_internamiento(e1);
        {
            // These dialogs are stack objects with a parent. The block destroys them in reverse
            // order, children before parents, so no parent is left to delete them a second time.
            FormularioIngreso f(h, *db, {}, oscuro);
            capturas::guardar(ventana.get(), &f, "ingreso" + tema);
            FormularioMascotaRapida r(&f, *db);
            capturas::guardar(ventana.get(), &r, "mascota_rapida" + tema);
            DialogoNotaEvolucion n(h, *db, estancia, {}, oscuro);
            n.ui.nota->setPlainText(QStringLiteral("Come solo, temperatura 38.6"));
            capturas::guardar(ventana.get(), &n, "nota" + tema);
            DialogoAlta a(h, *db, estancia, {}, oscuro);
            capturas::guardar(ventana.get(), &a, "alta" + tema);
        }
        ventana->mostrar(QStringLiteral("consulta_doctor"));
        QTest::qWait(50);
        ASSERT_TRUE(ventana->grab().save(QDir(capturas::carpeta()).filePath("doctores" + tema + ".png")));
        {
            QWidget* t = ventana->pantalla(QStringLiteral("consulta_doctor"));
            FormularioDoctor f(t, *db, db->listar_doctores().first());
            capturas::guardar(ventana.get(), &f, "form_doctor" + tema);
            DialogoCostoConsulta c(t, 350);
            capturas::guardar(ventana.get(), &c, "costo_consulta" + tema);
        }
        // Closes this window before the next theme opens its own; the screen pointers taken in
        // this round end with it.
        ventana.reset();
    }
}

}  // namespace

// Closing a stay and handing its line over are one step: the file held by another connection right
// after the close makes the list's re-read fail, and the line is in the cash register all the same.
TEST_F(Clinica, ElRenglonDeLaEstanciaLlegaALaCajaAunqueFalleLoQueSigueAlCierre) {
    const qint64 firu = mascota(QStringLiteral("Firulais"));
    internar(firu, QStringLiteral("2024-03-07 10:00:00"), 450);
    VentanaHospitalizacion* h = hospital();
    elegir_fila(h, QStringLiteral("Firulais"));
    // A second connection to the same database, opened ahead of time so that the handler has
    // nothing left to do but take the lock.
    auto otra = otra_conexion();
    AlMostrarse<DialogoAlta> alta([&](DialogoAlta* d) {
        d->ui.fecha->setDate(QDate(2024, 3, 9));
        // The stay is closed within this click. The lock is taken right after it, still inside the
        // handler, so it is in place before the hospital screen goes on to read its list again.
        d->ui.dar_de_alta->click();
        // With no waiting time, SQLite reports the busy file at once instead of retrying for a
        // while, which keeps the failure quick and certain.
        conexion_de(*db).ejecutar_script(QStringLiteral("PRAGMA busy_timeout = 0"));
        conexion_de(*otra).ejecutar_script(QStringLiteral("BEGIN EXCLUSIVE"));
    });
    {
        auto silencio = dialogos_qt::silenciar();
        h->ui.alta->click();
        ASSERT_EQ(silencio.registro().size(), 1);  // the storage error of the re-read, shown
        EXPECT_EQ(silencio.registro()[0].tipo, "error");
    }
    // The lock has to be released before the checks below, which read the same database.
    conexion_de(*otra).rollback();
    EXPECT_FALSE(db->internamiento_abierto(firu));
    ASSERT_EQ(caja()->carrito.size(), 1);
    EXPECT_EQ(caja()->carrito[0].nombre, "Hospitalización de Firulais");
    // From the 7th to the 9th is 2 nights. The line is whole despite the error: quantity and daily
    // price are those of the closed stay.
    EXPECT_EQ(caja()->carrito[0].cantidad, 2);
    EXPECT_DOUBLE_EQ(caja()->carrito[0].precio_unitario, 450.0);
}
