/*
 * Lists the suppliers on a screen with search, and adds, edits and deactivates them. The screen
 * gives the base class its columns, rows, footer and buttons; actions on a selected supplier first
 * read it again from the database, and those that change data end in tras_cambio(), which reloads
 * the table and notifies the owner. The form builds its fields from CAMPOS, and the same order
 * decides the length limits and the position of each value when saving.
 */
#include "qt_ui/trastienda/proveedores_qt.h"

#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/documentos/historiales_qt.h"
#include "qt_ui/kit/limites_qt.h"
#include "qt_ui/kit/marco_qt.h"
#include "store/database.h"
#include "store/utilidades.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <iterator>

using namespace estilos_qt;
using tablas_qt::campo;

namespace proveedores_qt {

// Pairs of database column and label, in the order of the form. The order is a contract: guardar()
// takes the values by position (0 the name, 5 the notes) and the length limits follow it too, so
// moving or inserting an entry means changing both.
const QList<QPair<QString, QString>> CAMPOS{
    {QStringLiteral("nombre"), QStringLiteral("Nombre *")},
    {QStringLiteral("contacto"), QStringLiteral("Persona de contacto")},
    {QStringLiteral("telefono"), QStringLiteral("Teléfono")},
    {QStringLiteral("correo"), QStringLiteral("Correo")},
    {QStringLiteral("direccion"), QStringLiteral("Dirección")},
    {QStringLiteral("notas"), QStringLiteral("Notas")},
};

// Registers a function that builds the page, so the screen is created when that function is called
// and not here.
void registrar(pantallas_qt::Registro& registro) {
    registro.pantalla(QStringLiteral("proveedores"), [](const ContextoPantalla& c) {
        return pantallas_qt::pagina_de(new TabProveedores(c));
    });
}

}  // namespace proveedores_qt

namespace {
// Sort key that ignores case: compared by character code, "Zeta" would go before "acme", and in
// lower case it goes after.
tablas_qt::Valor minusculas(const QString& columna) {
    return [columna](const Fila& f) { return f.texto(columna).toLower(); };
}
}  // namespace

// The title and the search hint are set before armar(). The call is made here because, while a
// base constructor runs, virtual calls do not reach the overrides of this class.
TabProveedores::TabProveedores(const ContextoPantalla& contexto, std::function<void()> on_cambio)
    : PantallaDeFichas(contexto), on_cambio_(std::move(on_cambio)) {
    titulo = QStringLiteral("🚚  Proveedores");
    ayuda_busqueda = QStringLiteral("(nombre, contacto o teléfono)");
    armar();
}

QList<Columna> TabProveedores::columnas() {
    return {
        {.etiqueta = QStringLiteral("ID"), .dibujar = campo(QStringLiteral("id")), .ancho = 60, .centrada = true},
        {.etiqueta = QStringLiteral("Nombre"), .dibujar = campo(QStringLiteral("nombre")), .ancho = 240,
         .ordenar = minusculas(QStringLiteral("nombre"))},
        {.etiqueta = QStringLiteral("Contacto"), .dibujar = campo(QStringLiteral("contacto")), .ancho = 200,
         .ordenar = minusculas(QStringLiteral("contacto"))},
        {.etiqueta = QStringLiteral("Teléfono"), .dibujar = campo(QStringLiteral("telefono")), .ancho = 150,
         .ordenar = [](const Fila& f) { return f.texto(QStringLiteral("telefono")); }, .centrada = true},
        {.etiqueta = QStringLiteral("Correo"), .dibujar = campo(QStringLiteral("correo")), .ancho = 220,
         .ordenar = minusculas(QStringLiteral("correo"))},
        {.etiqueta = QStringLiteral("Dirección"), .dibujar = campo(QStringLiteral("direccion")), .ancho = 240,
         .ordenar = minusculas(QStringLiteral("direccion"))},
    };
}

// Spaces around the search text are dropped, so " acme " and "acme" search the same.
Filas TabProveedores::buscar(const QString& texto) { return db.buscar_proveedores(texto.trimmed()); }

// The plural ending depends on the count: 1 gives "1 proveedor", while 0 and 3 give "0
// proveedores" and "3 proveedores".
QString TabProveedores::texto_pie(const Filas& filas) {
    const auto n = filas.size();
    return QStringLiteral("%1 proveedor%2  ·  eliminar solo desactiva: su historial de compras se conserva")
        .arg(n)
        .arg(n == 1 ? QString() : QStringLiteral("es"));
}

void TabProveedores::poner_botones(QHBoxLayout* b) {
    boton_agregar = boton_de_agregar(QStringLiteral("+ Agregar proveedor"), [this] { agregar(); });
    boton_editar = boton_de_editar([this] { editar(); });
    boton_historial = boton(QStringLiteral("📜 Historial de compras"), PRIMARIO, [this] { historial(); });
    boton_eliminar = boton_de_eliminar([this] { eliminar(); });
    for (QPushButton* p : {boton_agregar, boton_editar, boton_historial, boton_eliminar}) b->addWidget(p);
}

