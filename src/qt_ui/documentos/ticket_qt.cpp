/*
 * Draws the sale ticket on screen, prints it, and edits the settings and the printer registry it
 * depends on. The settings dialog turns its widgets into one JSON object that feeds both the
 * sample preview and the store, so what is previewed is what gets saved. The ticket dialog renders
 * its image once, on construction, and printing sends that same image to the printer marked as
 * default, a mark the printer dialog can change. Printing and detection run through
 * TrabajoEnSegundoPlano: the jobs work on values alone, while database and widgets are used before
 * launching or in the result callback.
 */
#include "qt_ui/documentos/ticket_qt.h"

#include "documents/impresora.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/marco_qt.h"
#include "qt_ui/kit/pantallas_qt.h"
#include "qt_ui/kit/segundo_plano_qt.h"
#include "qt_ui/kit/sistema_qt.h"
#include "qt_ui/kit/tablas_qt.h"
#include "store/database.h"
#include "store/errores.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTableView>
#include <QVBoxLayout>

#include <cstdlib>
#include <utility>

namespace ticket_qt {

using json = nlohmann::json;

// Width left for the image once the vertical bar and frame are taken out, whether or not the bar
// is showing, so its appearance never covers the ticket. An area 400 px wide with a 16 px bar and
// a 1 px frame gives 400 - 16 - 2 - 2 = 380. The floor of 50 keeps the scaling width positive for
// a tiny area.
int ancho_util(const QScrollArea* area) {
    const QScrollBar* barra = area->verticalScrollBar();
    const int barra_ancho = barra ? barra->sizeHint().width() : 0;
    return std::max(50, area->width() - barra_ancho - 2 * area->frameWidth() - 2);
}

// Height follows in proportion. A null pixmap is returned as it came, and one already at the right
// width skips the smoothing, which would cost time and gain nothing.
QPixmap ajustar_al_ancho(const QPixmap& pixmap, int ancho) {
    if (pixmap.isNull() || pixmap.width() == ancho) return pixmap;
    return pixmap.scaledToWidth(ancho, Qt::SmoothTransformation);
}

QPixmap pixmap_de(const QImage& imagen) {
    // fromImage copies the pixels, so the pixmap never points into the caller's image.
    return QPixmap::fromImage(imagen.convertToFormat(QImage::Format_RGBA8888));
}

namespace {

// The nearest of `opciones` to `valor`; on a tie the first met, the options being in rising order.
int indice_cercano(const QList<int>& opciones, qint64 valor) {
    // Starting at 0 means a list of one option always gives that option. The comparison is strict,
    // which is what keeps the earlier one on a tie: for options 16 and 20, a value of 18 gives 16.
    // The list must not be empty, since 0 would then be no valid index.
    int mejor = 0;
    for (int i = 1; i < opciones.size(); ++i)
        if (std::llabs(opciones[i] - valor) < std::llabs(opciones[mejor] - valor)) mejor = i;
    return mejor;
}

// Same order as ANCHOS_PAPEL_TICKET, so an index found in this list is also the index in the paper
// combo.
QList<int> anchos_de_papel() {
    QList<int> anchos;
    for (const ticket::AnchoPapel& p : ticket::ANCHOS_PAPEL_TICKET) anchos << p.ancho_px;
    return anchos;
}

// A stored number as the dialog reads it; anything else gives `omision`.
qint64 entero_guardado(const json& config, const char* clave, qint64 omision) {
    const auto it = config.find(clave);
    if (it == config.end()) return omision;
    // Fractions are cut off, so 20.7 reads as 20.
    if (it->is_number()) return static_cast<qint64>(it->get<double>());
    if (it->is_string()) {
        bool ok = false;
        // Text is accepted when it is a whole number with optional blanks around it: " 24 " gives
        // 24, while "20.5" or "grande" falls through to the default.
        const qint64 n = QString::fromStdString(it->get<std::string>()).trimmed().toLongLong(&ok);
        if (ok) return n;
    }
    return omision;
}

// Accepts a JSON boolean, or a number where anything but 0 is true. Text such as "true" is not
// interpreted and gives the default.
bool bandera_guardada(const json& config, const char* clave, bool omision) {
    const auto it = config.find(clave);
    if (it == config.end()) return omision;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_number()) return it->get<double>() != 0;
    return omision;
}

// An unknown code is shown as it stands, so a line saved with a position no longer offered stays
// visible in the table and can be removed.
QString etiqueta_de_posicion(const QString& codigo) {
    for (const ticket::PosicionCampoExtra& p : ticket::POSICIONES_CAMPO_EXTRA)
        if (p.codigo == codigo) return p.etiqueta;
    return codigo;
}

// Plain text matters because this label also shows error messages, whose characters must not be
// read as markup; wrapping keeps them inside the narrow preview.
QLabel* area_de_imagen() {
    auto* etiqueta = new QLabel;
    etiqueta->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    etiqueta->setTextFormat(Qt::PlainText);
    etiqueta->setWordWrap(true);
    return etiqueta;
}

// The fixed size gives the area its real width before the dialog is shown, and ancho_util needs
// that because both dialogs draw inside their constructors. Only vertical scrolling is left, as
// the image is scaled to fit across. The area takes ownership of the label.
QScrollArea* area_previa(QLabel* contenido) {
    auto* area = new QScrollArea;
    area->setFixedSize(ANCHO_PREVIA, ALTO_PREVIA);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    area->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    area->setWidget(contenido);
    return area;
}

// Scales only the copy on screen; the full-resolution image stays with the caller, which is the
// one that gets printed.
void mostrar_imagen(QLabel* etiqueta, QScrollArea* area, const QImage& imagen) {
    etiqueta->setPixmap(ajustar_al_ancho(pixmap_de(imagen), ancho_util(area)));
}

// Store errors carry their own Qt message; for other exceptions what() is read as UTF-8 so accents
// survive.
QString texto_de(const std::exception& e) {
    if (const auto* bd = dynamic_cast<const ErrorBaseDatos*>(&e)) return bd->mensaje();
    return QString::fromUtf8(e.what());
}

}  // namespace

