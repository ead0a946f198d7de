// Every entry form asks before dropping what was typed, and closes at once when nothing changed.
#include "comun/bd_temporal.h"
#include "qt_ui/ayuda_dialogos.h"

#include "qt_ui/clinica/agenda_qt.h"
#include "qt_ui/trastienda/catalogo_qt.h"
#include "qt_ui/kit/descarte_qt.h"
#include "qt_ui/trastienda/empleados_qt.h"
#include "qt_ui/clinica/expediente_qt.h"
#include "qt_ui/clinica/hospital_qt.h"
#include "qt_ui/trastienda/listas_compra_qt.h"
#include "qt_ui/clinica/personas_qt.h"
#include "qt_ui/mostrador/promociones_qt.h"
#include "qt_ui/trastienda/proveedores_qt.h"
#include "qt_ui/trastienda/servicios_qt.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

namespace {

using Fabrica = std::function<std::unique_ptr<QDialog>()>;

// Types into the first text input a person would reach (never a combo's or spin box's own line).
void tocar(QDialog* f) {
    // Changes one field and stops, since a single change must be enough to make the form ask.
    for (auto* linea : f->findChildren<QLineEdit*>()) {
        auto* dueno = linea->parentWidget();
        // Combos and spin boxes keep a line of their own inside, and an "x" typed there may be
        // refused or change no value.
        if (qobject_cast<QComboBox*>(dueno) || qobject_cast<QAbstractSpinBox*>(dueno)) continue;
        // isVisibleTo(f) asks whether the field would show along with the form, which leaves out
        // fields the form hides. Password fields are passed over by their echo mode.
        if (!linea->isVisibleTo(f) || !linea->isEnabled() || linea->isReadOnly() || linea->echoMode() != QLineEdit::Normal)
            continue;
        linea->setFocus();
        QTest::keyClicks(linea, QStringLiteral("x"));
        return;
    }
    // Forms without a free text field, such as one that asks just for a price, are changed through
    // their first number. A form with neither fails here by name.
    auto giros = f->findChildren<QAbstractSpinBox*>();
    ASSERT_FALSE(giros.isEmpty()) << f->metaObject()->className();
    giros.first()->stepUp();
}

// Gives null when the form has no such button, which the caller checks before clicking.
QPushButton* cancelar(QDialog* f) {
    for (auto* b : f->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Cancelar")) return b;
    return nullptr;
}

class Descarte : public BdTemporal {
protected:
    // The order follows the ids: the pet needs its owner, and the shopping list needs the product
    // it names.
    void SetUp() override {
        BdTemporal::SetUp();
        rosa = db->agregar_cliente(QStringLiteral("Rosa Díaz Luna"), QStringLiteral("5512345678"), {}, {});
        bola = db->agregar_mascota(rosa, QStringLiteral("Bola"), QStringLiteral("Gato"));
        suero = db->agregar_producto(QStringLiteral("SU-001"), QStringLiteral("Suero"), {}, QStringLiteral("Insumo"), 5, 9,
                                     1, 5, {}, {}, {});
        farma = db->agregar_proveedor(QStringLiteral("Farma"));
        lista = db->guardar_lista_compra(QStringLiteral("Semanal"),
                                         {{.producto_id = suero, .nombre_producto = QStringLiteral("Suero"), .cantidad = 2}});
    }
    // Reads the pet again at each call. The optional can be opened without a check because SetUp
    // has just created that pet.
    Fila mascota() { return *db->obtener_mascota(bola); }

    struct Caso {
        const char* nombre;
        Fabrica fabrica;
        // The usual change is typing into a field. A case whose data lives elsewhere brings its
        // own function.
        std::function<void(QDialog*)> cambiar = tocar;
    };
    // Returns recipes and not open forms: each form is built when its turn comes, so one case
    // cannot leave anything behind for the next.
    QList<Caso> casos() {
        Database& d = *db;
        // The forms are made without a parent, so the unique_ptr is their one owner and deletes
        // them at the end of each round.
        auto con = [](auto* p) { return std::unique_ptr<QDialog>(p); };
        return {
            {"cliente nuevo", [&d, con] { return con(new FormularioCliente(nullptr, d)); }},
            {"cliente editado", [&d, con, this] { return con(new FormularioCliente(nullptr, d, d.obtener_cliente(rosa))); }},
            {"mascota nueva", [&d, con] { return con(new FormularioMascota(nullptr, d)); }},
            {"mascota editada", [&d, con, this] { return con(new FormularioMascota(nullptr, d, mascota())); }},
            {"producto nuevo", [&d, con] { return con(new FormularioProducto(nullptr, d)); }},
            {"producto editado", [&d, con, this] { return con(new FormularioProducto(nullptr, d, d.obtener_producto(suero))); }},
            {"proveedor", [&d, con] { return con(new FormularioProveedor(nullptr, d)); }},
            {"servicio", [&d, con] { return con(new FormularioServicio(nullptr, d)); }},
            {"empleado", [&d, con] { return con(new FormularioEmpleado(nullptr, d)); }},
            {"cita", [&d, con] { return con(new FormularioCita(nullptr, d)); }},
            {"consulta", [&d, con, this] { return con(new DialogoConsulta(nullptr, d, mascota())); }},
            {"vacuna", [&d, con, this] { return con(new DialogoAplicacion(nullptr, d, mascota())); }},
            {"internamiento", [&d, con] { return con(new FormularioIngreso(nullptr, d)); }},
            {"precio de promoción",
             [con] { return con(new DialogoCambioDePrecio(nullptr, QStringLiteral("Suero"), 9, 5)); }},
            {"lista de compra", [&d, con] { return con(new DialogoEditarLista(nullptr, d)); }},
            // The rows of a list live outside its inputs; the search box is no part of the list.
            {"renglones de la lista", [&d, con, this] { return con(new DialogoEditarLista(nullptr, d, lista)); },
             [](QDialog* f) {
                 // The cast is sound because the factory of this same case builds that very type.
                 auto* editor = static_cast<DialogoEditarLista*>(f);
                 QTest::keyClicks(editor->ui.busqueda, QStringLiteral("sue"));
                 // True means the form would close without asking. It is checked before the list
                 // is emptied, to show that the search text does not count as a change.
                 ASSERT_TRUE(VigiaDeCambios::deja_cerrar(editor)) << "the search alone changes nothing";
                 ASSERT_EQ(editor->items().size(), 1);
                 // Empties the list without typing in any input, so the form will ask later only
                 // if its rows are compared as well.
                 editor->ui.vaciar->click();
                 ASSERT_TRUE(editor->items().isEmpty());
             }},
        };
    }
    qint64 rosa = 0, bola = 0, suero = 0, farma = 0, lista = 0;
};

TEST_F(Descarte, UnFormularioSinTocarSeCierraSinPreguntar) {
    for (const Caso& c : casos()) {
        SCOPED_TRACE(c.nombre);
        auto f = c.fabrica();
        f->show();
        // Questions would be answered No and recorded, so a form that asks without need fails
        // twice: it stays open and the record is not empty.
        auto silencio = dialogos_qt::silenciar(false);
        QTest::keyClick(f.get(), Qt::Key_Escape);
        EXPECT_FALSE(f->isVisible());
        EXPECT_EQ(f->result(), QDialog::Rejected);
        EXPECT_TRUE(silencio.registro().isEmpty());
    }
}

// Each form is changed once and then closed three ways with the answer No. The same form serves
// for all three, so each refusal must leave it open and still changed for the next.
TEST_F(Descarte, UnFormularioTocadoPreguntaAntesDeCerrarseYElNoLoDejaAbierto) {
    for (const Caso& c : casos()) {
        SCOPED_TRACE(c.nombre);
        auto f = c.fabrica();
        f->show();
        c.cambiar(f.get());
        // Esc, the close box and "Cancelar" each ask; No keeps the form and what it holds.
        const std::function<void()> cierres[] = {
            [&] { QTest::keyClick(f.get(), Qt::Key_Escape); },
            [&] { f->close(); },
            [&] {
                QPushButton* b = cancelar(f.get());
                ASSERT_NE(b, nullptr);
                b->click();
            },
        };
        for (const auto& cerrar : cierres) {
            // A new one for each way of closing, so that the text of an earlier question cannot
            // pass for this one's.
            CajaVista vista;
            {
                // Must be in place before the closing starts, since the question blocks until
                // somebody answers it. The inner block ends the watch before the results are
                // checked.
                AlMostrarse<QMessageBox> caja(responder(QMessageBox::No, &vista));
                cerrar();
            }
            // If the form closed without asking, no text was noted and this comparison fails.
            EXPECT_EQ(vista.texto, descarte_qt::PREGUNTA);
            EXPECT_TRUE(f->isVisible());
        }
        {
            AlMostrarse<QMessageBox> caja([](QMessageBox* m) {
                // No is the default, so a stray Enter keeps what was typed. Losing it takes a
                // deliberate Yes.
                EXPECT_EQ(m->defaultButton(), m->button(QMessageBox::No));
                m->button(QMessageBox::Yes)->click();
            });
            f->close();
        }
        EXPECT_FALSE(f->isVisible());
        EXPECT_EQ(f->result(), QDialog::Rejected);
    }
}

}  // namespace
