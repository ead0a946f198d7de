/*
 * Drives the kit's field and screen helpers through real widgets: amount boxes that typing
 * overwrites, one-line text that turns line breaks into spaces, date fields, and dialogs, labels
 * and scroll areas that fit the room they get. The field tests install the event filter on qApp,
 * send clicks, keys or a paste to a window, and let the event loop run before reading the result.
 * The sizing tests pass a fixed screen rectangle where they expect exact numbers. The date test
 * changes the clock and the default locale, which the whole process shares, and undoes both at its
 * end.
 */
#include "qt_ui/kit/campos_qt.h"
#include "qt_ui/kit/pantalla_qt.h"
#include "store/reloj.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A window with a text field first (so focus can move), then an amount field and a date field.
struct Formulario {
    // The window is declared first because the fields below are created with it as parent in their
    // initialisers. It owns them, so the raw pointers are never deleted here.
    QWidget ventana;
    QLineEdit* texto = new QLineEdit(&ventana);
    QDoubleSpinBox* monto = new QDoubleSpinBox(&ventana);
    QDateEdit* fecha = new QDateEdit(QDate(2024, 5, 17), &ventana);
    Formulario() {
        auto* l = new QVBoxLayout(&ventana);
        l->addWidget(texto);
        l->addWidget(monto);
        l->addWidget(fecha);
        monto->setRange(0, 1000000);
        monto->setDecimals(2);
        monto->setGroupSeparatorShown(true);
        monto->setPrefix("$");
        monto->setValue(1050);
        ventana.show();
        // Focus events need an active window, so this wait comes before setFocus. A constructor
        // cannot use gtest's ASSERT macros, so a failure is recorded and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&ventana));
        texto->setFocus();
    }
    // The text of a spin box or date box lives in a child QLineEdit. A mouse click lands on that
    // child, so the tests send events to it and read the selection from it.
    QLineEdit* editor(QAbstractSpinBox* c) { return c->findChild<QLineEdit*>(); }
};

}  // namespace

TEST(Campos, ClicYTecleoReemplazanLaCantidad) {
    auto* filtro = campos_qt::que_las_cantidades_se_reemplacen(qApp);
    ASSERT_TRUE(filtro);
    EXPECT_EQ(campos_qt::que_las_cantidades_se_reemplacen(qApp), filtro) << "one filter, reused";

    Formulario f;
    ASSERT_EQ(f.monto->text(), "$1,050.00");
    QLineEdit* ed = f.editor(f.monto);
    QTest::mouseClick(ed, Qt::LeftButton, {}, QPoint(ed->width() / 2, ed->height() / 2));
    // Runs the event loop, so work queued by the click is finished before the selection is read.
    QTest::qWait(20);
    EXPECT_EQ(ed->selectedText(), "1,050.00") << "the whole number (Qt leaves the prefix out)";
    // With all of 1,050.00 selected the first key replaces it and the rest follow, giving 110.
    // Without the selection the digits would be inserted into the old number.
    QTest::keyClicks(ed, "110");
    EXPECT_DOUBLE_EQ(f.monto->value(), 110.0);

    // A second click into the focused field, then a drag over part of the number: the drag stands.
    QTest::mouseClick(ed, Qt::LeftButton, {}, QPoint(ed->width() / 2, ed->height() / 2));
    QTest::qWait(20);
    EXPECT_EQ(ed->selectedText(), f.monto->cleanText()) << "a plain click into a focused field selects it all";
    // Stands for the drag: two characters are selected and then the button is released. The
    // release must leave those two alone instead of widening the selection to the whole number.
    ed->setSelection(1, 2);
    QTest::mouseRelease(ed, Qt::LeftButton, {}, QPoint(ed->width() / 2, ed->height() / 2));
    QTest::qWait(20);
    EXPECT_EQ(ed->selectedText().size(), 2);
}

