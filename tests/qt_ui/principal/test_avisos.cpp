/*
 * Tests the reminders of the clinic: the list of people to call, the alert cards, the saved notes
 * and the question about an open shift. The fixture fixes the clock and creates two clients, one
 * with no phone, each with a pet. Tests add boosters and reviews that `reunir_pendientes` gathers,
 * `filtrar_pendientes` narrows and `resumen_de_pendientes` puts into words, and then check the
 * same data in the windows. Dialogs are driven by clicks, with `silenciar` answering and recording
 * messages, and replaceable functions take the place of the nested windows.
 */
#include "store/acceso_conexion.h"
#include "comun/bd_temporal.h"
#include "qt_ui/principal/avisos_qt.h"
#include "qt_ui/clinica/expediente_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/tablas_qt.h"

#include <QComboBox>
#include <QLabel>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace avisos_qt;

namespace {

// Clinic fixture on a fixed day: 2026-06-15.
class Avisos : public BdTemporal {
protected:
    void SetUp() override {
        BdTemporal::SetUp();
        // What is overdue and what is near enough to list depend on today, so the clock is set
        // before any data is written.
        reloj::fijar(QDateTime(QDate(2026, 6, 15), QTime(10, 0)));
        cliente = db->agregar_cliente(QStringLiteral("Ana López"), QStringLiteral("5512345678"), QString(), QString());
        // The forms require a phone; older rows may still hold an empty one.
        conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO clientes (nombre, telefono) VALUES ('Beto', '')"));
        conexion_de(*db).commit();
        // Read before the pets are added, because their inserts would change the last id.
        sin_tel = conexion_de(*db).ultimo_id();
        firulais = db->agregar_mascota(cliente, QStringLiteral("Firulais"), QStringLiteral("Perro"));
        misha = db->agregar_mascota(sin_tel, QStringLiteral("Misha"), QStringLiteral("Gato"));
    }
    // The dose itself is always in the past; only the booster date decides whether the pet is
    // listed and whether it is overdue.
    void refuerzo(qint64 mascota, const QString& nombre, const QString& fecha) {
        db->registrar_aplicacion(mascota, QStringLiteral("vacuna"), nombre,
                                 {.fecha_aplicacion = QStringLiteral("2026-01-01"), .fecha_refuerzo = fecha});
    }
    // An empty diagnosis is allowed and makes the list show a general text in its place.
    void revision(qint64 mascota, const QString& diagnostico, const QString& fecha) {
        db->registrar_consulta(mascota, {.diagnostico = diagnostico, .proxima_revision = fecha,
                                         .fecha = QStringLiteral("2026-01-01 09:00:00")});
    }
    qint64 cliente = 0, sin_tel = 0, firulais = 0, misha = 0;
};

// Takes one key from each row as text, booleans as "true" or "false", so that order and content
// are compared in a single check.
QStringList columna(const QList<Fila>& filas, const char* clave) {
    QStringList r;
    for (const Fila& f : filas) r << f.texto(QString::fromLatin1(clave));
    return r;
}

}  // namespace

TEST_F(Avisos, ReunirOrdenaPorFechaConRefuerzosPrimeroYMarcaLoVencido) {
    refuerzo(firulais, QStringLiteral("Rabia"), QStringLiteral("2026-06-15"));       // today: not overdue
    refuerzo(firulais, QStringLiteral("Parvovirus"), QStringLiteral("2026-06-30"));  // +15 days: listed
    refuerzo(firulais, QStringLiteral("Moquillo"), QStringLiteral("2026-07-01"));    // +16 days: not listed
    revision(misha, QString(), QStringLiteral("2026-06-15"));
    revision(firulais, QStringLiteral("Otitis"), QStringLiteral("2026-06-14"));  // yesterday: overdue
    const auto filas = reunir_pendientes(*db);
    EXPECT_EQ(columna(filas, "fecha"),
              (QStringList{"2026-06-14", "2026-06-15", "2026-06-15", "2026-06-30"}));
    // On 2026-06-15 there are two rows, and the booster goes before the review although the review
    // belongs to another pet.
    EXPECT_EQ(columna(filas, "clase"), (QStringList{"revision", "vacuna", "revision", "vacuna"}));
    EXPECT_EQ(columna(filas, "detalle"),
              (QStringList{"Otitis", "Rabia", "revisión de seguimiento", "Parvovirus"}));
    // Overdue means strictly before today: the 14th is marked and the two of the 15th are not.
    EXPECT_EQ(columna(filas, "vencido"), (QStringList{"true", "false", "false", "false"}));
    EXPECT_EQ(filas.at(1).texto("tipo"), QStringLiteral("Vacuna"));
    EXPECT_EQ(filas.at(2).texto("tipo"), QStringLiteral("Revisión"));
    EXPECT_EQ(filas.at(2).texto("duenio"), QStringLiteral("Beto"));
    EXPECT_EQ(filas.at(2).texto("telefono"), QString());
    // `hoy` moves only the overdue mark.
    const auto despues = reunir_pendientes(*db, QStringLiteral("2026-07-01"));
    EXPECT_EQ(columna(despues, "vencido"), (QStringList{"true", "true", "true", "true"}));
}