// Returns one of the offered sizes, never the stored one as such, so the constructor can look it
// up in TAMANOS_LETRA and always find it.
int tamano_ofrecido(qint64 guardado) { return TAMANOS_LETRA.at(indice_cercano(TAMANOS_LETRA, guardado)); }

// A width that is not on the list picks the closest paper instead of leaving the combo blank.
int indice_papel(qint64 ancho_guardado) { return indice_cercano(anchos_de_papel(), ancho_guardado); }

// Unlike size and paper, a scale must match exactly; anything else falls back to the first option.
// The second test rejects values that only match after narrowing: with 32-bit int, 4294967396
// would become 100.
int indice_escala(qint64 escala_guardada) {
    const auto i = ticket::ESCALAS_CONTENIDO_TICKET.indexOf(static_cast<int>(escala_guardada));
    return i < 0 || escala_guardada != static_cast<int>(escala_guardada) ? 0 : static_cast<int>(i);
}

// An unknown or empty family selects the first font, so the combo always has a valid choice.
int indice_familia(const QString& familia) {
    for (int i = 0; i < ticket::FUENTES_TICKET_DISPONIBLES.size(); ++i)
        if (ticket::FUENTES_TICKET_DISPONIBLES[i].familia == familia) return i;
    return 0;
}

// A name made only of blanks counts as missing, because it is trimmed before the test.
QString nombre_del_negocio(Database& db) {
    const QString nombre = db.get_config(QStringLiteral("nombre_farmacia")).trimmed();
    return nombre.isEmpty() ? QStringLiteral("Mi Veterinaria") : nombre;
}

// The figures agree with the sample lines: 14814.00 + 1210.00 = 16024.00, and 16100.00 received
// leaves 76.00 in change. Change one and the preview stops adding up.
Fila venta_de_muestra() {
    return Fila({"id", "fecha", "total", "metodo_pago", "recibido", "cambio", "cliente", "empleado_usuario"},
                {1, "2026-08-30 12:34:56", 16024.0, "Efectivo", 16100.0, 76.0, "Cliente Mostrador", "mostrador"});
}

