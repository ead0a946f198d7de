/*
 * Provides two list screens, one for clients and one for pets, and the dialogs that add or edit
 * one record of each. A screen fills its table by searching the store, and before it edits, opens
 * a history or deletes, it reads the chosen row again by id. A form built with a row edits that
 * row and one built without adds a new one; its guardar() sends the fields to the store and closes
 * the dialog only when the store takes them, which is the screen's cue to refresh. The pet form
 * can open the client form on top of itself to register an owner and select it.
 */
#include "qt_ui/clinica/personas_qt.h"

#include "qt_ui/kit/campos_qt.h"
#include "qt_ui/clinica/expediente_qt.h"
#include "qt_ui/kit/descarte_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/documentos/historiales_qt.h"
#include "qt_ui/kit/limites_qt.h"
#include "qt_ui/kit/listas_qt.h"
#include "qt_ui/kit/marco_qt.h"
#include "services/cfdi.h"
#include "store/database.h"
#include "store/reloj.h"
#include "store/utilidades.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

using namespace estilos_qt;
using tablas_qt::campo;

namespace personas_qt {

// Each text must end in exactly one sign after the number: the client form cuts the last character
// and parses the rest, so "7.5%" becomes 7.5. The texts are also matched against
// utilidades::_formato_descuento() when a client is edited, so a spelling that differs from its
// output would not be found there.
const QStringList OPCIONES_DESCUENTO_CLIENTE{QStringLiteral("0%"), QStringLiteral("5%"), QStringLiteral("7.5%"),
                                             QStringLiteral("10%")};

// Ties each screen to its key. The lambdas run when a screen is asked for, not here, and pass
// c.es_admin as puede_eliminar, which decides whether the screen gets its delete button.
void registrar(pantallas_qt::Registro& registro) {
    registro.pantalla(QStringLiteral("clientes"), [](const ContextoPantalla& c) {
        return pantallas_qt::pagina_de(new TabClientes(c, c.es_admin));
    });
    registro.pantalla(QStringLiteral("mascotas"), [](const ContextoPantalla& c) {
        return pantallas_qt::pagina_de(new TabMascotas(c, c.es_admin));
    });
}

}  // namespace personas_qt

namespace {

// Sort key that ignores case, so "ana" and "Ana" fall together. The column name is captured by
// copy because the returned function outlives this call.
tablas_qt::Valor minusculas(const QString& columna) {
    return [columna](const Fila& f) { return f.texto(columna).toLower(); };
}
// Sort key for text taken as it is, used for phones: they compare character by character, not as
// numbers, so "10" would come before "9".
tablas_qt::Valor texto_de(const QString& columna) {
    return [columna](const Fila& f) { return f.texto(columna); };
}

// Calls reject() through the dialog pointer, so a form that overrides it, as FormularioMascota
// does, can still refuse to close.
QPushButton* boton_cancelar(QDialog* d) {
    auto* b = marco_qt::boton(QStringLiteral("Cancelar"), FONDO_ALT, [d] { d->reject(); },
                              {.color_texto = QStringLiteral("#333333"), .alto = 36});
    return b;
}

// A caption above its input, in one cell of a form grid.
void celda(QGridLayout* grid, int fila, int columna, const QString& etiqueta, QWidget* campo,
           QWidget* debajo = nullptr) {
    auto* caja = new QVBoxLayout;
    caja->setSpacing(2);
    caja->addWidget(marco_qt::etiqueta(etiqueta, QStringLiteral("etiqueta")));
    caja->addWidget(campo);
    if (debajo) caja->addWidget(debajo);
    // Top alignment keeps the captions of a row level when one cell is taller than its neighbour,
    // as the species cell is with its help text below the input.
    grid->addLayout(caja, fila, columna, Qt::AlignTop);
}

// The grid comes back without a parent; the caller has to add it to a layout, which then owns it.
QGridLayout* rejilla() {
    auto* g = new QGridLayout;
    g->setHorizontalSpacing(16);
    g->setVerticalSpacing(4);
    return g;
}

// A catalogue list with a blank first entry; a stored code the catalogue lacks becomes an entry of its own
// so that saving never rewrites it.
void llenar_catalogo(QComboBox* lista, const cfdi::Catalogo& catalogo, const QString& guardado) {
    // The longest regime name would otherwise widen its column past the other one.
    lista->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    lista->setMinimumContentsLength(20);
    // The blank entry carries an empty string as its data, so leaving it selected saves an empty
    // code. Being the first one added, it is also the one selected until another is chosen.
    lista->addItem(QString(), QString());
    for (const auto& par : catalogo) lista->addItem(cfdi::texto_entrada(par), par.first);
    if (guardado.isEmpty()) return;
    // Looks for the stored code in the entries' data, not in their visible text. With ten
    // catalogue codes the entries run from 0 to 10 counting the blank one, so an unknown code is
    // appended as entry 11 and count() - 1 selects it.
    int i = lista->findData(guardado);
    if (i < 0) {
        lista->addItem(guardado, guardado);
        i = lista->count() - 1;
    }
    lista->setCurrentIndex(i);
}

}  // namespace

