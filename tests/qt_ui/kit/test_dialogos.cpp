/*
 * Checks the program's message boxes, their silent mode and the guard that turns exceptions into
 * messages. A real box blocks its caller, so each test first schedules a callback that inspects
 * the box and closes it, and then makes the call that opens it. In silent mode no box appears:
 * calls return a fixed answer and are noted in a record, which is also how the guard's messages
 * are read. Silence ends with the object that began it, so the tests use blocks to limit it.
 */
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "store/errores.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace dialogos_qt;

namespace {

// Runs `mirar` on the first message box that opens, then closes it with `cerrar`.
void al_abrir_caja(std::function<void(QMessageBox*)> mirar) {
    // The timer fires once an event loop runs, and that is the loop of the box opened by the next
    // call. This function must therefore be called before the box is opened.
    QTimer::singleShot(0, [mirar] {
        // 200 rounds of 5 ms, about one second, for the box to become visible.
        for (int i = 0; i < 200; ++i) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* caja = qobject_cast<QMessageBox*>(w); caja && caja->isVisible()) {
                    // `mirar` has to close the box itself, since nothing here does it afterwards
                    // and the call that opened it would go on waiting.
                    mirar(caja);
                    return;
                }
            QTest::qWait(5);
        }
        ADD_FAILURE() << "no box opened";
    });
}

QString fondo_de(QAbstractButton* b) {
    const QString s = b->styleSheet();
    const int i = s.indexOf("background: ");
    // "background: " is 12 characters long and a colour such as "#c62828" is 7, so this cuts out
    // exactly the colour.
    return s.mid(i + 12, 7);
}

}  // namespace

// Title and message both count and capitals do not matter. The words are narrow: "se perderá" is
// destructive but "se pierde" is not, and "Quitar" does not count while "Eliminar" and "Vaciar"
// do.
TEST(Facade, PalabrasDeDestruccion) {
    struct Caso {
        const char* titulo;
        const char* mensaje;
        bool destruye;
    } casos[] = {
        {"Confirmar", "¿Eliminar 'Croquetas'?", true},
        {"Confirmar", "¿Vaciar el carrito?", true},
        {"Confirmar apertura de turno", "¿Abrir turno de caja con $500.00?", false},
        {"Confirmar", "¿Quitar este producto del carrito?", false},
        {"Aviso", "Los datos se perderá", true},
        {"Aviso", "Todos los cambios SE PERDERÁN", true},
        {"Importar", "Lo que hay ahora se pierde.", false},
        {"Borrar historial", "", true},
        {"Confirmar", "¿Quieres eliminarlo?", true},
        {"", "Esto es IRREVERSIBLE", true},
        {"Descartar cambios", "¿Descartar los cambios?", true},  // what was typed is gone
    };
    for (const auto& c : casos)
        EXPECT_EQ(de_las_que_no_se_vuelve(QString::fromUtf8(c.titulo), QString::fromUtf8(c.mensaje)), c.destruye)
            << c.titulo << " / " << c.mensaje;
}

TEST(Facade, PreguntaDestructivaRojoEnSiYNoPorOmision) {
    QWidget padre;
    // Shows that the callback really ran. Without it a call that returned false without opening a
    // box would pass.
    bool visto = false;
    al_abrir_caja([&](QMessageBox* caja) {
        visto = true;
        EXPECT_EQ(caja->windowTitle(), "Confirmar");
        EXPECT_EQ(caja->textFormat(), Qt::PlainText);
        auto* si = caja->button(QMessageBox::Yes);
        auto* no = caja->button(QMessageBox::No);
        ASSERT_TRUE(si && no);
        EXPECT_EQ(si->text(), "Sí");
        EXPECT_EQ(no->text(), "No");
        // Red marks the answer that destroys, so here "Sí" is red and "No" green. The harmless
        // question in the next test has them the other way round.
        EXPECT_EQ(fondo_de(si), "#c62828");
        EXPECT_EQ(fondo_de(no), "#2e7d32");
        EXPECT_EQ(caja->defaultButton(), no);
        EXPECT_EQ(caja->styleSheet(), estilos_qt::hoja()) << "a parent without a sheet gives the light sheet";
        QTest::keyClick(caja, Qt::Key_Return);  // Enter presses the default "No"
    });
    // The callback holds references to local variables, which is sound because this call does not
    // return until the box is closed.
    EXPECT_FALSE(askyesno("Confirmar", "¿Eliminar 'Firulais'?", &padre));
    EXPECT_TRUE(visto);
}