// Each subtotal is quantity times price: 12 x 1234.50 = 14814.00.
Filas detalle_de_muestra() {
    const QStringList columnas{"nombre_producto", "cantidad", "precio_unitario", "subtotal"};
    // Four- and five-digit figures: the preview shows the widest the columns will have to hold.
    return {Fila(columnas, {"Croqueta adulto 10kg", 12, 1234.5, 14814.0}), Fila(columnas, {"Consulta general", 1, 1210.0, 1210.0})};
}

// Returns the system name, not the alias, because that is what printing needs. Without a default
// printer there is no value, and the caller passes an empty name on.
std::optional<QString> impresora_del_ticket(Database& db) {
    for (const Fila& f : db.listar_impresoras())
        if (f.flag(QStringLiteral("predeterminada"))) return f.texto(QStringLiteral("nombre_sistema"));
    return std::nullopt;
}

// Adds the names not yet registered and returns how many went in. The set starts with the
// registered names and grows with each addition, so a name repeated in the list is added once.
int registrar_detectadas(Database& db, const QStringList& nombres) {
    QSet<QString> registradas;
    for (const Fila& f : db.listar_impresoras()) registradas.insert(f.texto(QStringLiteral("nombre_sistema")));
    const bool registro_vacio = registradas.isEmpty();
    int agregadas = 0;
    for (const QString& nombre : nombres) {
        if (registradas.contains(nombre)) continue;
        try {
            // The alias starts out equal to the system name. Only an empty registry gets a
            // default, and it is the first printer actually stored: if A is refused and B
            // accepted, B becomes the default because the count was still 0.
            db.agregar_impresora(nombre, nombre, registro_vacio && agregadas == 0);
        } catch (const ErrorBaseDatos&) {
            continue;  // a name the store refuses is skipped; the summary counts only real additions
        }
        registradas.insert(nombre);
        ++agregadas;
    }
    return agregadas;
}

void registrar(pantallas_qt::Registro& registro) {
    // Saved settings lead the menu entry to its after-save rule.
    registro.abridor(QStringLiteral("ticket"), [](const pantallas_qt::ContextoMenu& c) {
        DialogoConfigTicket dialogo(c.ventana, c.db);
        dialogo.exec();
        return dialogo.guardado();
    });
    // Returns nothing, unlike the ticket entry: this dialog writes each change to the store as it
    // is made, with no final save to report.
    registro.abridor(QStringLiteral("impresoras"), [](const pantallas_qt::ContextoMenu& c) {
        DialogoImpresoras dialogo(c.ventana, c.db);
        dialogo.exec();
    });
}

}  // namespace ticket_qt

using namespace ticket_qt;

// ---- DialogoConfigTicket ----

