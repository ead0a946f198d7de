/*
 * Builds the two pickers the register uses to charge things that are not merchandise, and the rule
 * that decides whether such a line is already in the cart. Each picker reads its list from the
 * database as it opens; with nothing to choose it shows a notice and a close button, otherwise a
 * combo box and the add button. Confirming copies the chosen row into the dialog and accepts it,
 * and renglon() then turns that copy into a cart line. Until then renglon() gives nothing, so a
 * cancelled picker adds nothing.
 */
#include "qt_ui/mostrador/cobrables_qt.h"

#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/marco_qt.h"
#include "store/utilidades.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>

namespace cobrables_qt {

// The kind of `nuevo` decides which comparison is made. For a service, a missing employee and an
// empty one count as the same, so two lines of one service that both name nobody match, while the
// same service by two different employees stays as two lines.
bool mismo_renglon(const Renglon& item, const Renglon& nuevo) {
    if (nuevo.servicio_id) {
        // By service and employee, never by name: each one's commission stays theirs.
        return item.servicio_id == nuevo.servicio_id &&
               item.empleado_atendio.value_or(QString()) == nuevo.empleado_atendio.value_or(QString());
    }
    // Product lines are kept out even when the name is identical, so a consultation can never be
    // merged into merchandise that happens to share its name. Only the fields of `item` are tested
    // for this: `nuevo` is expected to be a line without product.
    return !item.producto_id && !item.servicio_id && item.nombre == nuevo.nombre;
}

}  // namespace cobrables_qt

_DialogoElegir::_DialogoElegir(QWidget* padre, const QString& titulo, const QString& emoji) : QDialog(padre) {
    cuerpo = marco_qt::armar_marco(this, {.emoji = emoji, .titulo = titulo, .ancho_minimo = 460});
}

QLabel* _DialogoElegir::etiqueta(const QString& texto, bool ayuda) {
    QLabel* l = marco_qt::etiqueta(texto, ayuda ? QStringLiteral("ayuda") : QStringLiteral("etiqueta"), this);
    l->setWordWrap(true);
    return l;
}

// Leaves boton_agregar null and never calls botonera(), so a picker that ends this way has no
// button leading to confirmar().
void _DialogoElegir::decir_que_falta(const QString& texto) {
    falta = marco_qt::etiqueta(texto, QString(), this);
    falta->setWordWrap(true);
    falta->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(estilos_qt::PELIGRO));
    cuerpo->addWidget(falta);
    cuerpo->addStretch(1);
    boton_cerrar = marco_qt::boton_cerrar(this);
    cuerpo->addLayout(marco_qt::fila_de_botones({boton_cerrar}));
}

void _DialogoElegir::botonera() {
    cuerpo->addStretch(1);
    // confirmar() is pure virtual in this class. The lambda reaches it on a click, when the
    // derived picker is fully built, so the override runs; calling it directly from a constructor
    // of this class would not work.
    boton_agregar = marco_qt::boton(QStringLiteral("Agregar a la venta"), estilos_qt::EXITO, [this] { confirmar(); });
    boton_cancelar = marco_qt::boton_neutro(QStringLiteral("Cancelar"), [this] { reject(); });
    boton_agregar->setDefault(true);
    cuerpo->addLayout(marco_qt::fila_de_botones({boton_agregar, boton_cancelar}));
}

DialogoElegirDoctor::DialogoElegirDoctor(QWidget* padre, Database& db, double costo_)
    : _DialogoElegir(padre, QStringLiteral("Consulta médica"), QStringLiteral("🩺")), costo(costo_) {
    auto* precio = etiqueta(QStringLiteral("Costo de consulta: %1").arg(utilidades::formatear_moneda(costo)));
    precio->setAlignment(Qt::AlignHCenter);
    cuerpo->addWidget(precio);
    cuerpo->addSpacing(10);
    doctores_ = db.listar_doctores();
    // Returning here leaves `lista` null, which is why confirmar() tests the pointer before it
    // asks for the index.
    if (doctores_.isEmpty()) {
        decir_que_falta(QStringLiteral("No hay doctores registrados. Agrega uno en la pantalla «Consulta / Dr.» "
                                       "antes de continuar."));
        return;
    }
    cuerpo->addWidget(etiqueta(QStringLiteral("Selecciona el doctor que atendió:")));
    lista = new QComboBox(this);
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

void DialogoElegirDoctor::confirmar() {
    if (!lista || lista->currentIndex() < 0) {
        dialogos_qt::showerror(QStringLiteral("Error"), QStringLiteral("Selecciona un doctor."), this);
        return;
    }
    // The combo box is filled in the order of doctores_ and never sorted, so its index is also the
    // row's index. Sorting or filtering one without the other would charge the wrong doctor's
    // consultation.
    resultado_ = doctores_.value(lista->currentIndex());
    accept();
}

std::optional<Renglon> DialogoElegirDoctor::renglon() const {
    if (!resultado_) return std::nullopt;
    Renglon r;
    r.nombre = QStringLiteral("Consulta médica - Dr. %1").arg(resultado_->texto(QStringLiteral("nombre_completo")));
    r.cantidad = 1;
    r.precio_unitario = costo;
    r.costo_unitario = 0.0;
    // A consultation has no stock. Infinity lets any finite quantity pass a comparison against the
    // stock available, without a special case for these lines.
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
    for (const Fila& s : servicios_)
        lista->addItem(QStringLiteral("%1 — %2").arg(s.texto(QStringLiteral("nombre")),
                                                      utilidades::formatear_moneda(s.real(QStringLiteral("costo")))));
    lista->setCurrentIndex(0);
    cuerpo->addWidget(lista);
    cuerpo->addSpacing(10);
    cuerpo->addWidget(etiqueta(QStringLiteral("¿Quién lo atendió? (opcional)")));
    empleados = new QComboBox(this);
    // The blank entry carries a null QVariant, and confirmar() tells nobody from somebody by that
    // null, not by the text.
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
    empleado_atendio_ = quien.isNull() ? std::nullopt : std::optional<QString>(quien.toString());
    accept();
}

// Unlike the consultation, the line carries servicio_id and the employee, the two values
// mismo_renglon() compares. Price and estimated cost come from the row read when the picker
// opened.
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
