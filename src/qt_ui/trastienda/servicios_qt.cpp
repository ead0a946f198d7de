/*
 * Shows the list of services in the back office and lets the user add, edit and, where allowed,
 * delete them. registrar ties the screen to its key; the constructor sets the texts and then has
 * the base class build the page from the overrides for columns, search, footer and buttons.
 * Editing and deleting first read the selected row again through elegido_releido, so they work on
 * what the store holds now and not on what the list displayed. FormularioServicio writes to the
 * store itself and ends accepted only when that succeeded, which is the signal for the list to
 * refresh.
 */
#include "qt_ui/trastienda/servicios_qt.h"

#include "qt_ui/kit/campos_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/limites_qt.h"
#include "qt_ui/kit/marco_qt.h"
#include "store/database.h"
#include "store/utilidades.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace estilos_qt;
using tablas_qt::campo;

namespace servicios_qt {
void registrar(pantallas_qt::Registro& registro) {
    registro.pantalla(QStringLiteral("servicios"), [](const ContextoPantalla& c) {
        // es_admin becomes puede_eliminar, so a user who is not an administrator gets the screen
        // without a delete button.
        return pantallas_qt::pagina_de(new TabServicios(c, c.es_admin));
    });
}
}  // namespace servicios_qt

TabServicios::TabServicios(const ContextoPantalla& contexto, bool puede_eliminar)
    : PantallaDeFichas(contexto), puede_eliminar_(puede_eliminar) {
    titulo = QStringLiteral("💉  Servicios");
    ayuda_busqueda = QStringLiteral("(nombre del servicio)");
    // Must come last: the overrides that build the page belong to this class, and poner_botones
    // reads puede_eliminar_, which the initializer list has already set by now.
    armar();
}

QList<Columna> TabServicios::columnas() {
    // The column name is captured by value because the returned function is stored in the table's
    // columns and called long after this method has ended. Lower-casing the key makes "baño" and
    // "Baño" sort together.
    auto minusculas = [](const QString& columna) {
        return [columna](const Fila& f) { return QVariant(f.texto(columna).toLower()); };
    };
    auto monto = [](const QString& columna) {
        return [columna](const Fila& f) { return QVariant(utilidades::formatear_moneda(f.real(columna))); };
    };
    // Sort key for columns displayed as formatted text. Comparing the numbers keeps 20 before 100,
    // which an alphabetical order of the texts would reverse.
    auto real = [](const QString& columna) { return [columna](const Fila& f) { return QVariant(f.real(columna)); }; };
    return {
        {.etiqueta = QStringLiteral("ID"), .dibujar = campo(QStringLiteral("id")), .ancho = 60, .centrada = true},
        {.etiqueta = QStringLiteral("Nombre"), .dibujar = campo(QStringLiteral("nombre")), .ancho = 320,
         .ordenar = minusculas(QStringLiteral("nombre"))},
        {.etiqueta = QStringLiteral("Categoría"), .dibujar = campo(QStringLiteral("categoria")), .ancho = 180,
         .ordenar = minusculas(QStringLiteral("categoria")), .centrada = true},
        {.etiqueta = QStringLiteral("Costo"), .dibujar = monto(QStringLiteral("costo")), .ancho = 130,
         .ordenar = real(QStringLiteral("costo")), .centrada = true},
        {.etiqueta = QStringLiteral("Me cuesta"), .dibujar = monto(QStringLiteral("costo_estimado")), .ancho = 130,
         .ordenar = real(QStringLiteral("costo_estimado")), .centrada = true},
        {.etiqueta = QStringLiteral("Comisión"),
         .dibujar = [](const Fila& f) { return utilidades::_formato_descuento(f.real(QStringLiteral("comision_porcentaje"))); },
         .ancho = 110, .ordenar = real(QStringLiteral("comision_porcentaje")), .centrada = true},
        {.etiqueta = QStringLiteral("Dura"),
         .dibujar = [](const Fila& f) {
             // Zero means that no duration was recorded and shows as a dash, while 30 shows as "30
             // min". Sorting uses the raw number, so the dashes group together at the low end.
             const qint64 m = f.entero(QStringLiteral("duracion_minutos"));
             return m > 0 ? QStringLiteral("%1 min").arg(m) : QStringLiteral("—");
         },
         .ancho = 120, .ordenar = [](const Fila& f) { return QVariant(f.entero(QStringLiteral("duracion_minutos"))); },
         .centrada = true},
    };
}