DialogoConfigTicket::DialogoConfigTicket(QWidget* padre, Database& db, const std::optional<QString>& nombre_negocio)
    : DialogoQueCabe(padre), db_(db), nombre_(nombre_negocio.value_or(nombre_del_negocio(db))),
      logo_(sistema_qt::ruta_del_logo(db)) {
    // Widgets are filled from the stored settings first and connected afterwards, so setting the
    // initial choices does not redraw the preview once per control or read controls that do not
    // exist yet.
    auto* cuerpo = marco_qt::armar_marco(this, {.emoji = QStringLiteral("🧾"),
                                                .titulo = QStringLiteral("Configuración del ticket"),
                                                .margenes = {20, 16, 20, 16},
                                                // both columns whole: the choices beside the fixed-size preview
                                                .ancho_minimo = 1120});
    // Read once as the starting point. Each key may be missing or have the wrong type, so every
    // control has its own fallback.
    const json guardada = db_.get_ticket_config();

    auto* columnas = new QHBoxLayout;
    columnas->setSpacing(16);
    auto* izquierda = new QVBoxLayout;
    izquierda->setSpacing(8);

    auto* rejilla = new QGridLayout;
    rejilla->setHorizontalSpacing(10);
    rejilla->setVerticalSpacing(8);
    familia = new QComboBox;
    for (const ticket::ArchivoFuente& f : ticket::FUENTES_TICKET_DISPONIBLES) familia->addItem(f.familia);
    const auto fam = guardada.find("fuente_familia");
    // A missing or non-text family becomes an empty string, which indice_familia turns into the
    // first font.
    familia->setCurrentIndex(indice_familia(fam != guardada.end() && fam->is_string()
                                                ? QString::fromStdString(fam->get<std::string>())
                                                : QString()));
    tamano = new QComboBox;
    for (int t : TAMANOS_LETRA) tamano->addItem(QString::number(t), t);
    // The stored size is first moved to the nearest offered one; looking up the raw value would
    // give -1, an empty combo, for a size not on the list.
    tamano->setCurrentIndex(static_cast<int>(TAMANOS_LETRA.indexOf(tamano_ofrecido(entero_guardado(guardada, "fuente_tamano", 20)))));
    papel = new QComboBox;
    for (const ticket::AnchoPapel& p : ticket::ANCHOS_PAPEL_TICKET) papel->addItem(p.etiqueta, p.ancho_px);
    // The real width travels as item data; config_actual reads it from there, never from the
    // label.
    papel->setCurrentIndex(indice_papel(entero_guardado(guardada, "ancho_papel_px", 576)));
    escala = new QComboBox;
    for (int e : ticket::ESCALAS_CONTENIDO_TICKET) escala->addItem(QStringLiteral("%1%").arg(e), e);
    escala->setCurrentIndex(indice_escala(entero_guardado(guardada, "escala_contenido", 100)));
    const QList<std::pair<QString, QComboBox*>> elecciones{{QStringLiteral("Tipo de letra:"), familia},
                                                           {QStringLiteral("Tamaño de letra:"), tamano},
                                                           {QStringLiteral("Papel (ajustar al ancho):"), papel},
                                                           {QStringLiteral("Escala del contenido:"), escala}};
    for (int i = 0; i < elecciones.size(); ++i) {
        rejilla->addWidget(marco_qt::etiqueta(elecciones[i].first, QStringLiteral("etiqueta")), i, 0);
        rejilla->addWidget(elecciones[i].second, i, 1);
    }
    rejilla->setColumnStretch(1, 1);
    izquierda->addLayout(rejilla);

    logo = new QCheckBox(QStringLiteral("Imprimir el logo del negocio"));
    // With nothing stored, the logo is printed and bold is off.
    logo->setChecked(bandera_guardada(guardada, "mostrar_logo", true));
    negrita = new QCheckBox(QStringLiteral("Negritas"));
    negrita->setChecked(bandera_guardada(guardada, "negrita", false));
    izquierda->addWidget(logo);
    izquierda->addWidget(negrita);

    auto* grupo = new QGroupBox(QStringLiteral("Datos fijos del negocio"));
    auto* caja = new QVBoxLayout(grupo);
    auto* ayuda = marco_qt::etiqueta(
        QStringLiteral("Salen en TODOS los tickets: el RFC que le piden para facturar, la dirección, el teléfono, un "
                       "«Síguenos en Facebook». Cada uno va donde tú digas — junto a los datos de la venta, o hasta "
                       "abajo del ticket."),
        QStringLiteral("ayuda"));
    ayuda->setWordWrap(true);
    caja->addWidget(ayuda);
    using tablas_qt::campo;
    // The position column shows the readable label but sorts by its code. The rows also carry a
    // hidden "indice" that quitar_campo uses.
    modelo_campos_ = new ModeloTabla(
        {{.etiqueta = QStringLiteral("Texto"), .dibujar = campo(QStringLiteral("texto")), .ancho = 300,
          .ordenar = [](const Fila& f) { return QVariant(f.texto(QStringLiteral("texto")).toLower()); }},
         {.etiqueta = QStringLiteral("¿Dónde sale?"), .dibujar = campo(QStringLiteral("etiqueta")), .ancho = 200,
          .ordenar = campo(QStringLiteral("posicion"))}},
        {}, nullptr, nullptr, this);
    auto [vista, orden] = tablas_qt::armar_tabla(modelo_campos_);
    tabla_campos = vista;
    // The view shows sorted rows, so the proxy is kept to translate a selected row back to the
    // model's.
    orden_campos_ = orden;
    tabla_campos->setMaximumHeight(140);
    caja->addWidget(tabla_campos);
    auto* fila_campo = new QHBoxLayout;
    texto_campo = new QLineEdit;
    texto_campo->setPlaceholderText(QStringLiteral("Ej: RFC ABC123456T1A"));
    texto_campo->setMinimumWidth(240);
    posicion_campo = new QComboBox;
    for (const ticket::PosicionCampoExtra& p : ticket::POSICIONES_CAMPO_EXTRA) posicion_campo->addItem(p.etiqueta, p.codigo);
    posicion_campo->setCurrentIndex(posicion_campo->findData(QStringLiteral("final")));
    boton_agregar = marco_qt::boton(QStringLiteral("Agregar"), estilos_qt::EXITO, [this] { agregar_campo(); });
    boton_quitar = marco_qt::boton_neutro(QStringLiteral("Quitar"), [this] { quitar_campo(); });
    fila_campo->addWidget(texto_campo, 1);
    fila_campo->addWidget(posicion_campo);
    fila_campo->addWidget(boton_agregar);
    fila_campo->addWidget(boton_quitar);
    caja->addLayout(fila_campo);
    izquierda->addWidget(grupo);

    izquierda->addSpacing(12);
    boton_guardar = marco_qt::boton(QStringLiteral("Guardar"), estilos_qt::EXITO, [this] { guardar(); });
    boton_cancelar = marco_qt::boton_neutro(QStringLiteral("Cancelar"), [this] { reject(); });
    izquierda->addLayout(marco_qt::fila_de_botones({boton_guardar, boton_cancelar}));
    izquierda->addStretch(1);

    auto* grupo_previa = new QGroupBox(QStringLiteral("Vista previa"));
    auto* caja_previa = new QVBoxLayout(grupo_previa);
    previa_ = area_de_imagen();
    area_previa = ticket_qt::area_previa(previa_);
    caja_previa->addWidget(area_previa);

    columnas->addLayout(izquierda, 1);
    columnas->addWidget(grupo_previa, 0, Qt::AlignTop);
    cuerpo->addLayout(columnas);

    const auto guardados = guardada.find("campos_extra");
    // campos_ is the working list the table is rebuilt from. A missing key is passed as JSON null,
    // so the same function handles both cases.
    campos_ = ticket::campos_extra_activos(guardados == guardada.end() ? json() : *guardados);
    poner_campos();

    // One slot serves every control: a redraw starts again from the whole configuration, so it
    // does not matter which one changed.
    auto redibujo = dialogos_qt::protegido(this, [this] { redibujar(); });
    for (QComboBox* c : {familia, tamano, papel, escala}) connect(c, &QComboBox::currentIndexChanged, this, redibujo);
    for (QCheckBox* c : {logo, negrita}) connect(c, &QCheckBox::toggled, this, redibujo);
    connect(texto_campo, &QLineEdit::returnPressed, this, dialogos_qt::protegido(this, [this] { agregar_campo(); }));
    // The connections came after the initial values, so nothing has drawn the preview yet.
    redibujar();
}