TEST(Campos, TabEnFechaYSoloLecturaNo) {
    campos_qt::que_las_cantidades_se_reemplacen(qApp);
    Formulario f;
    // Entering by keyboard is a separate path from clicking. QDateEdit by itself selects one
    // section on Tab; here the whole date must be selected.
    f.fecha->setFocus(Qt::TabFocusReason);
    QTest::qWait(20);
    EXPECT_EQ(f.editor(f.fecha)->selectedText(), f.fecha->text());

    f.texto->setFocus();
    f.monto->setReadOnly(true);
    QLineEdit* ed = f.editor(f.monto);
    QTest::mouseClick(ed, Qt::LeftButton, {}, QPoint(3, ed->height() / 2));
    QTest::qWait(20);
    EXPECT_TRUE(ed->selectedText().isEmpty()) << "a read-only box never selects by itself";
}

TEST(Pantalla, TamanosQueCaben) {
    using pantalla_qt::tamano_que_cabe;
    // The height loses 40 px to the window frame: 728 - 40 = 688, and the width is cut to 1366. In
    // the next case 220 - 40 = 180 is raised to the floor of 200. A size that already fits, 640 x
    // 480, comes back unchanged.
    EXPECT_EQ(tamano_que_cabe(nullptr, 1600, 900, QRect(0, 0, 1366, 728)), QSize(1366, 688));
    EXPECT_EQ(tamano_que_cabe(nullptr, 1600, 900, QRect(0, 0, 800, 220)), QSize(800, 200));
    EXPECT_EQ(tamano_que_cabe(nullptr, 640, 480, QRect(0, 0, 1366, 728)), QSize(640, 480));
    ASSERT_TRUE(pantalla_qt::area_disponible());
}

TEST(Pantalla, EncajarUnDialogoGrande) {
    QDialog d;
    d.setMinimumSize(800, 700);
    d.resize(900, 750);
    // The usable height is 600 - 40 = 560. The dialog's minimum height of 700 has to come down
    // with the maximum, since in Qt a minimum above the maximum wins. The minimum width of 800
    // fits in 1024 and is kept.
    pantalla_qt::encajar_en_la_pantalla(&d, 0, QRect(0, 0, 1024, 600));
    EXPECT_EQ(d.maximumSize(), QSize(1024, 560));
    EXPECT_EQ(d.minimumHeight(), 560);
    EXPECT_EQ(d.minimumWidth(), 800);
    EXPECT_LE(d.width(), 1024);
    EXPECT_LE(d.height(), 560);
    QDialog chico;
    pantalla_qt::encajar_en_la_pantalla(&chico, 50, QRect(0, 0, 300, 200));
    EXPECT_EQ(chico.maximumSize(), QSize(320, 240)) << "never below 320 x 240";
}

TEST(Pantalla, DialogoQueCabeSeAjustaUnaVez) {
    DialogoQueCabe d;
    d.setMinimumSize(3000, 2000);  // more than any screen here
    d.show();
    QTest::qWait(10);
    ASSERT_TRUE(d.ajustado());
    const QRect area = *pantalla_qt::area_disponible(&d);
    EXPECT_LE(d.width(), area.width());
    EXPECT_LE(d.height(), area.height() - pantalla_qt::ALTO_DEL_MARCO);
    d.hide();
    // Lifts the limits left from the first show. While a large minimum stands, resize cannot go
    // down to 500 x 300, and the second show would have no user size to respect.
    d.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    d.setMinimumSize(0, 0);
    d.resize(500, 300);  // the user's size
    d.show();
    QTest::qWait(10);
    EXPECT_EQ(d.size(), QSize(500, 300));
}