// ---- clients ----

TabClientes::TabClientes(const ContextoPantalla& contexto, bool puede_eliminar)
    : PantallaDeFichas(contexto), puede_eliminar_(puede_eliminar) {
    // The title, the search hint and puede_eliminar_ are all set before armar(), so whatever it
    // builds already finds them in place.
    titulo = QStringLiteral("👥  Clientes");
    ayuda_busqueda = QStringLiteral("(nombre, teléfono o correo)");
    armar();
}

// A column keeps what the cell draws apart from what it sorts by. Ids and discounts sort as
// numbers although they are drawn as text: as text, "10%" would come before "5%".
QList<Columna> TabClientes::columnas() {
    return {
        {.etiqueta = QStringLiteral("ID"), .dibujar = campo(QStringLiteral("id")), .ancho = 60,
         .ordenar = [](const Fila& f) { return QVariant(f.entero(QStringLiteral("id"))); }, .centrada = true},
        {.etiqueta = QStringLiteral("Nombre"), .dibujar = campo(QStringLiteral("nombre")), .ancho = 240,
         .ordenar = minusculas(QStringLiteral("nombre"))},
        {.etiqueta = QStringLiteral("Teléfono"), .dibujar = campo(QStringLiteral("telefono")), .ancho = 150,
         .ordenar = texto_de(QStringLiteral("telefono")), .centrada = true},
        {.etiqueta = QStringLiteral("Correo"), .dibujar = campo(QStringLiteral("correo")), .ancho = 240,
         .ordenar = minusculas(QStringLiteral("correo"))},
        {.etiqueta = QStringLiteral("Descuento"),
         .dibujar = [](const Fila& f) { return QVariant(utilidades::_formato_descuento(f.valor(QStringLiteral("descuento")))); },
         .ancho = 110, .ordenar = [](const Fila& f) { return QVariant(f.real(QStringLiteral("descuento"))); },
         .centrada = true},
        {.etiqueta = QStringLiteral("Tarjeta"),
         .dibujar = [](const Fila& f) {
             return QVariant(f.flag(QStringLiteral("tiene_tarjeta")) ? QStringLiteral("Sí") : QStringLiteral("No"));
         },
         .ancho = 90, .ordenar = [](const Fila& f) { return QVariant(f.entero(QStringLiteral("tiene_tarjeta"))); },
         .centrada = true},
        {.etiqueta = QStringLiteral("Dirección"), .dibujar = campo(QStringLiteral("direccion")), .ancho = 260,
         .ordenar = minusculas(QStringLiteral("direccion"))},
    };
}

// Surrounding blanks are dropped first, so a search made only of spaces is the same as an empty
// one.
Filas TabClientes::buscar(const QString& texto) { return db.buscar_clientes(texto.trimmed()); }

QString TabClientes::texto_pie(const Filas& filas) {
    const auto n = filas.size();
    // Only a count of one takes the singular: "1 cliente", but "0 clientes" and "2 clientes".
    return QStringLiteral("%1 cliente%2").arg(n).arg(n == 1 ? QString() : QStringLiteral("s"));
}

void TabClientes::poner_botones(QHBoxLayout* b) {
    boton_agregar = boton_de_agregar(QStringLiteral("+ Agregar cliente"), [this] { agregar(); });
    boton_editar = boton_de_editar([this] { editar(); });
    boton_historial = boton(QStringLiteral("📜 Historial de compras"), PRIMARIO, [this] { historial(); });
    for (QPushButton* p : {boton_agregar, boton_editar, boton_historial}) b->addWidget(p);
    // Without the permission no delete button is created and boton_eliminar is not assigned here,
    // so code that uses it has to allow for a screen without that button.
    if (puede_eliminar_) {
        boton_eliminar = boton_de_eliminar([this] { eliminar(); });
        b->addWidget(boton_eliminar);
    }
}

void TabClientes::al_doble_clic() { editar(); }

// Gives the chosen client as the store holds it now, not as the table loaded it, so a form or a
// question does not start from an old copy. The callers stop when it comes back empty.
std::optional<Fila> TabClientes::elegido_releido() {
    return releer_elegida(QStringLiteral("Selecciona un cliente primero."),
                          [this](qint64 id) { return db.obtener_cliente(id); });
}

void TabClientes::agregar() {
    FormularioCliente f(this, db);
    // exec() blocks until the dialog closes. Only an accepted form has written something, so a
    // cancelled one leaves the table as it was.
    if (f.exec() == QDialog::Accepted) refrescar();
}

void TabClientes::editar() {
    const auto cliente = elegido_releido();
    if (!cliente) return;
    // Passing the row is what puts the form in edit mode; agregar() leaves it out.
    FormularioCliente f(this, db, cliente);
    if (f.exec() == QDialog::Accepted) refrescar();
}

void TabClientes::historial() {
    const auto cliente = elegido_releido();
    if (!cliente) return;
    DialogoHistorialCliente d(this, db, *cliente);
    d.exec();
}