// Gathers the current state of the controls under the keys the constructor reads back; a key
// renamed on one side only would silently return to its default the next time the dialog opens.
// Numbers come from the item data, because labels such as "100%" are not numbers.
json DialogoConfigTicket::config_actual() const {
    return {{"fuente_familia", familia->currentText().toStdString()},
            {"fuente_tamano", tamano->currentData().toInt()},
            {"mostrar_logo", logo->isChecked()},
            {"negrita", negrita->isChecked()},
            {"campos_extra", ticket::campos_extra_a_json(campos_)},
            {"ancho_papel_px", papel->currentData().toInt()},
            {"escala_contenido", escala->currentData().toInt()}};
}

QString DialogoConfigTicket::texto_previa() const { return previa_->text(); }

// Renders the sample sale with the unsaved settings. A QLabel holds either text or a pixmap, so
// each outcome replaces the other: after a good drawing texto_previa() is empty, and after a
// failure it holds the message.
void DialogoConfigTicket::redibujar() {
    try {
        imagen_previa_ = ticket::generar_ticket_imagen(nombre_, venta_de_muestra(), detalle_de_muestra(), config_actual(),
                                                       {.logo_path = logo_});
    } catch (const std::exception& e) {
        // The failure is the preview's content: the settings stay editable.
        imagen_previa_ = QImage();
        previa_->setPixmap(QPixmap());
        previa_->setText(QStringLiteral("No se pudo generar la vista previa:\n") + texto_de(e));
        return;
    }
    previa_->setText(QString());
    mostrar_imagen(previa_, area_previa, imagen_previa_);
}