TEST(Facade, PreguntaInofensivaConSiPorOmision) {
    QWidget padre;
    // The parent gets a sheet different from the default, so the box can match it only by taking
    // it from the parent.
    padre.setStyleSheet(estilos_qt::hoja(true));
    al_abrir_caja([&](QMessageBox* caja) {
        auto* si = caja->button(QMessageBox::Yes);
        EXPECT_EQ(fondo_de(si), "#2e7d32");
        EXPECT_EQ(fondo_de(caja->button(QMessageBox::No)), "#c62828");
        EXPECT_EQ(caja->defaultButton(), si);
        EXPECT_EQ(caja->styleSheet(), estilos_qt::hoja(true)) << "the parent's own sheet";
        QTest::keyClick(caja, Qt::Key_Return);
    });
    EXPECT_TRUE(askyesno("Confirmar apertura de turno", "¿Abrir turno de caja con $500.00?", &padre, true));
}

TEST(Facade, CajasDeMensajeYReintento) {
    al_abrir_caja([](QMessageBox* caja) {
        EXPECT_EQ(caja->icon(), QMessageBox::Critical);
        ASSERT_TRUE(caja->button(QMessageBox::Ok));
        EXPECT_EQ(caja->button(QMessageBox::Ok)->text(), "Aceptar");
        EXPECT_EQ(caja->defaultButton(), caja->button(QMessageBox::Ok));
        // The tags are still in the text, so a name typed with markup appears as it was written
        // and is not formatted.
        EXPECT_EQ(caja->text(), "<b>Firulais</b>") << "shown as plain text";
        caja->button(QMessageBox::Ok)->click();
    });
    showerror("Error", "<b>Firulais</b>");
    // Each callback serves a single box, so a new one is scheduled before each call.
    al_abrir_caja([](QMessageBox* caja) {
        EXPECT_EQ(caja->icon(), QMessageBox::Warning);
        EXPECT_EQ(caja->button(QMessageBox::Retry)->text(), "Reintentar");
        EXPECT_EQ(caja->button(QMessageBox::Cancel)->text(), "Cancelar");
        // Cancel is the default, so a stray Enter does not try again.
        EXPECT_EQ(caja->defaultButton(), caja->button(QMessageBox::Cancel));
        EXPECT_TRUE(caja->button(QMessageBox::Retry)->styleSheet().isEmpty()) << "no Sí/No: not coloured";
        caja->button(QMessageBox::Retry)->click();
    });
    EXPECT_TRUE(askretrycancel("Sin conexión", "¿Intentar de nuevo?"));
    // Closing the box without choosing an answer counts as No.
    al_abrir_caja([](QMessageBox* caja) { caja->reject(); });  // closed with Escape/title bar
    EXPECT_FALSE(askyesno("Salir", "¿Salir?"));
}