// The order matters: read again, ask with the current name, delete, refresh. The employee is
// looked up at the moment of deleting, so the deletion is passed to the store under whoever is
// active then. If the store throws, the refresh is skipped and the error goes on to the caller.
void TabClientes::eliminar() {
    const auto cliente = elegido_releido();
    if (!cliente) return;
    if (!dialogos_qt::askyesno(QStringLiteral("Confirmar"),
                               QStringLiteral("¿Eliminar '%1'?").arg(cliente->texto(QStringLiteral("nombre"))), this))
        return;
    db.eliminar_cliente(cliente->entero(QStringLiteral("id")), usuario_de(empleado_getter));
    refrescar();
}

// Builds the form for both uses. Without a client the fields start blank, the discount at its
// first entry and the card box unchecked; with one, each input is filled from the stored row.
FormularioCliente::FormularioCliente(QWidget* padre, Database& db, const std::optional<Fila>& cliente)
    : FormularioDeFicha(padre, db, cliente) {
    const QString titulo = cliente ? QStringLiteral("Editar cliente") : QStringLiteral("Agregar cliente");
    auto* cuerpo = marco_qt::armar_marco(
        this, {.emoji = QStringLiteral("👤"), .titulo = titulo, .margenes = {28, 20, 28, 24}, .ancho_minimo = 720});
    const auto valor = [&](const char* columna) { return cliente ? cliente->texto(QLatin1String(columna)) : QString(); };
    // A maximum of 0 means that no length is set here; the name, email and address receive theirs
    // near the end of the constructor.
    const auto linea = [&](const char* columna, int maximo = 0) {
        auto* l = new QLineEdit(valor(columna), this);
        if (maximo > 0) l->setMaxLength(maximo);
        return l;
    };

    ui.nombre = linea("nombre");
    ui.telefono = linea("telefono", 10);
    ui.correo = linea("correo");
    ui.direccion = linea("direccion");
    ui.rfc = linea("rfc");
    ui.codigo_postal = linea("codigo_postal_fiscal", 5);
    ui.regimen = new QComboBox(this);
    llenar_catalogo(ui.regimen, cfdi::REGIMENES_FISCALES, valor("regimen_fiscal"));
    ui.uso_cfdi = new QComboBox(this);
    llenar_catalogo(ui.uso_cfdi, cfdi::USOS_CFDI, valor("uso_cfdi"));

    ui.descuento = new QComboBox(this);
    for (const QString& o : personas_qt::OPCIONES_DESCUENTO_CLIENTE) ui.descuento->addItem(o, o.chopped(1).toDouble());
    if (cliente) {
        // The stored discount is matched by its formatted text, which avoids comparing doubles.
        // One that is not offered is added after the four options, at index 4, with its exact
        // stored number as data, so saving the form without touching the list keeps it.
        const QString guardado = utilidades::_formato_descuento(cliente->valor(QStringLiteral("descuento")));
        int i = ui.descuento->findText(guardado);
        if (i < 0) {  // a discount this form would not write: kept as it is
            ui.descuento->addItem(guardado, cliente->real(QStringLiteral("descuento")));
            i = ui.descuento->count() - 1;
        }
        ui.descuento->setCurrentIndex(i);
    }

    auto* g = rejilla();
    celda(g, 0, 0, QStringLiteral("Nombre *"), ui.nombre);
    celda(g, 0, 1, QStringLiteral("Teléfono * (10 dígitos)"), ui.telefono);
    celda(g, 1, 0, QStringLiteral("Correo"), ui.correo);
    celda(g, 1, 1, QStringLiteral("Dirección"), ui.direccion);
    celda(g, 2, 0, QStringLiteral("RFC (opcional, para facturar)"), ui.rfc);
    celda(g, 2, 1, QStringLiteral("Código postal fiscal (opcional, para facturar)"), ui.codigo_postal);
    celda(g, 3, 0, QStringLiteral("Régimen fiscal (opcional)"), ui.regimen);
    celda(g, 3, 1, QStringLiteral("Uso de CFDI (opcional)"), ui.uso_cfdi);
    celda(g, 4, 0, QStringLiteral("Descuento"), ui.descuento);
    // Equal stretch in both columns shares out the spare width evenly, whatever the inputs' own
    // size hints are.
    g->setColumnStretch(0, 1);
    g->setColumnStretch(1, 1);
    cuerpo->addLayout(g);

    cuerpo->addSpacing(12);
    ui.tiene_tarjeta = new QCheckBox(QStringLiteral("¿Cuenta con tarjeta?"), this);
    ui.tiene_tarjeta->setChecked(cliente && cliente->flag(QStringLiteral("tiene_tarjeta")));
    cuerpo->addWidget(ui.tiene_tarjeta);
    ui.etiqueta_tarjeta = marco_qt::etiqueta(QStringLiteral("Número de tarjeta *"), QStringLiteral("etiqueta"));
    cuerpo->addWidget(ui.etiqueta_tarjeta);
    ui.numero_tarjeta = linea("numero_tarjeta");
    cuerpo->addWidget(ui.numero_tarjeta);
    // Shows or hides the caption and the input together. Hiding does not clear the number:
    // guardar() hands over the text along with the state of the box.
    const auto mostrar_tarjeta = [this](bool si) {
        ui.etiqueta_tarjeta->setVisible(si);
        ui.numero_tarjeta->setVisible(si);
    };
    // The first state is applied by hand because the box was checked before the signal was
    // connected. It also keeps the focus out of this: only a later click moves it to the card
    // number, so the form opens on the name.
    mostrar_tarjeta(ui.tiene_tarjeta->isChecked());
    connect(ui.tiene_tarjeta, &QCheckBox::toggled, this, [this, mostrar_tarjeta](bool si) {
        mostrar_tarjeta(si);
        if (si) ui.numero_tarjeta->setFocus();
    });

    // The store's limits: a field stops where the store would refuse.
    limites_qt::limitar(ui.nombre, utilidades::LARGO_NOMBRE);
    limites_qt::limitar(ui.correo, utilidades::LARGO_TEXTO);
    limites_qt::limitar(ui.direccion, utilidades::LARGO_TEXTO);
    ui.guardar = marco_qt::boton(QStringLiteral("Guardar"), EXITO, [this] { guardar(); }, {.alto = 36});
    // Makes Enter save the form from its line inputs.
    ui.guardar->setDefault(true);
    cuerpo->addSpacing(20);
    cuerpo->addLayout(marco_qt::fila_de_botones({ui.guardar, boton_cancelar(this)}));
    ui.nombre->setFocus();
}