// Rebuilds every row so that "indice" is again the position in campos_. It must run after each
// change to the list: with three lines, removing number 0 turns the old 1 and 2 into 0 and 1, and
// stale rows would delete the wrong line.
void DialogoConfigTicket::poner_campos() {
    Filas filas;
    for (int i = 0; i < campos_.size(); ++i)
        filas.append(Fila({"indice", "texto", "posicion", "etiqueta"},
                          {i, campos_[i].texto, campos_[i].posicion, etiqueta_de_posicion(campos_[i].posicion)}));
    modelo_campos_->poner(filas);
}

// Blank input is ignored without a message. The line joins the working list and the preview at
// once, but reaches the store only through guardar.
void DialogoConfigTicket::agregar_campo() {
    const QString texto = texto_campo->text().trimmed();
    if (texto.isEmpty()) return;
    campos_.append({texto, posicion_campo->currentData().toString()});
    texto_campo->clear();
    poner_campos();
    redibujar();
}

// Goes from the view's row through the sorting proxy to the model's row, and from there to
// "indice". Using the view's row directly would remove another line whenever the table is sorted.
// With nothing selected it does nothing.
void DialogoConfigTicket::quitar_campo() {
    const QModelIndexList elegidas =
        tabla_campos->selectionModel() ? tabla_campos->selectionModel()->selectedRows() : QModelIndexList();
    if (elegidas.isEmpty()) return;
    const auto fila = modelo_campos_->fila(orden_campos_->mapToSource(elegidas.first()).row());
    if (!fila) return;
    campos_.removeAt(fila->entero(QStringLiteral("indice")));
    poner_campos();
    redibujar();
}

// The flag and the closing come after the write: if storing throws, guardado_ stays false and the
// dialog stays open with the edits intact. The opener returns that flag to the menu.
void DialogoConfigTicket::guardar() {
    db_.set_ticket_config(config_actual());
    guardado_ = true;
    accept();
}

// ---- DialogoTicket ----

DialogoTicket::DialogoTicket(QWidget* padre, Database& db, const Fila& venta, const Filas& detalle,
                             const std::optional<QString>& nombre_negocio)
    : DialogoQueCabe(padre), db_(db), trabajo_(new TrabajoEnSegundoPlano(this)) {
    // The id is padded to six digits, so sale 42 is titled "Ticket #000042".
    const QString titulo = QStringLiteral("Ticket #%1").arg(venta.entero(QStringLiteral("id")), 6, 10, QLatin1Char('0'));
    auto* cuerpo = marco_qt::armar_marco(this, {.emoji = QStringLiteral("🧾"), .titulo = titulo, .margenes = {20, 16, 20, 16}});
    previa_ = area_de_imagen();
    area_previa = ticket_qt::area_previa(previa_);
    cuerpo->addWidget(area_previa, 0, Qt::AlignHCenter);
    cuerpo->addSpacing(14);

    estado_ = marco_qt::etiqueta(QString(), QStringLiteral("ayuda"));
    boton_imprimir = marco_qt::boton(QStringLiteral("🖨 Imprimir"), estilos_qt::PRIMARIO, [this] { imprimir(); });
    boton_cerrar = marco_qt::boton_cerrar(this);
    auto* fila = new QHBoxLayout;
    fila->addWidget(estado_, 1);
    fila->addLayout(marco_qt::fila_de_botones({boton_imprimir, boton_cerrar}));
    cuerpo->addLayout(fila);

    // The buttons and status label are built before this, so a ticket that fails to draw still
    // leaves a complete dialog that can be closed.
    try {
        imagen_ = ticket::generar_ticket_imagen(nombre_negocio.value_or(nombre_del_negocio(db)), venta, detalle,
                                                db.get_ticket_config(), {.logo_path = sistema_qt::ruta_del_logo(db)});
    } catch (const std::exception& e) {
        // Shown in place of the ticket; printing then does nothing.
        previa_->setText(QStringLiteral("No se pudo generar el ticket:\n") + texto_de(e));
        return;
    }
    mostrar_imagen(previa_, area_previa, imagen_);
}

