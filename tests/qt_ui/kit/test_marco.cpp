// The dialog frame of the kit: header, body, label and button makers.
#include "qt_ui/ayuda_dialogos.h"

#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/marco_qt.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

TEST(Marco, EncabezadoCuerpoYHojaDelPadre) {
    QWidget padre;
    padre.setStyleSheet(estilos_qt::hoja(true));
    QDialog d(&padre);
    // The call fills the dialog and returns the layout of its body, to which the caller adds its
    // own content. The margins given apply to that body, as checked at the end.
    QVBoxLayout* cuerpo = marco_qt::armar_marco(&d, {.emoji = "☎",
                                                      .titulo = "A quién llamar",
                                                      .subtitulo = "Refuerzos <b>y</b> revisiones",
                                                      .color = estilos_qt::PELIGRO,
                                                      .margenes = {28, 20, 28, 24},
                                                      .ancho_minimo = 480});
    EXPECT_EQ(d.windowTitle(), "A quién llamar");
    EXPECT_TRUE(d.isModal());
    // Runs the pending layout now, so that the width is read after the layout has had its chance
    // to change it.
    d.layout()->activate();
    EXPECT_EQ(d.minimumWidth(), 480);
    EXPECT_EQ(d.styleSheet(), padre.styleSheet());
    EXPECT_FALSE(d.windowIcon().isNull());
    // The labels are found by object name, the same names by which the style sheet selects them,
    // so renaming one would also lose its style.
    auto* titulo = d.findChild<QLabel*>("encabezado");
    auto* sub = d.findChild<QLabel*>("subtitulo");
    ASSERT_TRUE(titulo && sub);
    EXPECT_EQ(titulo->text(), "☎  A quién llamar");
    EXPECT_EQ(sub->text(), "Refuerzos <b>y</b> revisiones");
    EXPECT_EQ(sub->textFormat(), Qt::PlainText);
    EXPECT_TRUE(titulo->styleSheet().contains(estilos_qt::PELIGRO));
    EXPECT_TRUE(sub->styleSheet().contains(estilos_qt::PELIGRO));
    EXPECT_EQ(cuerpo->contentsMargins(), QMargins(28, 20, 28, 24));

    // A separate window title replaces the heading in the title bar, and without a subtitle no
    // label is made, not even an empty one.
    QDialog sin_sub;
    marco_qt::armar_marco(&sin_sub, {.emoji = "📝", .titulo = "Notas", .titulo_ventana = "Mis notas"});
    EXPECT_EQ(sin_sub.windowTitle(), "Mis notas");
    EXPECT_FALSE(sin_sub.findChild<QLabel*>("subtitulo"));
    EXPECT_EQ(sin_sub.styleSheet(), estilos_qt::hoja()) << "without a parent: the light sheet";
}

TEST(Marco, ElBotonPasaSiemprePorLaGuardia) {
    QDialog d;
    int veces = 0;
    auto* bien = marco_qt::boton("Guardar", estilos_qt::EXITO, [&] { ++veces; });
    auto* mal = marco_qt::boton("Fallar", estilos_qt::PELIGRO, [] { throw std::runtime_error("se rompió"); });
    // Three buttons go in but the row counts four items, because a stretch comes first and pushes
    // them to the right.
    auto* fila = marco_qt::fila_de_botones({bien, mal, marco_qt::boton_cerrar(&d)});
    // Adding the row to the dialog's layout makes the buttons children of the dialog, which then
    // deletes them.
    marco_qt::armar_marco(&d, {.titulo = "Prueba"})->addLayout(fila);
    EXPECT_EQ(fila->spacing(), 8);
    ASSERT_EQ(fila->count(), 4);
    EXPECT_TRUE(fila->itemAt(0)->spacerItem()) << "the buttons sit at the right end";
    EXPECT_EQ(bien->minimumHeight(), 34);
    EXPECT_EQ(bien->cursor().shape(), Qt::PointingHandCursor);

    // Must come before the clicks: the error message would otherwise open a modal box and wait for
    // someone to close it.
    auto silencio = dialogos_qt::silenciar();
    bien->click();
    // Qt doesn't support exceptions leaving a slot, so the button's wrapper catches this one and
    // turns it into an error message. The good click adds nothing to the record, which leaves one
    // entry.
    EXPECT_NO_THROW(mal->click());
    EXPECT_EQ(veces, 1);
    ASSERT_EQ(silencio.registro().size(), 1);
    EXPECT_EQ(silencio.registro()[0].tipo, "error");
    EXPECT_TRUE(silencio.registro()[0].mensaje.contains("se rompió"));
}

TEST(Marco, AyudaDelBotonSoloSiSeLaPide) {
    auto* con = marco_qt::boton("Abrir turno", estilos_qt::EXITO, [] {}, {.con_ayuda = true});
    auto* sin = marco_qt::boton("Abrir turno", estilos_qt::EXITO, [] {});
    // The help is looked up by the button's text; "Guardar" has none, so asking for it leaves the
    // tooltip empty.
    auto* sin_texto = marco_qt::boton("Guardar", estilos_qt::EXITO, [] {}, {.con_ayuda = true});
    EXPECT_TRUE(con->toolTip().startsWith("Empieza el día"));
    EXPECT_TRUE(sin->toolTip().isEmpty());
    EXPECT_TRUE(sin_texto->toolTip().isEmpty());
    // These buttons never get a parent, so nothing else would delete them.
    for (auto* b : {con, sin, sin_texto}) delete b;
}

TEST(Marco, EtiquetaDeTextoPlano) {
    std::unique_ptr<QLabel> l(marco_qt::etiqueta("<b>Rocky</b>", "etiqueta"));
    // Names typed by users may hold tags; the plain format shows them as written instead of
    // letting the label detect HTML.
    EXPECT_EQ(l->textFormat(), Qt::PlainText);
    EXPECT_EQ(l->objectName(), "etiqueta");
    EXPECT_EQ(l->text(), "<b>Rocky</b>");
}

TEST(AlMostrarse, FallaCuandoElDialogoNuncaAparecio) {
    // The failure is reported by the destructor, so the object has to live and die inside the
    // macro, which expects that failure and turns it into a pass.
    EXPECT_NONFATAL_FAILURE({ AlMostrarse<QMessageBox> nunca([](QMessageBox*) {}); }, "no QMessageBox appeared");
    CajaVista vista;
    {
        AlMostrarse<QMessageBox> una(responder(QMessageBox::Ok, &vista));
        dialogos_qt::showinfo("Aviso", "Hola");
        // showinfo returns once the handler has answered the box, so the count can be read here,
        // while the object still exists.
        EXPECT_EQ(una.veces, 1);
    }
    EXPECT_EQ(vista.titulo, "Aviso");
    EXPECT_EQ(vista.texto, "Hola");
}

}  // namespace