Filas TabServicios::buscar(const QString& texto) { return db.buscar_servicios(texto.trimmed()); }

QString TabServicios::texto_pie(const Filas& filas) {
    // The plural "s" is left out for exactly one: "1 servicio", but "0 servicios" and "2
    // servicios".
    const auto n = filas.size();
    return QStringLiteral("%1 servicio%2").arg(n).arg(n == 1 ? QString() : QStringLiteral("s"));
}

void TabServicios::poner_botones(QHBoxLayout* b) {
    boton_agregar = boton_de_agregar(QStringLiteral("+ Agregar servicio"), [this] { agregar(); });
    boton_editar = boton_de_editar([this] { editar(); });
    b->addWidget(boton_agregar);
    b->addWidget(boton_editar);
    // Without permission the button is not created at all, so boton_eliminar is not assigned here
    // and code that uses it must allow for that.
    if (puede_eliminar_) {
        boton_eliminar = boton_de_eliminar([this] { eliminar(); });
        b->addWidget(boton_eliminar);
    }
}

// Gives nothing when there is no row to work on, and callers must then stop. The lookup by id
// fetches the whole row again, including changes made since the list was last filled.
std::optional<Fila> TabServicios::elegido_releido() {
    return releer_elegida(QStringLiteral("Selecciona un servicio primero."),
                          [this](qint64 id) { return db.obtener_servicio(id); });
}

void TabServicios::agregar() {
    FormularioServicio f(this, db);
    // exec() blocks until the form closes, so a form on the stack is enough. Cancelling changes
    // nothing in the store and needs no refresh.
    if (f.exec() == QDialog::Accepted) refrescar();
}

void TabServicios::editar() {
    const auto servicio = elegido_releido();
    if (!servicio) return;
    // Passing the row is what puts the form in edit mode; agregar() leaves it out.
    FormularioServicio f(this, db, servicio);
    if (f.exec() == QDialog::Accepted) refrescar();
}

void TabServicios::eliminar() {
    const auto servicio = elegido_releido();
    if (!servicio) return;
    // The question quotes the name just read from the store, so the user confirms the service as
    // it is now, even if it was renamed after the list was loaded.
    if (!dialogos_qt::askyesno(QStringLiteral("Confirmar"),
                               QStringLiteral("¿Eliminar '%1'?").arg(servicio->texto(QStringLiteral("nombre"))), this))
        return;
    db.eliminar_servicio(servicio->entero(QStringLiteral("id")));
    refrescar();
}