// Checks the card first, then gathers the fields and adds or edits. On a refusal the dialog stays
// open with everything typed still in it, so the user can correct and try again.
void FormularioCliente::guardar() {
    const bool tarjeta = ui.tiene_tarjeta->isChecked();
    const QString numero = ui.numero_tarjeta->text().trimmed();
    // Compared after trimming, so a number made only of blanks counts as empty. With the box
    // unchecked an empty number is accepted.
    if (tarjeta && numero.isEmpty()) {
        dialogos_qt::showerror(QStringLiteral("Error de validación"), QStringLiteral("Debes leer la tarjeta del cliente."),
                               this);
        return;
    }
    const QString nombre = ui.nombre->text().trimmed(), telefono = ui.telefono->text().trimmed(),
                  correo = ui.correo->text().trimmed(), direccion = ui.direccion->text().trimmed();
    const double descuento = ui.descuento->currentData().toDouble();
    // The tax id is stored in capitals however it was typed. For the two catalogues the code in
    // the entry's data is saved, not the longer text on display.
    const QString rfc = ui.rfc->text().trimmed().toUpper(), uso = ui.uso_cfdi->currentData().toString(),
                  regimen = ui.regimen->currentData().toString(), cp = ui.codigo_postal->text().trimmed();
    try {
        // id_ is set only when the form edits an existing client. Both branches leave the saved
        // row's id in guardado_id_, which lets the pet form select a client it has just
        // registered.
        if (id_) {
            db_.editar_cliente(*id_, nombre, telefono, correo, direccion,
                               {.descuento = descuento, .tiene_tarjeta = tarjeta, .numero_tarjeta = numero, .rfc = rfc,
                                .uso_cfdi = uso, .regimen_fiscal = regimen, .codigo_postal_fiscal = cp});
            guardado_id_ = id_;
        } else {
            // A second card for the same person splits their sales and pets: asked first (default No).
            if (const auto igual = db_.cliente_activo_igual(nombre, telefono);
                igual && !dialogos_qt::askyesno(QStringLiteral("Cliente repetido"),
                                                QStringLiteral("Ya existe un cliente «%1» con el teléfono %2. "
                                                               "¿Guardarlo de todos modos?")
                                                    .arg(igual->texto(QStringLiteral("nombre")), telefono),
                                                this))
                return;
            // Reached when no active client matches the name and phone, or when the user agreed to
            // save a second one. Answering No returns earlier, with the form still open and
            // nothing written.
            guardado_id_ = db_.agregar_cliente(nombre, telefono, correo, direccion,
                                               {.descuento = descuento, .tiene_tarjeta = tarjeta, .numero_tarjeta = numero,
                                                .rfc = rfc, .uso_cfdi = uso, .regimen_fiscal = regimen,
                                                .codigo_postal_fiscal = cp});
        }
    } catch (const ErrorValidacion& e) {
        dialogos_qt::showerror(QStringLiteral("Error de validación"), e.mensaje(), this);
        return;
    }
    accept();
}

// ---- pets ----

TabMascotas::TabMascotas(const ContextoPantalla& contexto, bool puede_eliminar)
    : PantallaTabla(contexto), puede_eliminar_(puede_eliminar) {
    titulo = QStringLiteral("🐾  Mascotas");
    ayuda_busqueda = QStringLiteral("(nombre, dueño, especie, raza o microchip)");
    armar();
}

