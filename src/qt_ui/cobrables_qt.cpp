/*
 * Lets the user pick a consultation's doctor or a service and turns the choice into a sale line. A
 * shared base dialog builds the frame, and each subclass constructor reads its rows from the
 * database and then ends in one of two ways: the picker with its add button, or a notice that
 * there is nothing to pick. Confirming stores the chosen row and accepts the dialog; the caller
 * then asks renglon() for the line, which is empty if nothing was confirmed. mismo_renglon decides
 * whether a new line matches one already in the sale.
 */
#include "qt_ui/cobrables_qt.h"

#include "qt_ui/dialogos_qt.h"
#include "qt_ui/estilos_qt.h"
#include "qt_ui/iconos_qt.h"
#include "qt_ui/sistema_qt.h"
#include "store/utilidades.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>

namespace cobrables_qt {

// Service lines match on the service id plus the employee, and a missing employee equals an empty
// one through value_or. So service 4 by "ana" and service 4 with nobody stay apart, while two
// service 4 lines with nobody match. A line without a service id, such as a consultation, is
// matched by name.
bool mismo_renglon(const Renglon& item, const Renglon& nuevo) {
    if (nuevo.servicio_id) {
        // By service and employee, never by name: each one's commission stays theirs.
        return item.servicio_id == nuevo.servicio_id &&
               item.empleado_atendio.value_or(QString()) == nuevo.empleado_atendio.value_or(QString());
    }
    // Requiring both ids to be absent keeps a product or a service that happens to share the name
    // from being taken for the same line.
    return !item.producto_id && !item.servicio_id && item.nombre == nuevo.nombre;
}

}  // namespace cobrables_qt

_DialogoElegir::_DialogoElegir(QWidget* padre, const QString& titulo, const QString& emoji) : QDialog(padre) {
    setWindowTitle(titulo);
    iconos_qt::poner_icono_ventana(this, emoji);
    setModal(true);
    setMinimumWidth(460);
    // The outer layout has no margins so that the heading spans the full width; the padding
    // belongs to cuerpo, where the subclasses add their widgets.
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);
    auto* encabezado = new QLabel(QStringLiteral("%1  %2").arg(emoji, titulo), this);
    encabezado->setObjectName(QStringLiteral("encabezado"));
    // Plain text keeps Qt from guessing that a title containing angle brackets is rich text.
    encabezado->setTextFormat(Qt::PlainText);
    raiz->addWidget(encabezado);
    cuerpo = new QVBoxLayout;
    cuerpo->setContentsMargins(24, 18, 24, 20);
    cuerpo->setSpacing(6);
    raiz->addLayout(cuerpo);
}

// Creates the label without placing it: the caller must add it to cuerpo. The object name, "ayuda"
// or "etiqueta", is what a style sheet can select on.
QLabel* _DialogoElegir::etiqueta(const QString& texto, bool ayuda) {
    auto* l = new QLabel(texto, this);
    l->setObjectName(ayuda ? QStringLiteral("ayuda") : QStringLiteral("etiqueta"));
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    return l;
}

// The dead-end version of the dialog, with a message and a close button. The constructors return
// right after calling it, so the combo box and the add button are not created and the dialog can
// only be rejected.
void _DialogoElegir::decir_que_falta(const QString& texto) {
    falta = new QLabel(texto, this);
    falta->setTextFormat(Qt::PlainText);
    falta->setWordWrap(true);
    falta->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(estilos_qt::PELIGRO));
    cuerpo->addWidget(falta);
    cuerpo->addStretch(1);
    boton_cerrar = sistema_qt::_boton(QStringLiteral("Cerrar"), estilos_qt::FONDO_ALT, [this] { reject(); },
                                      QStringLiteral("#333333"));
    auto* fila = new QHBoxLayout;
    fila->addStretch(1);
    fila->addWidget(boton_cerrar);
    cuerpo->addLayout(fila);
    setStyleSheet(estilos_qt::hoja_de(parentWidget()));
}

// Must be called last, after the fields are in cuerpo, because it appends the stretch and the
// button row at the bottom. The add button runs the subclass's confirmar(), which decides whether
// to accept.
void _DialogoElegir::botonera() {
    cuerpo->addStretch(1);
    boton_agregar = sistema_qt::_boton(QStringLiteral("Agregar a la venta"), estilos_qt::EXITO, [this] { confirmar(); });
    boton_cancelar = sistema_qt::_boton(QStringLiteral("Cancelar"), estilos_qt::FONDO_ALT, [this] { reject(); },
                                        QStringLiteral("#333333"));
    // As the default button it also answers the Enter key.
    boton_agregar->setDefault(true);
    auto* fila = new QHBoxLayout;
    fila->setSpacing(8);
    fila->addStretch(1);
    fila->addWidget(boton_agregar);
    fila->addWidget(boton_cancelar);
    cuerpo->addLayout(fila);
    setStyleSheet(estilos_qt::hoja_de(parentWidget()));
}