TEST(Pantalla, EtiquetaQueSeEncoge) {
    QWidget barra;
    auto* l = new QHBoxLayout(&barra);
    const QString nombre = "Veterinaria San Francisco de Asís <b>Sucursal</b> Centro Histórico";
    auto* e = new EtiquetaQueSeEncoge(nombre);
    l->addWidget(e);
    barra.resize(160, 40);
    barra.show();
    QTest::qWait(10);
    EXPECT_EQ(e->texto_completo(), nombre);
    EXPECT_TRUE(e->text().endsWith("…"));
    // The ellipsis is one QChar, so chopping one character leaves the part of the name that was
    // kept, which must be an unaltered beginning of it.
    EXPECT_TRUE(nombre.startsWith(e->text().chopped(1)));
    EXPECT_EQ(e->textFormat(), Qt::PlainText);
    EXPECT_TRUE(e->toolTip().contains("&lt;b&gt;Sucursal")) << "a tooltip that looks like markup is escaped";
    EXPECT_EQ(e->minimumSizeHint().width(), 24);
    // The hint is measured on the full name, not on the shortened text, so a layout with more room
    // can give the label its width back. The small minimum hint is what lets the layout squeeze
    // it.
    EXPECT_EQ(e->sizeHint().width(), e->fontMetrics().horizontalAdvance(nombre) + 6);
    barra.resize(2000, 40);
    QTest::qWait(10);
    EXPECT_EQ(e->text(), nombre);
    e->setText("Corto");
    EXPECT_EQ(e->toolTip(), "Corto");
    EXPECT_EQ(e->text(), "Corto");
    EtiquetaQueSeEncoge oculta(nombre);
    EXPECT_EQ(oculta.text(), nombre) << "hidden: the full text";
}