QList<Columna> TabMascotas::columnas() {
    // Returns the raw value rather than a number, so that a pet with no weight can be told apart
    // from one weighing 0.
    const auto peso = [](const Fila& f) { return f.valor(QStringLiteral("peso_kg")); };
    return {
        {.etiqueta = QStringLiteral("ID"), .dibujar = campo(QStringLiteral("id")), .ancho = 60,
         .ordenar = [](const Fila& f) { return QVariant(f.entero(QStringLiteral("id"))); }, .centrada = true},
        {.etiqueta = QStringLiteral("Mascota"), .dibujar = campo(QStringLiteral("nombre")), .ancho = 170,
         .ordenar = minusculas(QStringLiteral("nombre"))},
        {.etiqueta = QStringLiteral("Especie"), .dibujar = campo(QStringLiteral("especie")), .ancho = 120,
         .ordenar = minusculas(QStringLiteral("especie")), .centrada = true},
        {.etiqueta = QStringLiteral("Raza"), .dibujar = campo(QStringLiteral("raza")), .ancho = 160,
         .ordenar = minusculas(QStringLiteral("raza"))},
        {.etiqueta = QStringLiteral("Sexo"), .dibujar = campo(QStringLiteral("sexo")), .ancho = 90,
         .ordenar = minusculas(QStringLiteral("sexo")), .centrada = true},
        {.etiqueta = QStringLiteral("Edad"),
         .dibujar = [](const Fila& f) {
             // The age is worked out from the birth date each time the cell is drawn, so it is not
             // a stored figure that grows old. No date gives an empty cell.
             const QString fecha = f.texto(QStringLiteral("fecha_nacimiento"));
             return QVariant(fecha.isEmpty() ? QString() : utilidades::edad_en_palabras(fecha));
         },
         .ancho = 130,
         .ordenar = [](const Fila& f) {
             // Sorts by a key made from the date instead of the words on display: as text, "10
             // años" would come before "2 años".
             return QVariant(utilidades::clave_orden_edad(f.texto(QStringLiteral("fecha_nacimiento"))));
         },
         .centrada = true, .muestra = QStringLiteral("88 años 11 meses")},
        {.etiqueta = QStringLiteral("Peso"),
         .dibujar = [peso](const Fila& f) { return QVariant(utilidades::formato_peso(peso(f))); }, .ancho = 100,
         .ordenar = [peso](const Fila& f) {
             // The key is a pair whose first part says whether the weight is unknown. A pet of 4.5
             // kg gives {0, 4.5} and one without weight {1, 0.0}; compared part by part, the
             // unknown ones stay together after every known weight instead of mixing with the
             // lightest.
             bool ok = false;
             const double kg = peso(f).toDouble(&ok);
             const bool sin = peso(f).isNull() || !ok;
             return QVariant(QVariantList{sin ? 1 : 0, sin ? 0.0 : kg});
         },
         .centrada = true},
        {.etiqueta = QStringLiteral("Teléfono"), .dibujar = campo(QStringLiteral("duenio_telefono")), .ancho = 140,
         .ordenar = texto_de(QStringLiteral("duenio_telefono")), .centrada = true},
        {.etiqueta = QStringLiteral("Dueño"), .dibujar = campo(QStringLiteral("duenio")), .ancho = 220,
         .ordenar = minusculas(QStringLiteral("duenio"))},
    };
}

Filas TabMascotas::buscar(const QString& texto) { return db.buscar_mascotas(texto.trimmed()); }

QString TabMascotas::texto_pie(const Filas& filas) {
    const auto n = filas.size();
    return QStringLiteral("%1 mascota%2").arg(n).arg(n == 1 ? QString() : QStringLiteral("s"));
}

void TabMascotas::poner_botones(QHBoxLayout* b) {
    boton_agregar = boton_de_agregar(QStringLiteral("+ Agregar mascota"), [this] { agregar(); });
    boton_editar = boton_de_editar([this] { editar(); });
    boton_historia = boton(QStringLiteral("📋 Historia clínica"), PRIMARIO, [this] { historia(); });
    for (QPushButton* p : {boton_agregar, boton_editar, boton_historia}) b->addWidget(p);
    if (puede_eliminar_) {
        boton_baja = boton_de_eliminar([this] { dar_de_baja(); }, QStringLiteral("Dar de baja"));
        b->addWidget(boton_baja);
    }
}

void TabMascotas::al_doble_clic() { editar(); }

// Comes back empty after a notice when nothing is selected; otherwise it returns whatever the
// store finds for that id. Callers must therefore test the result before using it.
std::optional<Fila> TabMascotas::elegido_releido() {
    const auto elegida = fila_elegida();
    if (!elegida) {
        dialogos_qt::showinfo(QStringLiteral("Aviso"), QStringLiteral("Selecciona una mascota primero."), this);
        return std::nullopt;
    }
    return db.obtener_mascota(elegida->entero(QStringLiteral("id")));
}

void TabMascotas::agregar() {
    FormularioMascota f(this, db);
    if (f.exec() == QDialog::Accepted) refrescar();
}

void TabMascotas::editar() {
    const auto mascota = elegido_releido();
    if (!mascota) return;
    FormularioMascota f(this, db, mascota);
    if (f.exec() == QDialog::Accepted) refrescar();
}