QString DialogoTicket::texto_previa() const { return previa_->text(); }
QString DialogoTicket::estado() const { return estado_->text(); }

// The default printer is looked up at each click, so a change made while the dialog is open is
// respected. The button is disabled and the busy state checked, so one ticket cannot be sent twice
// at once.
void DialogoTicket::imprimir() {
    if (imagen_.isNull() || trabajo_->ocupado()) return;
    const QString impresora = impresora_del_ticket(db_).value_or(QString());
    boton_imprimir->setEnabled(false);
    estado_->setText(QStringLiteral("Imprimiendo…"));
    trabajo_->lanzar<impresora::ResultadoImpresion>(
        [imagen = imagen_, impresora] {
            return impresora::imprimir_imagen(imagen, impresora, impresora::pagina_del_ticket(imagen));
        },
        [this](const impresora::ResultadoImpresion& r) {
            dialogos_qt::a_salvo(this, [&] {
                // The controls are restored before the message appears, and on both outcomes, so a
                // failed print can be tried again.
                boton_imprimir->setEnabled(true);
                estado_->clear();
                if (r.exito)
                    dialogos_qt::showinfo(QStringLiteral("Enviado"), QStringLiteral("El ticket se mandó a la impresora."), this);
                else
                    dialogos_qt::showerror(QStringLiteral("No se pudo imprimir"),
                                           r.mensaje + QStringLiteral("\n\nRevisa la impresora en Configuración → "
                                                                      "Implementación → Impresoras."),
                                           this);
            });
        });
}

// ---- DialogoImpresoras ----

DialogoImpresoras::DialogoImpresoras(QWidget* padre, Database& db)
    : DialogoQueCabe(padre), db_(db), trabajo_(new TrabajoEnSegundoPlano(this)) {
    // The table is filled at the end by refrescar; detection starts only when its button is
    // pressed.
    auto* cuerpo = marco_qt::armar_marco(this, {.emoji = QStringLiteral("🖨"),
                                                .titulo = QStringLiteral("Impresoras"),
                                                .margenes = {20, 16, 20, 16},
                                                .ancho_minimo = 820});
    auto* arriba = new QHBoxLayout;
    boton_detectar = marco_qt::boton(QStringLiteral("+ Detectar impresoras del sistema"), estilos_qt::PRIMARIO,
                                     [this] { detectar(); });
    estado_ = marco_qt::etiqueta(QString(), QStringLiteral("ayuda"));
    arriba->addWidget(boton_detectar);
    arriba->addSpacing(12);
    arriba->addWidget(estado_);
    arriba->addStretch(1);
    cuerpo->addLayout(arriba);

    using tablas_qt::campo;
    modelo = new ModeloTabla(
        {{.etiqueta = QStringLiteral("Alias"), .dibujar = campo(QStringLiteral("alias")), .ancho = 260,
          .ordenar = [](const Fila& f) { return QVariant(f.texto(QStringLiteral("alias")).toLower()); }},
         {.etiqueta = QStringLiteral("Nombre en el sistema"), .dibujar = campo(QStringLiteral("nombre_sistema")),
          .ancho = 400,
          .ordenar = [](const Fila& f) { return QVariant(f.texto(QStringLiteral("nombre_sistema")).toLower()); }},
         {.etiqueta = QStringLiteral("Predeterminada"),
          .dibujar = [](const Fila& f) {
              return QVariant(f.flag(QStringLiteral("predeterminada")) ? QStringLiteral("Sí") : QString());
          },
          .ancho = 180,
          .ordenar = [](const Fila& f) { return QVariant(f.entero(QStringLiteral("predeterminada"))); },
          .centrada = true}},
        {}, nullptr, nullptr, this);
    auto [vista, orden] = tablas_qt::armar_tabla(modelo);
    tabla = vista;
    proxy = orden;
    cuerpo->addWidget(tabla, 1);

    boton_predeterminada = marco_qt::boton_neutro(QStringLiteral("Usar como predeterminada"), [this] { usar_como_predeterminada(); });
    boton_eliminar = marco_qt::boton(QStringLiteral("Eliminar"), estilos_qt::PELIGRO, [this] { eliminar(); });
    boton_cerrar = marco_qt::boton_cerrar(this);
    auto* abajo = new QHBoxLayout;
    abajo->addWidget(boton_predeterminada);
    abajo->addWidget(boton_eliminar);
    abajo->addStretch(1);
    abajo->addWidget(boton_cerrar);
    cuerpo->addLayout(abajo);
    refrescar();
}