TEST_F(Avisos, FiltrosYResumen) {
    refuerzo(misha, QStringLiteral("Triple felina"), QStringLiteral("2026-06-20"));
    const auto una = reunir_pendientes(*db);
    // Nothing is overdue on the 15th for a booster of the 20th, so that part is left out of the
    // summary and not shown as zero.
    EXPECT_EQ(resumen_de_pendientes(una), QStringLiteral("1 pendiente  ·  1 sin teléfono"));
    EXPECT_TRUE(filtrar_pendientes(una, QStringLiteral("Solo lo vencido")).isEmpty());
    EXPECT_EQ(resumen_de_pendientes({}), QStringLiteral("No hay nadie a quien llamar. Todo al día."));

    refuerzo(firulais, QStringLiteral("Rabia"), QStringLiteral("2026-06-01"));
    revision(firulais, QStringLiteral("Otitis"), QStringLiteral("2026-06-02"));
    const auto todas = reunir_pendientes(*db);
    // The two overdue ones are those of June 1 and 2. A filter text that is not known lets all
    // three through instead of emptying the list.
    const struct { const char* filtro; int cuantas; } casos[] = {
        {"Todo", 3}, {"Solo vacunas", 2}, {"Solo revisiones", 1}, {"Solo lo vencido", 2}, {"otra cosa", 3}};
    for (const auto& c : casos)
        EXPECT_EQ(filtrar_pendientes(todas, QString::fromUtf8(c.filtro)).size(), c.cuantas) << c.filtro;
    EXPECT_EQ(resumen_de_pendientes(todas), QStringLiteral("3 pendientes  ·  ⚠ 2 ya vencidos  ·  1 sin teléfono"));
}

TEST(Resumir, CortaEnElMaximo) {
    EXPECT_EQ(resumir({}, QStringLiteral("nada")), QStringLiteral("nada"));
    EXPECT_EQ(resumir({"a", "b"}, "x"), QStringLiteral("a\nb"));
    QStringList siete;
    for (int i = 1; i <= 7; ++i) siete << QString::number(i);
    // The default limit is six lines: of seven, the first six are kept and the rest become a count
    // of 1.
    EXPECT_EQ(resumir(siete, "x"), QStringLiteral("1\n2\n3\n4\n5\n6\n…y 1 más."));
    // Six lines and the closing one make seven, which have six line breaks between them.
    EXPECT_EQ(resumir(siete, "x", 6).count(u'\n'), 6);
}