// Opens the pet's clinical record and refreshes the table afterwards whether or not it failed,
// unlike the forms, which refresh only when accepted.
void TabMascotas::historia() {
    const auto mascota = elegido_releido();
    if (!mascota) return;
    // A consultation may have changed the weight, whatever else happened inside. The refresh runs here,
    // never from a destructor: a storage error then reaches the button's guard and is shown.
    std::exception_ptr falla;
    try {
        // abrir_expediente() returns something callable, and the second pair of brackets is the
        // call that opens the record.
        expediente_qt::abrir_expediente()(this, db, *mascota);
    } catch (...) {
        falla = std::current_exception();
    }
    refrescar();
    // The failure is thrown again only once the table is up to date. If refrescar() throws first,
    // its own error is the one that leaves and the earlier one is dropped.
    if (falla) std::rethrow_exception(falla);
}

void TabMascotas::dar_de_baja() {
    // Read again before asking, so the question shows the pet's current name and the id comes from
    // that same row.
    const auto mascota = elegido_releido();
    if (!mascota) return;
    const QString pregunta = QStringLiteral("¿Dar de baja a '%1'?\n\nSu historial y sus ventas se conservan.")
                                 .arg(mascota->texto(QStringLiteral("nombre")));
    if (!dialogos_qt::askyesno(QStringLiteral("Confirmar"), pregunta, this)) return;
    db.eliminar_mascota(mascota->entero(QStringLiteral("id")), usuario_de(empleado_getter));
    refrescar();
}

// Escape, the window's close button and Cancel all end up in this override, so the watcher can
// stop any of them. A successful save closes through accept() and is not asked about.
void FormularioMascota::reject() {
    if (VigiaDeCambios::deja_cerrar(this)) QDialog::reject();
}

