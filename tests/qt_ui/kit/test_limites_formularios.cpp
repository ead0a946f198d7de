// Each form's text fields stop where the store would refuse the text, so a paste never reaches a refusal.
#include "comun/bd_temporal.h"

#include "qt_ui/clinica/agenda_qt.h"
#include "qt_ui/trastienda/catalogo_qt.h"
#include "qt_ui/trastienda/empleados_qt.h"
#include "qt_ui/clinica/expediente_qt.h"
#include "qt_ui/clinica/hospital_qt.h"
#include "qt_ui/trastienda/servicios_qt.h"
#include "store/utilidades.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <functional>
#include <memory>

namespace {

// Pastes `texto` where a person would (at the cursor) and gives back what the field then holds.
QString pegar(QWidget* campo, const QString& texto) {
    // A combo box is tested through its inner line edit. One that isn't editable has none, and the
    // null pointer then fails both casts and ends in the marker text below.
    if (auto* combo = qobject_cast<QComboBox*>(campo)) campo = combo->lineEdit();
    if (auto* linea = qobject_cast<QLineEdit*>(campo)) {
        // insert() works at the cursor and obeys the field's maximum length. The cursor stays
        // after the inserted text, so a second paste continues where the first ended.
        linea->insert(texto);
        return linea->text();
    }
    auto* caja = qobject_cast<QPlainTextEdit*>(campo);
    // The marker can't match an expected value, so a widget of another kind fails the comparison
    // instead of crashing the test.
    if (!caja) return QStringLiteral("<no es un campo de texto>");
    // QPlainTextEdit has no maximum length of its own, so the limit seen here has to be imposed by
    // the form's code.
    caja->insertPlainText(texto);
    return caja->toPlainText();
}

class LimitesFormularios : public BdTemporal {};

}  // namespace

TEST_F(LimitesFormularios, CadaCampoSeDetieneDondeElAlmacenRechazaria) {
    using namespace utilidades;
    // The records are made in order because each needs the one before: the client owns the pet,
    // and the pet is admitted for the stay. The consultation and the evolution note are opened on
    // the resulting rows.
    const qint64 rosa = db->agregar_cliente(QStringLiteral("Rosa Díaz"), QStringLiteral("5512345678"), {}, {});
    const qint64 bola = db->agregar_mascota(rosa, QStringLiteral("Bola"), QStringLiteral("Gato"));
    const Fila mascota = *db->obtener_mascota(bola);
    const Fila estancia = *db->obtener_internamiento(db->internar(bola));
    Database& d = *db;

    // The forms have no parent, so these pointers own them. They must outlive the table below,
    // which holds plain pointers to their fields.
    std::unique_ptr<FormularioProducto> producto(new FormularioProducto(nullptr, d));
    std::unique_ptr<FormularioServicio> servicio(new FormularioServicio(nullptr, d));
    std::unique_ptr<FormularioEmpleado> empleado(new FormularioEmpleado(nullptr, d));
    std::unique_ptr<FormularioCita> cita(new FormularioCita(nullptr, d));
    std::unique_ptr<DialogoConsulta> consulta(new DialogoConsulta(nullptr, d, mascota));
    std::unique_ptr<FormularioIngreso> ingreso(new FormularioIngreso(nullptr, d));
    std::unique_ptr<DialogoNotaEvolucion> nota(new DialogoNotaEvolucion(nullptr, d, estancia));

    // Each row pairs a field with the length constant from utilidades expected as its limit; the
    // text names the field when a check fails.
    const struct {
        const char* campo;
        QWidget* widget;
        int maximo;
    } casos[] = {
        {"producto: código", producto->ui.codigo, LARGO_NOMBRE},
        {"producto: nombre", producto->ui.nombre, LARGO_NOMBRE_PRODUCTO},
        {"producto: descripción", producto->ui.descripcion, LARGO_TEXTO},
        {"producto: categoría", producto->ui.categoria, LARGO_NOMBRE},
        {"producto: lote", producto->ui.lote, LARGO_NOMBRE},
        {"servicio: nombre", servicio->ui.nombre, LARGO_NOMBRE},
        {"servicio: categoría", servicio->ui.categoria, LARGO_NOMBRE},
        {"empleado: nombre", empleado->ui.nombre, LARGO_NOMBRE},
        {"empleado: usuario", empleado->ui.usuario, LARGO_USUARIO},
        {"cita: dueño", cita->ui.dueno, LARGO_NOMBRE},
        {"cita: teléfono", cita->ui.telefono, LARGO_TELEFONO},
        {"cita: notas", cita->ui.notas, LARGO_NOTAS},
        {"consulta: motivo", consulta->ui.textos.value(0), LARGO_NOTAS},
        {"consulta: indicaciones", consulta->ui.textos.value(4), LARGO_NOTAS},
        {"internamiento: área", ingreso->ui.area, LARGO_NOMBRE},
        {"internamiento: motivo", ingreso->ui.motivo, LARGO_NOTAS},
        {"bitácora: nota", nota->ui.nota, LARGO_NOTAS},
    };
    // The fields must start empty, since any text already there would use up part of the limit and
    // upset both comparisons.
    for (const auto& c : casos) {
        // value() on the consultation's list of texts gives null for a position that doesn't
        // exist, and this stops the test before such a field is used.
        ASSERT_NE(c.widget, nullptr) << c.campo;
        // What fits is kept whole; what a paste brings past the limit is dropped.
        EXPECT_EQ(pegar(c.widget, QString(c.maximo - 1, u'a')), QString(c.maximo - 1, u'a')) << c.campo;
        // One character of room is left, so the paste is cut rather than refused whole. With a
        // limit of 10, nine letters a are in the field, and of "bcd" just the b gets in, making
        // ten.
        EXPECT_EQ(pegar(c.widget, QStringLiteral("bcd")), QString(c.maximo - 1, u'a') + QStringLiteral("b")) << c.campo;
    }
}