TEST_F(Avisos, VentanaPorLlamar) {
    refuerzo(firulais, QStringLiteral("Rabia"), QStringLiteral("2026-06-10"));
    revision(misha, QString(), QStringLiteral("2026-06-15"));
    DialogoPendientes d(nullptr, *db);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("A quién llamar"));
    EXPECT_EQ(d.filtro->count(), 4);
    ASSERT_EQ(d.modelo->rowCount(), 2);
    EXPECT_EQ(d.modelo->data(d.modelo->index(0, 5), Qt::DisplayRole).toString(), QStringLiteral("5512345678"));
    // The row itself holds an empty phone; "s/tel" is put in its place only for the table.
    EXPECT_EQ(d.modelo->data(d.modelo->index(1, 5), Qt::DisplayRole).toString(), QStringLiteral("s/tel"));
    // Due on the 10th with the clock on the 15th, so the row is overdue and takes the danger
    // colour.
    EXPECT_EQ(d.modelo->data(d.modelo->index(0, 0), Qt::ForegroundRole).value<QBrush>().color(),
              QColor(estilos_qt::PELIGRO));
    EXPECT_EQ(d.resumen->text(), QStringLiteral("2 pendientes  ·  ⚠ 1 ya vencido  ·  1 sin teléfono"));

    d.filtro->setCurrentText(QStringLiteral("Solo revisiones"));
    EXPECT_EQ(d.modelo->rowCount(), 1);
    EXPECT_EQ(d.modelo->data(d.modelo->index(0, 6), Qt::DisplayRole).toString(), QStringLiteral("revisión de seguimiento"));
    d.filtro->setCurrentText(QStringLiteral("Todo"));

    {  // Without a selection.
        auto s = dialogos_qt::silenciar();
        d.boton_expediente->click();
        ASSERT_EQ(s.registro().size(), 1);
        EXPECT_EQ(s.registro().at(0).mensaje, QStringLiteral("Elige un renglón primero."));
    }
    // The record opened for the selected pet; a booster given there takes the row away on return.
    QString abierta;
    // The opener is shared by the process. It is kept here and put back on the last line so that
    // other tests do not call a lambda whose captures are gone.
    const expediente_qt::AbridorExpediente de_siempre = expediente_qt::abrir_expediente();
    expediente_qt::abrir_expediente() = [&](QWidget*, Database& bd, const Fila& mascota) {
        abierta = mascota.texto("nombre");
        bd.registrar_aplicacion(mascota.entero("id"), QStringLiteral("vacuna"), QStringLiteral("Rabia"),
                                {.fecha_aplicacion = QStringLiteral("2026-06-15")});
    };
    // Sorted by name so that row 0 is known to be Firulais when it is selected; the expected name
    // below depends on it.
    d.tabla->sortByColumn(2, Qt::AscendingOrder);  // Firulais before Misha by name
    d.tabla->selectRow(0);
    d.boton_expediente->click();
    EXPECT_EQ(abierta, QStringLiteral("Firulais"));
    // Only Misha's review is left, which shows that the list was read again when the opener
    // returned.
    EXPECT_EQ(d.modelo->rowCount(), 1);

    // A pet that is gone.
    d.tabla->selectRow(0);
    // Misha's consultation still points to the pet, so the delete would be refused with foreign
    // keys in force.
    conexion_de(*db).ejecutar_script(QStringLiteral("PRAGMA foreign_keys = OFF"));
    // Deleted behind the open window, whose selected row now names a pet that the database no
    // longer has.
    conexion_de(*db).ejecutar(QStringLiteral("DELETE FROM mascotas WHERE id = ?"), {misha});
    conexion_de(*db).commit();
    {
        auto s = dialogos_qt::silenciar();
        d.boton_expediente->click();
        ASSERT_EQ(s.registro().size(), 1);
        EXPECT_EQ(s.registro().at(0).mensaje, QStringLiteral("Esa mascota ya no está."));
    }
    expediente_qt::abrir_expediente() = de_siempre;
}

TEST_F(Avisos, VentanaDeAlertas) {
    for (int i = 0; i < 8; ++i)
        refuerzo(firulais, QStringLiteral("Vacuna %1").arg(i), QStringLiteral("2026-06-1%1").arg(i));
    revision(misha, QString(), QStringLiteral("2026-06-01"));
    QList<QDateTime> espera;
    // Seven held sales, from 09:00 to 09:06: one more than the six lines a card shows.
    for (int i = 0; i < 7; ++i) espera << QDateTime(QDate(2026, 6, 15), QTime(9, i));
    DialogoAlertas d(nullptr, *db, espera);
    ASSERT_EQ(d.tarjetas.size(), 4);
    const auto& stock = d.tarjetas.at(0);
    EXPECT_EQ(stock.cantidad, 0);
    EXPECT_EQ(stock.encabezado->text(), QStringLiteral("📉  Stock bajo (0)"));
    EXPECT_EQ(stock.cuerpo->text(), QStringLiteral("Sin productos con stock bajo."));
    // A card with nothing in it is green, and one with something to attend to is red, like the
    // held sales below.
    EXPECT_TRUE(stock.caja->styleSheet().contains(VERDE_SUAVE));
    const auto& pausa = d.tarjetas.at(1);
    EXPECT_EQ(pausa.encabezado->text(), QStringLiteral("⏸  Ventas en espera (7)"));
    EXPECT_TRUE(pausa.cuerpo->text().startsWith(QStringLiteral("•  09:00 — sin referencia\n")));
    EXPECT_TRUE(pausa.cuerpo->text().endsWith(QStringLiteral("\n…y 1 más.")));
    EXPECT_TRUE(pausa.caja->styleSheet().contains(ROJO_SUAVE));
    const auto& vacunas = d.tarjetas.at(2);
    EXPECT_EQ(vacunas.cantidad, 8);
    EXPECT_TRUE(vacunas.cuerpo->text().startsWith(
        QStringLiteral("•  2026-06-10  Firulais (Ana López) — Vacuna 0  ☎ 5512345678\n")));
    // Eight boosters were added and six fit, so the last line counts 2. The card's own count stays
    // at 8.
    EXPECT_TRUE(vacunas.cuerpo->text().endsWith(QStringLiteral("…y 2 más.")));
    // Without a diagnosis the card says just "revisión", shorter than the "revisión de
    // seguimiento" of the call list.
    EXPECT_EQ(d.tarjetas.at(3).cuerpo->text(), QStringLiteral("•  2026-06-01  Misha (Beto) — revisión  ☎ s/tel"));
    // Shown, no card text is cut: each gets the height its lines need, emoji lines included.
    d.show();
    QTest::qWait(50);
    // The height a wrapped label needs depends on its final width, so it is measured only once the
    // window has been laid out.
    for (const auto& t : d.tarjetas) EXPECT_GE(t.cuerpo->height(), t.cuerpo->heightForWidth(t.cuerpo->width())) << t.titulo.toStdString();
    EXPECT_GE(d.width(), 520);
}