// Builds the form for adding or editing. original_ keeps the row as it was loaded, because
// guardar() needs the stored weight to tell whether the user changed it.
FormularioMascota::FormularioMascota(QWidget* padre, Database& db, const std::optional<Fila>& mascota)
    : QDialog(padre), db_(db), original_(mascota) {
    // The pointer is not kept: reject() reaches the watcher through deja_cerrar(), giving it only
    // the form.
    new VigiaDeCambios(this);
    if (mascota) id_ = mascota->entero(QStringLiteral("id"));
    const QString titulo = mascota ? QStringLiteral("Editar mascota") : QStringLiteral("Agregar mascota");
    auto* cuerpo = marco_qt::armar_marco(
        this, {.emoji = QStringLiteral("🐾"), .titulo = titulo, .margenes = {28, 20, 28, 24}, .ancho_minimo = 720});
    const auto valor = [&](const char* columna) { return mascota ? mascota->texto(QLatin1String(columna)) : QString(); };

    cuerpo->addWidget(marco_qt::etiqueta(QStringLiteral("Dueño *"), QStringLiteral("etiqueta")));
    auto* fila_duenio = new QHBoxLayout;
    ui.duenio = new QComboBox(this);
    // Sized by a fixed length: measuring every one of thousands of entries would cost the opening.
    ui.duenio->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ui.duenio->setMinimumContentsLength(24);
    // With uniform sizes the view measures one row and applies it to the rest, which matters with
    // a long client list. The cast gives null for another kind of view, and the hint is then
    // skipped.
    if (auto* lista = qobject_cast<QListView*>(ui.duenio->view())) lista->setUniformItemSizes(true);
    ui.nuevo_duenio = marco_qt::boton(QStringLiteral("+"), EXITO, [this] { nuevo_duenio(); }, {.hover = EXITO_OSCURO});
    ui.nuevo_duenio->setFixedWidth(44);
    fila_duenio->addWidget(ui.duenio, 1);
    fila_duenio->addWidget(ui.nuevo_duenio);
    cuerpo->addLayout(fila_duenio);
    // Must run after the owner box exists. A new pet passes no id, so the first client listed is
    // selected.
    llenar_duenios(mascota ? mascota->entero_opt(QStringLiteral("cliente_id")) : std::nullopt);

    ui.nombre = new QLineEdit(valor("nombre"), this);
    ui.especie = new QComboBox(this);
    ui.especie->setEditable(true);
    ui.especie->addItems(utilidades::ESPECIES);
    // Has to follow addItems(), because filling an empty box selects its first entry. Setting the
    // text afterwards leaves a new pet with a blank species instead of the first one on the list.
    ui.especie->setEditText(valor("especie"));
    auto* ayuda = marco_qt::etiqueta(QStringLiteral("¿No está? Escríbela: este campo se puede teclear."),
                                     QStringLiteral("ayuda"));
    ui.raza = new QLineEdit(valor("raza"), this);
    ui.sexo = new QComboBox(this);
    ui.sexo->addItem(QString());
    ui.sexo->addItems(utilidades::SEXOS);
    // Index 0 is the blank entry, already selected, and -1 means no match, so only a higher index
    // needs selecting.
    if (const int i = ui.sexo->findText(valor("sexo")); i > 0) ui.sexo->setCurrentIndex(i);

    // SIN_FECHA is the date that stands for none: the field starts on it and guardar() turns it
    // back into an empty text.
    ui.nacimiento = campos_qt::campo_fecha(this, {.dia = personas_qt::SIN_FECHA,
                                                  .vacia = personas_qt::SIN_FECHA,
                                                  .texto_vacia = QStringLiteral("— sin fecha —")});
    // A date written yyyy-MM-dd takes ten characters, so anything after them, such as a time, is
    // ignored. If those ten do not form a date, the field stays without one.
    if (const auto fecha = utilidades::_fecha_iso(QStringView(valor("fecha_nacimiento")).left(10)))
        ui.nacimiento->setDate(*fecha);

    ui.peso = campos_qt::campo_decimal(this, {.maximo = 500, .decimales = 2, .separadores = false});
    // Qt shows this text in place of the number while the box is at its minimum. guardar() in turn
    // saves a value of 0 as no weight.
    ui.peso->setSpecialValueText(QStringLiteral("— sin peso —"));
    if (mascota) ui.peso->setValue(mascota->real(QStringLiteral("peso_kg")));
    ui.color_senas = new QLineEdit(valor("color_senas"), this);
    ui.microchip = new QLineEdit(valor("microchip"), this);

    auto* g = rejilla();
    celda(g, 0, 0, QStringLiteral("Nombre *"), ui.nombre);
    celda(g, 0, 1, QStringLiteral("Especie *"), ui.especie, ayuda);
    celda(g, 1, 0, QStringLiteral("Raza"), ui.raza);
    celda(g, 1, 1, QStringLiteral("Sexo"), ui.sexo);
    celda(g, 2, 0, QStringLiteral("Fecha de nacimiento"), ui.nacimiento);
    celda(g, 2, 1, QStringLiteral("Peso (kg)"), ui.peso);
    celda(g, 3, 0, QStringLiteral("Color y señas"), ui.color_senas);
    celda(g, 3, 1, QStringLiteral("Microchip"), ui.microchip);
    g->setColumnStretch(0, 1);
    g->setColumnStretch(1, 1);
    cuerpo->addSpacing(12);
    cuerpo->addLayout(g);

    cuerpo->addSpacing(12);
    ui.esterilizado = new QCheckBox(QStringLiteral("Esterilizado / esterilizada"), this);
    ui.esterilizado->setChecked(mascota && mascota->flag(QStringLiteral("esterilizado")));
    cuerpo->addWidget(ui.esterilizado);
    cuerpo->addSpacing(8);
    cuerpo->addWidget(marco_qt::etiqueta(QStringLiteral("Alergias"), QStringLiteral("etiqueta")));
    ui.alergias = new QPlainTextEdit(valor("alergias"), this);
    ui.alergias->setFixedHeight(64);
    cuerpo->addWidget(ui.alergias);
    cuerpo->addWidget(marco_qt::etiqueta(QStringLiteral("Notas"), QStringLiteral("etiqueta")));
    ui.notas = new QPlainTextEdit(valor("notas"), this);
    ui.notas->setFixedHeight(80);
    cuerpo->addWidget(ui.notas);

    // The store's limits: a field stops where the store would refuse, and no birth date after today.
    limites_qt::limitar(ui.nombre, utilidades::LARGO_NOMBRE);
    limites_qt::limitar(ui.especie, utilidades::LARGO_NOMBRE);
    limites_qt::limitar(ui.raza, utilidades::LARGO_NOMBRE);
    limites_qt::limitar(ui.color_senas, utilidades::LARGO_TEXTO);
    limites_qt::limitar(ui.microchip, utilidades::LARGO_NOMBRE);
    limites_qt::limitar(ui.alergias, utilidades::LARGO_NOTAS);
    limites_qt::limitar(ui.notas, utilidades::LARGO_NOTAS);
    // Must come after the stored date is set, because Qt pulls a later value back to the maximum
    // and editing the pet would then change its date unasked. A stored date two days ahead puts
    // the cap two days ahead; one from last year puts it at today.
    ui.nacimiento->setMaximumDate(std::max(reloj::hoy(), ui.nacimiento->date()));
    ui.guardar = marco_qt::boton(QStringLiteral("Guardar"), EXITO, [this] { guardar(); }, {.alto = 36});
    cuerpo->addSpacing(12);
    cuerpo->addLayout(marco_qt::fila_de_botones({ui.guardar, boton_cancelar(this)}));
    ui.nombre->setFocus();
}