TEST(Facade, SilencioRegistraYAnidaYCierraDialogos) {
    {
        // The argument is the answer that questions will receive. Calls without one, as in the
        // inner block, answer yes.
        auto s = silenciar(false);
        EXPECT_FALSE(askyesno("Confirmar", "¿Borrar?"));
        showinfo("Listo", "Se guardó.");
        {
            auto interno = silenciar();
            EXPECT_TRUE(askyesno("Otra", "¿Sí?"));
            EXPECT_TRUE(askretrycancel("R", "¿Otra vez?"));
            // The inner silence keeps its own record of two questions. They are missing from the
            // outer record, which goes on with "Tercera" once the inner one ends.
            EXPECT_EQ(interno.registro().size(), 2);
        }
        EXPECT_FALSE(askyesno("Tercera", ""));
        const QList<Registro> esperado{{"question", "Confirmar", "¿Borrar?"}, {"info", "Listo", "Se guardó."},
                                       {"question", "Tercera", ""}};
        EXPECT_EQ(s.registro(), esperado);

        QDialog d;
        EXPECT_EQ(d.exec(), QDialog::Rejected) << "a modal dialog returns at once";
        // The choosers act as if the user had cancelled and give no value.
        EXPECT_FALSE(elegir_color(nullptr, "#123456", "Color"));
        EXPECT_FALSE(pedir_archivo_para_abrir(nullptr, "Abrir"));
        EXPECT_FALSE(pedir_archivo_para_guardar(nullptr, "Guardar"));
        EXPECT_FALSE(pedir_carpeta(nullptr, "Carpeta"));
    }
    {
        auto s = silenciar(true, true);
        QDialog d;
        EXPECT_EQ(d.exec(), QDialog::Accepted);
        // The starting colour comes back as if accepted, rewritten in small letters: "#12AB56"
        // returns as "#12ab56".
        EXPECT_EQ(elegir_color(nullptr, "#12AB56", "Color"), QString("#12ab56"));
    }
    EXPECT_FALSE(en_silencio());
    // The exception destroys `s` on its way out, and that has to end the silence just as a normal
    // exit does.
    try {
        auto s = silenciar();
        throw std::runtime_error("x");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(en_silencio()) << "left also through a failure";
}

TEST(Facade, ElegirColorCancelado) {
    // Has its own search because the colour chooser is no QMessageBox: it takes whatever modal
    // window is active.
    QTimer::singleShot(0, [] {
        for (int i = 0; i < 200; ++i) {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                EXPECT_EQ(d->windowTitle(), "Color de la Caja");
                d->reject();
                return;
            }
            QTest::qWait(5);
        }
    });
    EXPECT_FALSE(elegir_color(nullptr, "#ffb74d", "Color de la Caja"));
}

TEST(Guardia, ErroresSeMuestranYNoSalen) {
    auto s = silenciar();
    QWidget ventana;
    // A validation message is shown word for word. The other errors are checked just for
    // containing their cause, so the text around it may change.
    a_salvo(&ventana, [] { throw ErrorValidacion("El nombre es obligatorio."); });
    a_salvo(&ventana, [] { throw ErrorIntegridad("UNIQUE constraint failed: empleados.usuario"); });
    a_salvo(&ventana, [] { throw std::runtime_error("disco lleno"); });
    // An int is no std::exception, so this passes only if the guard catches whatever is thrown.
    a_salvo(&ventana, [] { throw 42; });
    ASSERT_EQ(s.registro().size(), 4);
    EXPECT_EQ(s.registro()[0], (Registro{"error", "Error", "El nombre es obligatorio."}));
    EXPECT_TRUE(s.registro()[1].mensaje.contains("UNIQUE constraint failed"));
    EXPECT_TRUE(s.registro()[2].mensaje.contains("disco lleno"));
    EXPECT_EQ(s.registro()[3].tipo, "error");

    // A slot wrapped by protegido, reached through a real click.
    QPushButton b("x", &ventana);
    // An exception must not leave a slot, since Qt does not support one passing through its event
    // delivery. The wrapper turns it into a message before it gets there.
    QObject::connect(&b, &QPushButton::clicked, &b, protegido(&ventana, [] { throw ErrorValidacion("Sin stock."); }));
    QTest::mouseClick(&b, Qt::LeftButton);
    ASSERT_EQ(s.registro().size(), 5);
    EXPECT_EQ(s.registro()[4].mensaje, "Sin stock.");

    // What the application's notify does around a delivery.
    EXPECT_FALSE(entregar_a_salvo(&b, []() -> bool { throw std::runtime_error("evento"); }));
    EXPECT_TRUE(entregar_a_salvo(&b, [] { return true; }));
    ASSERT_EQ(s.registro().size(), 6);
    EXPECT_TRUE(s.registro()[5].mensaje.contains("evento"));
}