TEST_F(Avisos, NotasGuardarYEliminar) {
    db->set_notas_personalizadas({QStringLiteral("Surtir pedido"), QStringLiteral("   "), QString()});
    {
        DialogoNotas d(nullptr, *db);
        // Keys are slot numbers counted from 1. A slot with only spaces is as free as an empty
        // one, so slot 1 is a card and slots 2 and 3 are fields.
        EXPECT_EQ(d.tarjetas.keys(), (QList<int>{1}));
        EXPECT_EQ(d.campos.keys(), (QList<int>{2, 3}));
        d.campos.value(3)->setText(QStringLiteral("  No aceptar cheques  "));
        d.boton_guardar->click();
        EXPECT_TRUE(d.guardado());
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    // The text is trimmed and stays in slot 3; the empty slot 2 before it is kept and not closed
    // up.
    EXPECT_EQ(db->get_notas_personalizadas(),
              (QStringList{"Surtir pedido", "", "No aceptar cheques"}));

    DialogoNotas d(nullptr, *db);
    QList<int> ofrecidas;
    // Takes the place of the window that asks which note to delete: it keeps the slots offered and
    // answers slot 1.
    d.elegir_nota = [&](QWidget*, const QStringList&, const QList<int>& indices) -> std::optional<int> {
        ofrecidas = indices;
        return 1;
    };
    {
        auto s = dialogos_qt::silenciar(false);  // "No" to the confirmation
        d.boton_eliminar->click();
    }
    EXPECT_EQ(db->get_notas_personalizadas().at(0), QStringLiteral("Surtir pedido"));
    {
        auto s = dialogos_qt::silenciar(true);
        d.boton_eliminar->click();
        ASSERT_EQ(s.registro().size(), 1);
        EXPECT_EQ(s.registro().at(0).mensaje, QStringLiteral("¿Eliminar esta nota?"));
    }
    // Only slots that hold text are offered, under their own numbers, so slot 2 is skipped.
    EXPECT_EQ(ofrecidas, (QList<int>{1, 3}));
    // Deleting empties the slot without moving the others, so "No aceptar cheques" is still in
    // slot 3.
    EXPECT_EQ(db->get_notas_personalizadas(), (QStringList{"", "", "No aceptar cheques"}));
    // The open window is rebuilt at once: slot 1 is a field again next to slot 2, and slot 3
    // remains a card.
    EXPECT_EQ(d.campos.keys(), (QList<int>{1, 2}));
    EXPECT_EQ(d.result(), 0) << "the notes window stays open";
}

TEST_F(Avisos, NotasSinNadaQueEliminarYTresEscritas) {
    {
        DialogoNotas d(nullptr, *db);
        bool abierto = false;
        d.elegir_nota = [&](QWidget*, const QStringList&, const QList<int>&) -> std::optional<int> {
            abierto = true;
            return std::nullopt;
        };
        auto s = dialogos_qt::silenciar();
        d.boton_eliminar->click();
        // With nothing to delete the question about which note must not appear, only the message.
        EXPECT_FALSE(abierto);
        ASSERT_EQ(s.registro().size(), 1);
        EXPECT_EQ(s.registro().at(0).mensaje, QStringLiteral("No hay notas guardadas para eliminar."));
    }
    db->set_notas_personalizadas({"a", "b", "c"});
    DialogoNotas d(nullptr, *db);
    EXPECT_TRUE(d.campos.isEmpty());
    EXPECT_EQ(d.tarjetas.size(), 3);
    // With the three slots taken there are no fields to read, so saving must write back the same
    // notes and not blank them.
    d.boton_guardar->click();
    EXPECT_TRUE(d.guardado());
    EXPECT_EQ(db->get_notas_personalizadas(), (QStringList{"a", "b", "c"}));
}

TEST(DialogoEliminarNota, EligeLaRanura) {
    DialogoEliminarNota d(nullptr, {"uno", "", "tres"}, {1, 3});
    ASSERT_EQ(d.botones.size(), 2);
    d.botones.at(1)->click();
    // The second button stands for slot 3: the answer is the slot number and not the position of
    // the button.
    EXPECT_EQ(d.elegida(), 3);
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

// Gaps between neighbouring buttons of one row (left to right), once the dialog is laid out.
QList<int> huecos(const QList<QPushButton*>& fila) {
    QList<int> r;
    // `QRect::right()` is the last pixel inside, hence the extra 1. A button at 0 with width 100
    // ends at 99, and with the next one at 106 the gap is 106 - 99 - 1 = 6.
    for (int i = 0; i + 1 < fila.size(); ++i) r << fila[i + 1]->geometry().left() - fila[i]->geometry().right() - 1;
    return r;
}

TEST_F(Avisos, LasNotasAbrenEnLaPrimeraLibreYSusBotonesNoSeTocan) {
    db->set_notas_personalizadas({QStringLiteral("Surtir pedido"), QString(), QString()});
    DialogoNotas d(nullptr, *db);
    d.show();
    // There is a focus widget only while a window is active, and a test window may not become
    // active by itself.
    QApplication::setActiveWindow(&d);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), d.campos.value(2));
    // Taken by its place among the children, so the text is checked next in case another button is
    // added after it.
    auto* cerrar = d.findChildren<QPushButton*>().last();
    ASSERT_EQ(cerrar->text(), QStringLiteral("Cerrar"));
    for (int hueco : huecos({d.boton_guardar, d.boton_eliminar, cerrar})) EXPECT_GE(hueco, 6);
}