DialogoElegirDoctor::DialogoElegirDoctor(QWidget* padre, Database& db, double costo_)
    : _DialogoElegir(padre, QStringLiteral("Consulta médica"), QStringLiteral("🩺")), costo(costo_) {
    auto* precio = etiqueta(QStringLiteral("Costo de consulta: %1").arg(utilidades::formatear_moneda(costo)));
    precio->setAlignment(Qt::AlignHCenter);
    cuerpo->addWidget(precio);
    cuerpo->addSpacing(10);
    // The rows are kept in a member because confirmar() looks the chosen one up again by its
    // position.
    doctores_ = db.listar_doctores();
    if (doctores_.isEmpty()) {
        decir_que_falta(QStringLiteral("No hay doctores registrados. Agrega uno en la pantalla «Consulta / Dr.» "
                                       "antes de continuar."));
        return;
    }
    cuerpo->addWidget(etiqueta(QStringLiteral("Selecciona el doctor que atendió:")));
    lista = new QComboBox(this);
    // One entry per row, in the same order, so combo index 2 is doctores_[2]. A placeholder entry
    // or a sorted combo would make confirmar() pick the wrong doctor.
    for (const Fila& d : doctores_) {
        const QString especialidad = d.texto(QStringLiteral("especialidad")).trimmed();
        lista->addItem(QStringLiteral("%1 — %2").arg(d.texto(QStringLiteral("nombre_completo")),
                                                      especialidad.isEmpty() ? QStringLiteral("Sin especialidad")
                                                                             : especialidad));
    }
    lista->setCurrentIndex(0);
    cuerpo->addWidget(lista);
    botonera();
}

// resultado_ is set just before accept(), so renglon() has a line to give only after a valid
// choice.
void DialogoElegirDoctor::confirmar() {
    if (!lista || lista->currentIndex() < 0) {
        dialogos_qt::showerror(QStringLiteral("Error"), QStringLiteral("Selecciona un doctor."), this);
        return;
    }
    resultado_ = doctores_.value(lista->currentIndex());
    accept();
}

// A consultation has neither a product id nor a service id. Its name carries the doctor, which is
// how mismo_renglon tells two doctors' consultations apart.
std::optional<Renglon> DialogoElegirDoctor::renglon() const {
    if (!resultado_) return std::nullopt;
    Renglon r;
    r.nombre = QStringLiteral("Consulta médica - Dr. %1").arg(resultado_->texto(QStringLiteral("nombre_completo")));
    r.cantidad = 1;
    r.precio_unitario = costo;
    r.costo_unitario = 0.0;
    // There is no stock behind a consultation, and infinity lets a comparison of quantity against
    // stock pass for every finite quantity.
    r.stock_disponible = std::numeric_limits<double>::infinity();
    return r;
}

DialogoElegirServicio::DialogoElegirServicio(QWidget* padre, Database& db)
    : _DialogoElegir(padre, QStringLiteral("Agregar servicio"), QStringLiteral("🧰")) {
    servicios_ = db.listar_servicios();
    if (servicios_.isEmpty()) {
        decir_que_falta(QStringLiteral("No hay servicios registrados. Agrega uno en la pantalla «Servicios» antes de "
                                       "continuar."));
        return;
    }
    cuerpo->addWidget(etiqueta(QStringLiteral("Selecciona el servicio:")));
    lista = new QComboBox(this);
    // Same rule as in the doctor picker: entries follow the order of servicios_, because
    // confirmar() uses the index.
    for (const Fila& s : servicios_)
        lista->addItem(QStringLiteral("%1 — %2").arg(s.texto(QStringLiteral("nombre")),
                                                      utilidades::formatear_moneda(s.real(QStringLiteral("costo")))));
    lista->setCurrentIndex(0);
    cuerpo->addWidget(lista);
    cuerpo->addSpacing(10);
    cuerpo->addWidget(etiqueta(QStringLiteral("¿Quién lo atendió? (opcional)")));
    empleados = new QComboBox(this);
    // The first entry carries a null QVariant, meaning that nobody was named. It is selected by
    // default, so a name is recorded only if the user picks one.
    empleados->addItem(QString(), QVariant());
    for (const Fila& e : db.listar_empleados_activos()) {
        const QString usuario = e.texto(QStringLiteral("usuario"));
        empleados->addItem(usuario, usuario);
    }
    empleados->setCurrentIndex(0);
    cuerpo->addWidget(empleados);
    cuerpo->addWidget(etiqueta(QStringLiteral("Se puede dejar vacío: en el mostrador a veces cobra alguien distinto de "
                                              "quien lo dio, y un hueco honesto vale más que un dato inventado."),
                               true));
    botonera();
}

void DialogoElegirServicio::confirmar() {
    if (!lista || lista->currentIndex() < 0) {
        dialogos_qt::showerror(QStringLiteral("Error"), QStringLiteral("Selecciona un servicio."), this);
        return;
    }
    resultado_ = servicios_.value(lista->currentIndex());
    const QVariant quien = empleados->currentData();
    // Tells the blank entry from a real user by its null data, not by its text.
    empleado_atendio_ = quien.isNull() ? std::nullopt : std::optional<QString>(quien.toString());
    accept();
}

// The service's price and its estimated cost go to separate fields: a costo of 150 with a
// costo_estimado of 40 gives precio_unitario 150 and costo_unitario 40. The employee travels with
// the line because mismo_renglon compares it.
std::optional<Renglon> DialogoElegirServicio::renglon() const {
    if (!resultado_) return std::nullopt;
    Renglon r;
    r.servicio_id = resultado_->entero(QStringLiteral("id"));
    r.nombre = resultado_->texto(QStringLiteral("nombre"));
    r.cantidad = 1;
    r.precio_unitario = resultado_->real(QStringLiteral("costo"));
    r.costo_unitario = resultado_->real(QStringLiteral("costo_estimado"));  // NULL reads 0.0
    r.stock_disponible = std::numeric_limits<double>::infinity();
    r.empleado_atendio = empleado_atendio_;
    return r;
}