TEST(Pantalla, AreaConBarras) {
    auto* interior = new QWidget;
    interior->setMinimumSize(800, 100);
    // The area has no parent, so the test owns it, and the area in turn owns the widget placed in
    // it. Passing false turns the horizontal bar off; the default shows it when needed.
    std::unique_ptr<QScrollArea> a(pantalla_qt::area_con_barras(interior, false));
    EXPECT_EQ(a->widget(), interior);
    EXPECT_TRUE(a->widgetResizable());
    EXPECT_EQ(a->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(a->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(a->styleSheet(), "QScrollArea { background: transparent; border: 0; }");
    std::unique_ptr<QScrollArea> b(pantalla_qt::area_con_barras(new QWidget));
    EXPECT_EQ(b->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

TEST(Campos, UnMontoQueNoPuedeSerNegativoNoTomaElSignoMenos) {
    campos_qt::que_las_cantidades_se_reemplacen(qApp);
    QWidget ventana;
    auto* l = new QVBoxLayout(&ventana);
    auto* texto = new QLineEdit(&ventana);
    QDoubleSpinBox* monto = campos_qt::campo_decimal(&ventana, {.prefijo = QStringLiteral("$ ")});
    QDoubleSpinBox* saldo = campos_qt::campo_decimal(&ventana, {.prefijo = QStringLiteral("$ ")});
    // Whether the minus sign is accepted follows the field's minimum, even when that is changed
    // after the field was built.
    saldo->setMinimum(-1000);  // a field that does hold negatives keeps the sign
    l->addWidget(texto);
    l->addWidget(monto);
    l->addWidget(saldo);
    ventana.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&ventana));
    // For monto the sign is dropped wherever it is typed and the digits around it join: "-100"
    // gives 100 and "1-5" gives 15. For saldo the sign stays and is shown after the prefix.
    const struct {
        QDoubleSpinBox* campo;
        const char* tecleado;
        double valor;
        const char* visto;
    } casos[] = {
        {monto, "-100", 100, "$ 100.00"},
        {monto, "1-5", 15, "$ 15.00"},
        {monto, "250.5", 250.5, "$ 250.50"},
        {saldo, "-100", -100, "$ -100.00"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.tecleado);
        // Three cases share monto, so its earlier amount must be replaced on entry; otherwise
        // "1-5" would be typed into the 100.00 left by the case before.
        c.campo->setFocus();
        QTest::qWait(20);
        QTest::keyClicks(c.campo->findChild<QLineEdit*>(), QString::fromLatin1(c.tecleado));
        texto->setFocus();  // leaving the field settles what it shows
        QTest::qWait(20);
        EXPECT_DOUBLE_EQ(c.campo->value(), c.valor);
        EXPECT_EQ(c.campo->text(), QString::fromLatin1(c.visto));
    }
}

TEST(Campos, UnaLineaTomaSaltosYTabuladoresComoEspacios) {
    campos_qt::que_las_cantidades_se_reemplacen(qApp);
    Formulario f;
    // Each break character becomes one space, with no trimming or merging, so "\r\n" leaves two
    // spaces at the end. The Unicode line separator U+2028 counts as a break too.
    const struct {
        QString pegado, queda;
    } casos[] = {
        {"Amoxicilina\n500 mg", "Amoxicilina 500 mg"},
        {"Lote\tA-12", "Lote A-12"},
        {"Firulais\r\n", "Firulais  "},
        {QString::fromUtf8("Línea\u2028dos"), QString::fromUtf8("Línea dos")},
        {"sin cambios", "sin cambios"},
    };
    for (const auto& c : casos) {
        f.texto->clear();
        f.texto->setFocus();
        QTest::qWait(5);
        QApplication::clipboard()->setText(c.pegado);
        f.texto->paste();
        EXPECT_EQ(f.texto->text(), c.queda) << c.pegado.toStdString();
    }
    // The literal is split because a hex escape takes in all the hex digits after it: unsplit, the
    // letters b and c would become part of the character codes.
    EXPECT_EQ(campos_qt::en_una_linea("a\x0b" "b\x0c" "c"), "a b c");
}

TEST(Campos, FechaEnEspanolQueAbreEnHoyYGuardaLoTecleado) {
    // Fixes "today", so the dates expected below do not depend on the day the test runs.
    reloj::fijar(QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
    const QLocale antes;
    campos_qt::preparar_campos(qApp);
    EXPECT_EQ(QLocale().name(), "es_MX");
    QWidget w;
    // The day given equals the day that stands for empty, so the field shows its empty text
    // instead of 1900-01-01.
    auto* vacia = campos_qt::campo_fecha(&w, {.dia = QDate(1900, 1, 1), .vacia = QDate(1900, 1, 1), .texto_vacia = "— sin fecha —"});
    auto* normal = campos_qt::campo_fecha(&w);
    EXPECT_EQ(vacia->text(), "— sin fecha —");
    EXPECT_EQ(normal->date(), QDate(2026, 3, 10)) << "no date given: today";
    EXPECT_EQ(vacia->calendarWidget()->locale().monthName(3), "marzo");
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    vacia->setFocus();
    QTest::mouseClick(vacia, Qt::LeftButton, {}, QPoint(vacia->width() - 6, vacia->height() / 2));  // the arrow
    ASSERT_TRUE(vacia->calendarWidget()->isVisible());
    EXPECT_EQ(vacia->calendarWidget()->yearShown(), 2026) << "an empty date opens on today";
    EXPECT_EQ(vacia->calendarWidget()->monthShown(), 3);
    vacia->calendarWidget()->window()->hide();
    EXPECT_TRUE(vacia->sin_fecha()) << "opening the calendar picks nothing";

    vacia->setFocus();
    // Typed as into any date field (each full section moves on to the next).
    QTest::keyClicks(vacia, "20190503");
    EXPECT_EQ(vacia->date(), QDate(2019, 5, 3));
    normal->setFocus();
    // Only the year is typed over; month and day keep the values of the fixed today, giving
    // 2027-03-10.
    normal->setSelectedSection(QDateTimeEdit::YearSection);
    QTest::keyClicks(normal, "2027");
    EXPECT_EQ(normal->date(), QDate(2027, 3, 10));
    QLocale::setDefault(antes);
    reloj::soltar();
}