// Refills the owner box and selects the client with the given id. It runs when the form opens and
// again after an owner is registered from it.
void FormularioMascota::llenar_duenios(std::optional<qint64> elegir) {
    const auto etiqueta = [](const Fila& c) {
        const QString tel = c.texto(QStringLiteral("telefono"));
        return QStringLiteral("%1  ·  %2").arg(c.texto(QStringLiteral("nombre")), tel.isEmpty() ? QStringLiteral("s/tel") : tel);
    };
    // One model filled in one pass from the clients' narrow listing (the box deletes the one it replaces):
    // thousands of clients added one at a time cost most of the form's opening.
    auto* modelo = new ListaDeEntradas(ui.duenio);
    const Filas clientes = db_.clientes_para_elegir();
    std::optional<int> elegida;
    if (elegir)
        for (qsizetype i = 0; i < clientes.size() && !elegida; ++i)
            if (clientes[i].entero(QStringLiteral("id")) == *elegir) elegida = static_cast<int>(i);
    modelo->poner_filas(
        clientes, [etiqueta](const Filas& filas, qsizetype i) { return etiqueta(filas[i]); });
    // A deactivated owner stays this pet's owner instead of the first client listed.
    if (elegir && !elegida)
        if (const auto c = db_.obtener_cliente(*elegir)) {
            // Taken before the entry is added, when the row count equals the index the new row
            // will get: with 200 clients in rows 0 to 199, the inactive owner lands in row 200.
            elegida = modelo->rowCount();
            modelo->agregar(etiqueta(*c) + QStringLiteral(" (inactivo)"), *elegir);
        }
    ui.duenio->setModel(modelo);
    // Comes after setModel(), since changing the model changes the selection. Without a match the
    // first client is chosen, and an empty list gives -1, which guardar() reports as having no
    // owner.
    ui.duenio->setCurrentIndex(elegida ? *elegida : (modelo->rowCount() > 0 ? 0 : -1));
    listas_qt::filtrar_al_teclear(ui.duenio, true);
}

// Opens the client form in add mode on top of this one. Cancelling it leaves the owner list and
// the selection alone; saving reloads the list with the new client selected, and the pet's other
// fields keep what was typed.
void FormularioMascota::nuevo_duenio() {
    FormularioCliente f(this, db_);
    if (f.exec() != QDialog::Accepted || !f.cliente_guardado_id()) return;
    llenar_duenios(f.cliente_guardado_id());
}

void FormularioMascota::guardar() {
    // With nothing selected currentData() is an invalid QVariant, which toLongLong() would quietly
    // turn into owner id 0, so it is stopped here before the store is called.
    if (ui.duenio->count() == 0 || !ui.duenio->currentData().isValid()) {
        dialogos_qt::showerror(QStringLiteral("Falta el dueño"),
                               QStringLiteral("Elige de quién es la mascota. Si el dueño todavía no está registrado, "
                                              "dalo de alta con el «+»."),
                               this);
        return;
    }
    const qint64 duenio = ui.duenio->currentData().toLongLong();
    // Written in the same yyyy-MM-dd form that the constructor reads back.
    const QString nacimiento = ui.nacimiento->date() == personas_qt::SIN_FECHA
                                   ? QString()
                                   : ui.nacimiento->date().toString(QStringLiteral("yyyy-MM-dd"));
    // A null value, not a 0, is what records that the weight is unknown.
    QVariant peso = ui.peso->value() == 0 ? QVariant() : QVariant(ui.peso->value());
    if (original_) {
        // An untouched field saves the stored weight as it is (the phone writes three decimals).
        const QVariant guardado = original_->valor(QStringLiteral("peso_kg"));
        // The stored weight goes through the box's own two-decimal text and back, then is compared
        // with what the box holds. A stored 4.256 becomes 4.26 on both sides, so 4.256 is saved
        // again; typing 4.30 differs and 4.3 is saved. A stored 0.004 becomes 0 on both sides and
        // is also kept, instead of turning into no weight.
        if (!guardado.isNull() && ui.peso->value() == ui.peso->valueFromText(ui.peso->textFromValue(guardado.toDouble())))
            peso = guardado;
    }
    // Serves both branches, but agregar_mascota() receives it field by field: a field added here
    // must be added there too, or new pets would be saved without it.
    const OpcionesEditarMascota op{.raza = ui.raza->text().trimmed(),
                                   .sexo = ui.sexo->currentText(),
                                   .fecha_nacimiento = nacimiento,
                                   .color_senas = ui.color_senas->text().trimmed(),
                                   .peso_kg = peso,
                                   .esterilizado = ui.esterilizado->isChecked(),
                                   .microchip = ui.microchip->text().trimmed(),
                                   .alergias = ui.alergias->toPlainText().trimmed(),
                                   .notas = ui.notas->toPlainText().trimmed()};
    // The species is read as text because the box can be typed into, and a typed species has no
    // entry of its own.
    const QString nombre = ui.nombre->text().trimmed(), especie = ui.especie->currentText().trimmed();
    try {
        if (id_) {
            db_.editar_mascota(*id_, duenio, nombre, especie, op);
            guardado_id_ = id_;
        } else {
            guardado_id_ = db_.agregar_mascota(duenio, nombre, especie,
                                               {.raza = op.raza, .sexo = op.sexo, .fecha_nacimiento = op.fecha_nacimiento,
                                                .color_senas = op.color_senas, .peso_kg = op.peso_kg,
                                                .esterilizado = op.esterilizado, .microchip = op.microchip,
                                                .alergias = op.alergias, .notas = op.notas});
        }
    } catch (const ErrorValidacion& e) {
        // The form stays open with its contents, and accept() is not reached, so the screen behind
        // does not refresh for a save the store refused.
        dialogos_qt::showerror(QStringLiteral("No se pudo guardar"), e.mensaje(), this);
        return;
    }
    accept();
}