FormularioServicio::FormularioServicio(QWidget* padre, Database& db, const std::optional<Fila>& servicio)
    : FormularioDeFicha(padre, db, servicio) {
    const QString titulo = servicio ? QStringLiteral("Editar servicio") : QStringLiteral("Agregar servicio");
    auto* cuerpo = marco_qt::armar_marco(this, {.emoji = QStringLiteral("🧰"), .titulo = titulo, .ancho_minimo = 600});

    cuerpo->addWidget(marco_qt::etiqueta(QStringLiteral("Nombre del servicio *"), QStringLiteral("etiqueta")));
    ui.nombre = new QLineEdit(this);
    cuerpo->addWidget(ui.nombre);
    cuerpo->addWidget(marco_qt::etiqueta(servicios_qt::EJEMPLOS, QStringLiteral("ayuda")));

    cuerpo->addWidget(marco_qt::etiqueta(QStringLiteral("Costo *"), QStringLiteral("etiqueta")));
    ui.costo = campos_qt::campo_decimal(this);
    cuerpo->addWidget(ui.costo);

    auto* rejilla = new QGridLayout;
    rejilla->setHorizontalSpacing(12);
    ui.categoria = new QComboBox(this);
    ui.categoria->setEditable(true);
    // The blank first entry becomes the current one, so a new service starts without a category
    // instead of silently taking the first of the list. The box is editable, so other categories
    // can be typed.
    ui.categoria->addItem(QString());
    ui.categoria->addItems(utilidades::CATEGORIAS_SERVICIO);
    limites_qt::limitar(ui.nombre, utilidades::LARGO_NOMBRE);
    limites_qt::limitar(ui.categoria, utilidades::LARGO_NOMBRE);
    ui.costo_estimado = campos_qt::campo_decimal(this);
    // A percentage, hence the ceiling of 100 and no thousands separators.
    ui.comision = campos_qt::campo_decimal(this, {.maximo = 100.0, .separadores = false});
    ui.duracion = new QSpinBox(this);
    // Minutes, up to one full day (24 x 60). Zero stands for no duration, which the list shows as
    // a dash.
    ui.duracion->setRange(0, 1440);
    const QList<QPair<QString, QWidget*>> columnas{{QStringLiteral("Categoría"), ui.categoria},
                                                   {QStringLiteral("Me cuesta $"), ui.costo_estimado},
                                                   {QStringLiteral("Comisión %"), ui.comision},
                                                   {QStringLiteral("Dura (min)"), ui.duracion}};
    // Each pair fills one grid column, label in row 0 and field in row 1, and the equal stretch
    // gives the four the same share of the width. A further field only needs another pair in the
    // list above.
    for (int i = 0; i < columnas.size(); ++i) {
        rejilla->addWidget(marco_qt::etiqueta(columnas[i].first, QStringLiteral("etiqueta")), 0, i);
        rejilla->addWidget(columnas[i].second, 1, i);
        rejilla->setColumnStretch(i, 1);
    }
    cuerpo->addLayout(rejilla);

    auto* explicacion = marco_qt::etiqueta(
        QStringLiteral("«Me cuesta» es lo que sale del bolsillo del negocio: el frasco de la vacuna, la anestesia, el "
                       "shampoo. Sin ese dato el reporte de ganancias dice que el servicio deja el 100%, que no es "
                       "cierto."),
        QStringLiteral("ayuda"));
    explicacion->setWordWrap(true);
    cuerpo->addWidget(explicacion);

    // Runs after the ranges are set, because a spin box clamps the value it is given to the range
    // in force at that moment. For the same reason a stored duration of 2000 would load as 1440
    // and be saved so.
    if (servicio) {
        ui.nombre->setText(servicio->texto(QStringLiteral("nombre")));
        ui.costo->setValue(servicio->real(QStringLiteral("costo")));
        // On an editable box this sets the text even when the category is not among the entries,
        // so a category typed earlier is kept.
        ui.categoria->setCurrentText(servicio->texto(QStringLiteral("categoria")));
        ui.costo_estimado->setValue(servicio->real(QStringLiteral("costo_estimado")));
        ui.comision->setValue(servicio->real(QStringLiteral("comision_porcentaje")));
        ui.duracion->setValue(static_cast<int>(servicio->entero(QStringLiteral("duracion_minutos"))));
    }

    // The button calls guardar() and not accept(), so the dialog cannot end accepted without
    // having gone through the store.
    ui.guardar = marco_qt::boton(QStringLiteral("Guardar"), EXITO, [this] { guardar(); });
    cuerpo->addSpacing(8);
    cuerpo->addLayout(marco_qt::fila_de_botones(
        {ui.guardar, marco_qt::boton_neutro(QStringLiteral("Cancelar"), [this] { reject(); })}));
    ui.nombre->setFocus();
}

void FormularioServicio::guardar() {
    const QString nombre = ui.nombre->text().trimmed();
    const QString categoria = ui.categoria->currentText().trimmed();
    const double costo = ui.costo->value();
    const double estimado = ui.costo_estimado->value();
    const double comision = ui.comision->value();
    const int duracion = ui.duracion->value();
    try {
        // id_ tells the two modes apart: with an id the existing row is updated, without one a row
        // is created and its new id kept.
        if (id_) {
            db_.editar_servicio(*id_, nombre, costo,
                                {.categoria = categoria, .duracion_minutos = duracion, .comision_porcentaje = comision,
                                 .costo_estimado = estimado});
            guardado_id_ = id_;
        } else {
            guardado_id_ = db_.agregar_servicio(nombre, costo,
                                                {.categoria = categoria, .duracion_minutos = duracion,
                                                 .comision_porcentaje = comision, .costo_estimado = estimado});
        }
    } catch (const ErrorValidacion& e) {
        // The store reports rejected data by throwing. The form then stays open with everything
        // typed still in place, so the user can correct it and save again; other exceptions pass
        // through to the caller.
        dialogos_qt::showerror(QStringLiteral("Error de validación"), e.mensaje(), this);
        return;
    }
    accept();
}