void TabProveedores::al_doble_clic() { editar(); }

// Returns the selected supplier as it is now in the database, not as the table last drew it. The
// callers leave without doing anything when it comes back empty.
std::optional<Fila> TabProveedores::elegido_releido() {
    return releer_elegida(QStringLiteral("Selecciona un proveedor primero."),
                          [this](qint64 id) { return db.obtener_proveedor(id); });
}

// The table is reloaded first and the owner told afterwards, so this screen is already up to date
// when the callback runs. The callback is optional.
void TabProveedores::tras_cambio() {
    refrescar();
    if (on_cambio_) on_cambio_();
}

// A cancelled form changes nothing, so neither the reload nor the notice happens.
void TabProveedores::agregar() {
    FormularioProveedor f(this, db);
    if (f.exec() == QDialog::Accepted) tras_cambio();
}

void TabProveedores::editar() {
    const auto proveedor = elegido_releido();
    if (!proveedor) return;
    FormularioProveedor f(this, db, proveedor);
    if (f.exec() == QDialog::Accepted) tras_cambio();
}

void TabProveedores::historial() {
    const auto proveedor = elegido_releido();
    if (!proveedor) return;
    DialogoHistorialProveedor d(this, db, *proveedor);
    d.exec();
}

void TabProveedores::eliminar() {
    const auto proveedor = elegido_releido();
    if (!proveedor) return;
    const QString pregunta = QStringLiteral("¿Eliminar '%1'?\n\nQueda desactivado: su historial de compras se conserva.")
                                 .arg(proveedor->texto(QStringLiteral("nombre")));
    // The question names the supplier from the row just read, and a no leaves before the store is
    // touched.
    if (!dialogos_qt::askyesno(QStringLiteral("Confirmar"), pregunta, this)) return;
    db.eliminar_proveedor(proveedor->entero(QStringLiteral("id")), usuario_de(empleado_getter));
    tras_cambio();
}

// With a supplier the form edits it and starts with its values; without one the fields start empty
// and saving creates a new supplier.
FormularioProveedor::FormularioProveedor(QWidget* padre, Database& db, const std::optional<Fila>& proveedor)
    : FormularioDeFicha(padre, db, proveedor) {
    const QString titulo = proveedor ? QStringLiteral("Editar proveedor") : QStringLiteral("Agregar proveedor");
    auto* cuerpo = marco_qt::armar_marco(this, {.emoji = QStringLiteral("🚚"), .titulo = titulo, .ancho_minimo = 520});
    for (const auto& [columna, etiqueta] : proveedores_qt::CAMPOS) {
        cuerpo->addWidget(marco_qt::etiqueta(etiqueta, QStringLiteral("etiqueta")));
        auto* campo = new QLineEdit(this);
        if (proveedor) campo->setText(proveedor->texto(columna));
        cuerpo->addWidget(campo);
        // Appended in the order of CAMPOS, which keeps ui.campos[i] matched with entry i.
        ui.campos.append(campo);
    }
    // The store's limits, in the order of CAMPOS: a field stops where the store would refuse.
    using namespace utilidades;
    const int largos[] = {LARGO_NOMBRE, LARGO_NOMBRE, LARGO_TELEFONO, LARGO_TEXTO, LARGO_TEXTO, LARGO_TEXTO};
    // Stops at the shorter of the two lists, so a field added to CAMPOS without a length here
    // would be left without a limit rather than read past the array.
    for (qsizetype i = 0; i < ui.campos.size() && i < qsizetype(std::size(largos)); ++i)
        limites_qt::limitar(ui.campos[i], largos[i]);
    ui.guardar = marco_qt::boton(QStringLiteral("Guardar"), EXITO, [this] { guardar(); });
    // Makes Enter save the form.
    ui.guardar->setDefault(true);
    cuerpo->addSpacing(8);
    cuerpo->addLayout(marco_qt::fila_de_botones({ui.guardar, marco_qt::boton_neutro(QStringLiteral("Cancelar"), [this] { reject(); })}));
    ui.campos.first()->setFocus();
}

// Collects the trimmed values by position, then edits when id_ is set and adds otherwise. Either
// way guardado_id_ ends up with the id of the supplier saved.
void FormularioProveedor::guardar() {
    QStringList v;
    for (QLineEdit* c : ui.campos) v.append(c->text().trimmed());
    try {
        if (id_) {
            db_.editar_proveedor(*id_, v[0], {.contacto = v[1], .telefono = v[2], .correo = v[3], .direccion = v[4],
                                              .notas = v[5]});
            guardado_id_ = id_;
        } else {
            guardado_id_ = db_.agregar_proveedor(v[0], {.contacto = v[1], .telefono = v[2], .correo = v[3],
                                                        .direccion = v[4], .notas = v[5]});
        }
    } catch (const ErrorValidacion& e) {
        // The form stays open with the text as typed, so the user can correct it and save again;
        // accept() is reached only when the store took the data.
        dialogos_qt::showerror(QStringLiteral("Error de validación"), e.mensaje(), this);
        return;
    }
    accept();
}