// Reloads the whole registry instead of patching rows, so marking one printer as default also
// clears the mark shown on the previous one.
void DialogoImpresoras::refrescar() { modelo->poner(db_.listar_impresoras()); }

QString DialogoImpresoras::estado() const { return estado_->text(); }

// Tells the user when nothing is selected, so callers only have to return on an empty result. The
// view's row is mapped through the proxy, as the table may be sorted.
std::optional<Fila> DialogoImpresoras::seleccionada() {
    const QModelIndexList elegidas = tabla->selectionModel() ? tabla->selectionModel()->selectedRows() : QModelIndexList();
    if (elegidas.isEmpty()) {
        dialogos_qt::showinfo(QStringLiteral("Aviso"), QStringLiteral("Selecciona una impresora primero."), this);
        return std::nullopt;
    }
    return modelo->fila(proxy->mapToSource(elegidas.first()).row());
}

// The search runs in the background and the registry is updated in the callback. A second click
// while it runs is ignored.
void DialogoImpresoras::detectar() {
    if (trabajo_->ocupado()) return;
    boton_detectar->setEnabled(false);
    estado_->setText(QStringLiteral("Buscando impresoras…"));
    using Listado = std::pair<QStringList, QString>;
    trabajo_->lanzar<Listado>(
        [] {
            // The reason is asked for right after detecting, in the same job, so that it belongs
            // to this search; the two travel together as one result.
            QStringList nombres = impresora::detectar_impresoras_sistema();
            return Listado{nombres, impresora::motivo_de_no_detectar()};
        },
        [this](const Listado& listado) {
            dialogos_qt::a_salvo(this, [&] {
                boton_detectar->setEnabled(true);
                estado_->clear();
                const auto& [nombres, motivo] = listado;
                // An empty list has two meanings: with a reason, detection could not be done;
                // without one, it worked and found no printers.
                if (nombres.isEmpty()) {
                    if (!motivo.isEmpty())
                        dialogos_qt::showinfo(QStringLiteral("No se pueden detectar"), motivo, this);
                    else
                        dialogos_qt::showinfo(QStringLiteral("Sin impresoras"),
                                              impresora::SIN_IMPRESORAS, this);
                    return;
                }
                // The count covers only what was really added, so a search that finds nothing but
                // known printers reports that there was nothing new.
                const int agregadas = registrar_detectadas(db_, nombres);
                refrescar();
                dialogos_qt::showinfo(QStringLiteral("Detección terminada"),
                                      agregadas > 0 ? QStringLiteral("Se agregaron %1 impresora(s) nueva(s).").arg(agregadas)
                                                    : QStringLiteral("No había ninguna impresora nueva que agregar."),
                                      this);
            });
        });
}

// Works by the registry id, not by name or row position, so sorting has no effect on which printer
// is marked.
void DialogoImpresoras::usar_como_predeterminada() {
    const auto fila = seleccionada();
    if (!fila) return;
    db_.establecer_impresora_predeterminada(fila->entero(QStringLiteral("id")));
    refrescar();
}

// The selection is read before asking, and the question names its alias; the row deleted is the
// one the user was asked about. Declining leaves the registry untouched.
void DialogoImpresoras::eliminar() {
    const auto fila = seleccionada();
    if (!fila) return;
    if (!dialogos_qt::askyesno(QStringLiteral("Confirmar"),
                               QStringLiteral("¿Eliminar la impresora '%1'?").arg(fila->texto(QStringLiteral("alias"))), this,
                               false))
        return;
    db_.eliminar_impresora(fila->entero(QStringLiteral("id")));
    refrescar();
}