TEST(DialogoTurnoAbierto, DosColumnasIgualesConAire) {
    DialogoTurnoAbierto d;
    d.show();
    QCoreApplication::processEvents();
    const auto& b = d.botones;
    EXPECT_EQ(b[0]->width(), b[1]->width());
    EXPECT_EQ(b[2]->width(), b[3]->width());
    // Buttons 0 and 1 form the upper row and 2 and 3 the lower one; equal widths across both rows
    // make the two columns line up.
    EXPECT_EQ(b[0]->width(), b[2]->width());
    for (QPushButton* boton : b)
        EXPECT_GE(boton->contentsRect().width(), boton->fontMetrics().horizontalAdvance(boton->text()))
            << boton->text().toStdString() << " is cut";
    for (int hueco : huecos({b[0], b[1]}) + huecos({b[2], b[3]})) EXPECT_GE(hueco, 8);
    // `bottom()` is also the last pixel inside, so the vertical gap needs the same 1 taken off.
    EXPECT_GE(b[2]->geometry().top() - b[0]->geometry().bottom() - 1, 8);
}

TEST(DialogoTurnoAbierto, CuatroRespuestasYEscape) {
    // The first three buttons accept with a choice. The fourth leaves the choice empty and returns
    // 0, the same outcome as Escape below.
    const struct { int boton; std::optional<QString> eleccion; int codigo; } casos[] = {
        {0, QStringLiteral("corte"), 1}, {1, QStringLiteral("solo_corte"), 1}, {2, QStringLiteral("cambiar"), 1},
        {3, std::nullopt, 0}};
    for (const auto& c : casos) {
        // A new dialog for each case, so that the choice of the previous one cannot pass for this
        // one's.
        DialogoTurnoAbierto d;
        ASSERT_EQ(d.botones.size(), 4);
        EXPECT_EQ(d.botones.at(c.boton)->text(), DialogoTurnoAbierto::OPCIONES().at(c.boton).texto);
        d.botones.at(c.boton)->click();
        EXPECT_EQ(d.eleccion(), c.eleccion);
        EXPECT_EQ(d.result(), c.codigo);
    }
    // The factory blue stays whatever the system colour.
    EXPECT_TRUE(DialogoTurnoAbierto::OPCIONES().at(1).fondo.compare(QStringLiteral("#1565c0"), Qt::CaseInsensitive) == 0);

    DialogoTurnoAbierto d;
    // `exec` blocks, so the key press is queued first and runs as soon as the dialog's own event
    // loop starts.
    QTimer::singleShot(0, &d, [&d] { QTest::keyClick(&d, Qt::Key_Escape); });
    EXPECT_EQ(d.exec(), 0);
    EXPECT_FALSE(d.eleccion().has_value());
}
