/*
 * Lists the animals now interned in a sortable table, with the log of the chosen one beside it,
 * and runs the dialogs that admit, annotate and discharge. registrar() ties the window to the
 * program's screens; refrescar() loads the rows, restores the selection and rebuilds summary and
 * log. Notes and discharges start by re-reading the chosen stay from the database. Each dialog
 * writes to the shared Database itself and calls accept() once the write went through, which tells
 * its caller to reload. After a discharge the window passes the closed stay to the cash register
 * callback.
 */
#include "qt_ui/clinica/hospital_qt.h"

#include "qt_ui/kit/campos_qt.h"
#include "qt_ui/kit/descarte_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/limites_qt.h"
#include "qt_ui/kit/listas_qt.h"
#include "qt_ui/kit/marco_qt.h"
#include "store/database.h"
#include "store/reloj.h"
#include "store/utilidades.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <stdexcept>

using namespace estilos_qt;
using utilidades::formatear_moneda;

namespace {

const QString HOVER_NEUTRO = QStringLiteral("#dcdcdc");
constexpr int ALTO_DIALOGO = 36;

// Pressing it does not close the dialog by itself: the action calls accept() once its write went
// through, so a refused save leaves the form open.
QPushButton* confirmar(const QString& texto, std::function<void()> accion) {
    return marco_qt::boton(texto, EXITO, std::move(accion), {.hover = EXITO_OSCURO, .alto = ALTO_DIALOGO});
}
// Goes through the virtual reject(), so FormularioIngreso can still ask before closing, while the
// other dialogs close at once.
QPushButton* cancelar(QDialog* d) {
    return marco_qt::boton_neutro(QStringLiteral("Cancelar"), [d] { d->reject(); },
                                  {.hover = HOVER_NEUTRO, .alto = ALTO_DIALOGO});
}

// The dialog frame of the hospital: no window icon of its own (the program's shows).
QVBoxLayout* marco_de(QDialog* d, marco_qt::Marco m) {
    QVBoxLayout* cuerpo = marco_qt::armar_marco(d, m);
    d->setWindowIcon(QIcon());
    return cuerpo;
}

// Two digits per part on a 24-hour clock (09:05:07), so that times joined to the same date also
// order correctly as text.
QString hora_de_ahora() { return reloj::ahora().time().toString(QStringLiteral("HH:mm:ss")); }

QDateEdit* campo_fecha(QWidget* padre) { return campos_qt::campo_fecha(padre); }

// Sort key of the text columns: lowercased, so that "luna" and "Luna" land together instead of
// capitals coming first.
QVariant minusculas(const Fila& f, const QString& columna) { return f.texto(columna).toLower(); }

}  // namespace

namespace hospital_qt {

// Both the "Va en" cell and the running total in refrescar() come from here, so the two agree: 3
// days at 250.50 give 751.50 in each.
double va_en(const Fila& internamiento) {
    return static_cast<double>(internamiento.entero(QStringLiteral("dias"))) *
           internamiento.real(QStringLiteral("costo_dia"));
}

// Each run of the lambda builds a new window from the context it gets. The last argument marks it
// as embedded, so it has no "Cerrar" button and no title or size of its own.
void registrar(pantallas_qt::Registro& registro) {
    registro.pantalla(QStringLiteral("hospital"), [](const ContextoPantalla& c) {
        auto* v = new VentanaHospitalizacion(c.db, c.empleado_getter, c.on_cobrar, c.oscuro, true);
        PaginaConstruida pagina = pantallas_qt::pagina_de(v);
        // Holds the bare pointer, so the page's callback must not be called once the window is
        // gone.
        pagina.poner_oscuro = [v](bool oscuro) { v->poner_oscuro(oscuro); };
        return pagina;
    });
}

}  // namespace hospital_qt

// ---- ModeloInternados ----

namespace {
// Joins COLUMNAS, ANCHOS and CENTRADAS with the cells below by position. A column added in the
// middle needs its entry at the same index in each, and the positions in CENTRADAS after it move
// up by one.
QList<Columna> columnas_internados() {
    using hospital_qt::ANCHOS;
    using hospital_qt::COLUMNAS;
    // The first of each pair is what the cell shows, the second the key it sorts by. They differ
    // where the shown text would order badly: "Va en" sorts by the number, because as text 1000
    // would come before 900, and the admission shows its first ten characters but sorts by the
    // whole text, so that two on the same day still order by hour.
    const QList<std::pair<tablas_qt::Valor, tablas_qt::Valor>> celdas{
        {[](const Fila& f) { return QVariant(f.texto(QStringLiteral("mascota"))); },
         [](const Fila& f) { return minusculas(f, QStringLiteral("mascota")); }},
        {[](const Fila& f) { return QVariant(f.texto(QStringLiteral("duenio"))); },
         [](const Fila& f) { return minusculas(f, QStringLiteral("duenio")); }},
        {[](const Fila& f) {
             // A stay without an area shows a dash, but its sort key stays empty.
             const QString a = f.texto(QStringLiteral("area"));
             return QVariant(a.isEmpty() ? QStringLiteral("—") : a);
         },
         [](const Fila& f) { return minusculas(f, QStringLiteral("area")); }},
        {[](const Fila& f) { return QVariant(f.texto(QStringLiteral("fecha_ingreso")).left(10)); },
         [](const Fila& f) { return QVariant(f.texto(QStringLiteral("fecha_ingreso"))); }},
        {[](const Fila& f) { return QVariant(f.entero(QStringLiteral("dias"))); },
         [](const Fila& f) { return QVariant(f.entero(QStringLiteral("dias"))); }},
        {[](const Fila& f) { return QVariant(formatear_moneda(hospital_qt::va_en(f))); },
         [](const Fila& f) { return QVariant(hospital_qt::va_en(f)); }},
        {[](const Fila& f) { return QVariant(f.texto(QStringLiteral("motivo"))); },
         [](const Fila& f) { return minusculas(f, QStringLiteral("motivo")); }},
    };
    QList<Columna> columnas;
    // The same i indexes celdas and ANCHOS, so neither may be shorter than COLUMNAS. For i = 4,
    // "Días", the width is 77 and the column is centred because CENTRADAS holds a 4; for i = 0 the
    // search finds nothing and centrada is false.
    for (int i = 0; i < COLUMNAS.size(); ++i)
        columnas.append({.etiqueta = COLUMNAS[i],
                         .dibujar = celdas[i].first,
                         .ancho = ANCHOS[static_cast<size_t>(i)],
                         .ordenar = celdas[i].second,
                         .centrada = std::find(hospital_qt::CENTRADAS.begin(), hospital_qt::CENTRADAS.end(), i) !=
                                     hospital_qt::CENTRADAS.end()});
    return columnas;
}
}  // namespace

// Hands the columns to the base class along with a rule that picks a row's colour, where nullopt
// means no special one. The rows come later, with recargar().
ModeloInternados::ModeloInternados(Database& db, QObject* padre)
    : ModeloTabla(columnas_internados(), {},
                  [](const Fila& f) -> std::optional<QString> {
                      // The limit is inclusive: 7 days is marked, 6 is not. refrescar() counts
                      // with the same test, so the number in the summary matches the marked rows.
                      if (f.entero(QStringLiteral("dias")) >= hospital_qt::DIAS_PARA_MARCAR) return PELIGRO;
                      return std::nullopt;
                  },
                  nullptr, padre),
      db_(db) {}

// Takes a whole new listing, so a row number from before may belong to another animal afterwards;
// refrescar() remembers the id for that reason.
void ModeloInternados::recargar() { poner(db_.listar_internados()); }

// ---- VentanaHospitalizacion ----

VentanaHospitalizacion::VentanaHospitalizacion(Database& db, EmpleadoGetter empleado_getter, Cobrar on_cobrar,
                                               bool oscuro_inicial, bool embebida, QWidget* padre)
    : QWidget(padre),
      oscuro(oscuro_inicial),
      db_(db),
      empleado_getter_(std::move(empleado_getter)),
      on_cobrar_(std::move(on_cobrar)) {
    // Builds the widgets from top to bottom but reads no stays: the table and the summary are
    // filled by refrescar().
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);
    raiz->addWidget(marco_qt::etiqueta(QStringLiteral("🏥  Hospitalización"), QStringLiteral("encabezado"), this));
    auto* cuerpo_w = new QWidget(this);
    auto* cuerpo = new QVBoxLayout(cuerpo_w);
    cuerpo->setContentsMargins(20, 16, 20, 16);
    raiz->addWidget(cuerpo_w, 1);

    auto* botones = new QHBoxLayout;
    ui.ingresar = marco_qt::boton(QStringLiteral("+ Ingresar mascota"), EXITO, [this] { _ingresar(); },
                                  {.hover = EXITO_OSCURO});
    ui.anotar = marco_qt::boton(QStringLiteral("📝 Anotar en bitácora"), AZUL_SUAVE, [this] { _anotar(); },
                                {.color_texto = PRIMARIO_OSCURO, .hover = QStringLiteral("#bbdefb")});
    ui.alta = marco_qt::boton(QStringLiteral("✓ Dar de alta — cobrar"), PRIMARIO, [this] { _dar_de_alta(); },
                              {.hover = PRIMARIO_OSCURO});
    // Created without a text, because the label depends on the theme in use; rotular_tema() writes
    // it.
    ui.tema = marco_qt::boton(QString(), QStringLiteral("#37474f"), [this] { _cambiar_tema(); },
                              {.hover = QStringLiteral("#263238")});
    for (QPushButton* b : {ui.ingresar, ui.anotar, ui.alta}) botones->addWidget(b);
    botones->addStretch(1);
    botones->addWidget(ui.tema);
    // When embedded, the button is not created and ui.cerrar stays null, so code that uses it has
    // to check first.
    if (!embebida) {
        ui.cerrar = marco_qt::boton_neutro(QStringLiteral("Cerrar"), [this] { close(); }, {.hover = HOVER_NEUTRO});
        botones->addWidget(ui.cerrar);
    }
    cuerpo->addLayout(botones);

    modelo = new ModeloInternados(db_, this);
    // The widths are shares of the table's width, so that "Va en" and "Motivo" stay in sight on a
    // 1366-pixel screen too; at the full window they come out as ANCHOS.
    auto [tabla, orden] = tablas_qt::armar_tabla(modelo, [this] { _anotar(); }, [this] { _refrescar_bitacora(); });
    // The callbacks given above use ui.tabla, proxy and ui.bitacora, which are set only from here
    // on. Loading rows or moving the selection before the constructor is done would run them
    // against null pointers.
    ui.tabla = tabla;
    proxy = orden;

    // Has no parent here; the splitter takes it over with addWidget() below.
    auto* panel = new QWidget;
    auto* panel_l = new QVBoxLayout(panel);
    panel_l->setContentsMargins(10, 0, 0, 0);
    panel_l->addWidget(marco_qt::etiqueta(QStringLiteral("Bitácora"), QStringLiteral("etiqueta"), panel));
    ui.bitacora = new QPlainTextEdit(panel);
    ui.bitacora->setReadOnly(true);
    panel_l->addWidget(ui.bitacora, 1);

    ui.division = new QSplitter(Qt::Horizontal, cuerpo_w);
    ui.division->addWidget(ui.tabla);
    ui.division->addWidget(panel);
    // Qt shares out the real width in these proportions, as far as the minimum sizes allow: 1300
    // of 1780 is about 73 percent for the table, and the log gets the other 27.
    ui.division->setSizes({1300, 480});
    cuerpo->addWidget(ui.division, 1);

    ui.resumen = marco_qt::etiqueta(QString(), QStringLiteral("etiqueta"), cuerpo_w);
    cuerpo->addWidget(ui.resumen);

    if (!embebida) {
        setWindowTitle(QStringLiteral("Hospitalización"));
        resize(1850, 702);
    }
    setStyleSheet(hoja(oscuro));
}

void VentanaHospitalizacion::poner_oscuro(bool nuevo) {
    // Kept as well as applied, because the dialogs opened later receive this flag to choose their
    // own sheet.
    oscuro = nuevo;
    setStyleSheet(hoja(oscuro));
    rotular_tema();
}

// The button names the theme a click leads to, not the one in use: while the screen is dark it
// reads "Claro".
void VentanaHospitalizacion::rotular_tema() {
    ui.tema->setText(oscuro ? QStringLiteral("☀ Claro") : QStringLiteral("🌙 Oscuro"));
}

// The table shows the proxy's order, so the chosen row is resolved through proxy and model
// together. Empty when no row is chosen.
std::optional<qint64> VentanaHospitalizacion::id_elegido() const {
    if (const auto f = tablas_qt::fila_elegida(ui.tabla, proxy, modelo)) return f->entero(QStringLiteral("id"));
    return std::nullopt;
}

// Selects the stay with this id. An empty id, or one no longer in the list, as after a discharge,
// clears the selection instead.
void VentanaHospitalizacion::elegir(std::optional<qint64> id) {
    if (id) {
        const Filas& filas = modelo->filas();
        for (int r = 0; r < filas.size(); ++r)
            if (filas[r].entero(QStringLiteral("id")) == *id) {
                // r counts rows of the model while the table shows the sorted proxy, so the index
                // is translated first: the stay in row 0 of the model may be the third on screen.
                const QModelIndex en_vista = proxy->mapFromSource(modelo->index(r, 0));
                ui.tabla->setCurrentIndex(en_vista);
                ui.tabla->selectRow(en_vista.row());
                return;
            }
    }
    // Qt keeps selection and current index apart; clearing only the first would leave the old cell
    // as the current one.
    ui.tabla->clearSelection();
    ui.tabla->setCurrentIndex(QModelIndex());
}

// Reloads the list and what is derived from it. The id is taken before recargar() replaces the
// rows, and the log comes after elegir(), because it follows the restored selection.
void VentanaHospitalizacion::refrescar() {
    const auto id = id_elegido();
    modelo->recargar();
    elegir(id);

    const Filas& filas = modelo->filas();
    if (filas.isEmpty()) {
        ui.resumen->setText(QStringLiteral("No hay ningún animal internado."));
    } else {
        double cuenta = 0;
        qint64 largos = 0;
        // With one stay of 2 days at 300 and another of 8 days at 100, cuenta ends at 600 + 800 =
        // 1400 and largos at 1, so the summary says "2 animales adentro" and adds the warning for
        // one.
        for (const Fila& f : filas) {
            cuenta += hospital_qt::va_en(f);
            if (f.entero(QStringLiteral("dias")) >= hospital_qt::DIAS_PARA_MARCAR) ++largos;
        }
        const auto n = filas.size();
        QString texto = QStringLiteral("%1 animal%2 adentro  ·  cuenta acumulada %3")
                            .arg(n)
                            .arg(n == 1 ? QString() : QStringLiteral("es"), formatear_moneda(cuenta));
        // Left out when no stay is that long. The second argument is the plural ending: "1 lleva",
        // "3 llevan".
        if (largos > 0)
            texto += QStringLiteral("  ·  ⚠ %1 lleva%2 %3 días o más")
                         .arg(largos)
                         .arg(largos == 1 ? QString() : QStringLiteral("n"))
                         .arg(hospital_qt::DIAS_PARA_MARCAR);
        ui.resumen->setText(texto);
    }
    // Called directly instead of relying on a change of selection: after a new note the same
    // animal stays chosen, yet its log has grown.
    _refrescar_bitacora();
    rotular_tema();
}

// Fills the panel from the selected row. Nothing chosen and a stay without notes each get their
// own message, so an empty panel is not mistaken for a failed load.
void VentanaHospitalizacion::_refrescar_bitacora() {
    const auto elegida = tablas_qt::fila_elegida(ui.tabla, proxy, modelo);
    if (!elegida) {
        ui.bitacora->setPlainText(QStringLiteral("Elige un animal de la lista para ver su bitácora."));
        return;
    }
    const Filas notas = db_.bitacora_de_internamiento(elegida->entero(QStringLiteral("id")));
    if (notas.isEmpty()) {
        ui.bitacora->setPlainText(QStringLiteral("Todavía no hay anotaciones."));
        return;
    }
    QString texto;
    for (const Fila& n : notas) {
        const QString quien = n.texto(QStringLiteral("empleado_usuario"));
        // The three texts go in with a single arg() call, which fills them in one pass, so a note
        // that contains "%1" stays as written. Cutting the date to 16 characters drops the seconds
        // from a text in year-month-day hour:minute:second form.
        texto += QStringLiteral("%1  (%2)\n%3\n\n")
                     .arg(n.texto(QStringLiteral("fecha")).left(16), quien.isEmpty() ? QStringLiteral("—") : quien,
                          n.texto(QStringLiteral("nota")));
    }
    ui.bitacora->setPlainText(texto);
}

// Reads the stay again instead of using the row in the table, which is only as fresh as the last
// refrescar(). With nothing chosen it tells the user, and callers stop on an empty result.
std::optional<Fila> VentanaHospitalizacion::elegido_releido() {
    const auto id = id_elegido();
    if (!id) {
        dialogos_qt::showinfo(QStringLiteral("Aviso"), QStringLiteral("Elige un animal de la lista primero."), this);
        return std::nullopt;
    }
    return db_.obtener_internamiento(*id);
}

// exec() blocks until the dialog closes, so it can live on the stack. A cancelled note wrote
// nothing and needs no reload.
void VentanaHospitalizacion::_anotar() {
    const auto estancia = elegido_releido();
    if (!estancia) return;
    DialogoNotaEvolucion d(this, db_, *estancia, empleado_getter_, oscuro);
    if (d.exec() == QDialog::Accepted) refrescar();
}

// A pet added through the quick form remains registered even when the admission is then cancelled;
// as that opens no stay, this list needs no reload.
void VentanaHospitalizacion::_ingresar() {
    FormularioIngreso f(this, db_, empleado_getter_, oscuro);
    if (f.exec() == QDialog::Accepted) refrescar();
}

// By the time exec() returns accepted, DialogoAlta has already closed the stay in the database. A
// failure at the cash register therefore does not undo the discharge, and refrescar() runs in
// either case so that the animal leaves the list.
void VentanaHospitalizacion::_dar_de_alta() {
    const auto estancia = elegido_releido();
    if (!estancia) return;
    DialogoAlta d(this, db_, *estancia, empleado_getter_, oscuro);
    if (d.exec() != QDialog::Accepted) return;
    // The stay is closed: its line goes to the cash register before anything else can fail, and when it
    // cannot, the cashier is told what to charge by hand.
    if (d.cerrado() && d.cobrar()) {
        // Refers into the dialog, which lives until the end of this method.
        const Fila& cerrado = *d.cerrado();
        try {
            // A window built without a callback ends in the same handler as one whose callback
            // fails, so the user gets the amount to charge in both cases.
            if (!on_cobrar_) throw std::runtime_error("sin caja");
            on_cobrar_(cerrado);
        } catch (const std::exception&) {
            // For 3 days at 250 the message carries "3 días", the daily cost and the total of 750;
            // for a single day the plural "s" is dropped.
            dialogos_qt::showerror(
                QStringLiteral("No se pudo llevar a la caja"),
                QStringLiteral("La estancia de %1 quedó cerrada, pero no llegó a la caja. Cóbrala a mano: %2 día%3 × %4 = %5.")
                    .arg(cerrado.texto(QStringLiteral("mascota")))
                    .arg(cerrado.entero(QStringLiteral("dias")))
                    .arg(cerrado.entero(QStringLiteral("dias")) == 1 ? QString() : QStringLiteral("s"),
                         formatear_moneda(cerrado.real(QStringLiteral("costo_dia"))),
                         formatear_moneda(cerrado.real(QStringLiteral("estancia")))),
                this);
        }
    }
    refrescar();
}

void VentanaHospitalizacion::_cambiar_tema() { poner_oscuro(!oscuro); }

// ---- FormularioIngreso ----

void FormularioIngreso::reject() {
    // Escape and the window's close button arrive here too, not just "Cancelar". A successful
    // ingresar() leaves through accept() and asks nothing.
    if (VigiaDeCambios::deja_cerrar(this)) QDialog::reject();
}

FormularioIngreso::FormularioIngreso(QWidget* padre, Database& db, EmpleadoGetter empleado_getter, bool oscuro)
    : QDialog(padre), db_(db), empleado_getter_(std::move(empleado_getter)) {
    new VigiaDeCambios(this);
    auto* cuerpo = marco_de(this, {.emoji = QStringLiteral("🏥"), .titulo = QStringLiteral("Ingresar mascota"),
                                   .ancho_minimo = 560, .hoja = hoja(oscuro)});

    cuerpo->addWidget(marco_qt::etiqueta(QStringLiteral("Mascota *"), QStringLiteral("etiqueta")));
    auto* fila_mascota = new QHBoxLayout;
    ui.mascota = new QComboBox(this);
    // Sized by a fixed length: measuring every entry of a long list would cost the opening.
    ui.mascota->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ui.mascota->setMinimumContentsLength(30);
    ui.mascota->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ui.mas = marco_qt::boton(QStringLiteral("+"), EXITO, [this] { _alta_rapida(); },
                             {.hover = EXITO_OSCURO, .alto = ALTO_DIALOGO});
    ui.mas->setFixedWidth(44);
    fila_mascota->addWidget(ui.mascota, 1);
    fila_mascota->addWidget(ui.mas);
    cuerpo->addLayout(fila_mascota);
    ui.sin_mascotas = marco_qt::etiqueta(
        QStringLiteral("No hay mascotas disponibles: o no hay ninguna registrada, o todas están ya internadas. Con el "
                       "«+» das de alta una nueva."),
        QStringLiteral("aviso"), this);
    ui.sin_mascotas->setWordWrap(true);
    cuerpo->addWidget(ui.sin_mascotas);

    auto* rejilla = new QGridLayout;
    rejilla->setHorizontalSpacing(12);
    ui.area = new QLineEdit(this);
    limites_qt::limitar(ui.area, utilidades::LARGO_NOMBRE);
    ui.costo = campos_qt::campo_decimal(this);
    ui.fecha = campo_fecha(this);
    const QList<QPair<QString, QWidget*>> columnas{{QStringLiteral("Jaula o área"), ui.area},
                                                   {QStringLiteral("Costo por día"), ui.costo},
                                                   {QStringLiteral("Fecha de ingreso"), ui.fecha}};
    // Column i holds the label in row 0 and its field in row 1; the equal stretch shares the width
    // in three.
    for (int i = 0; i < columnas.size(); ++i) {
        rejilla->addWidget(marco_qt::etiqueta(columnas[i].first, QStringLiteral("etiqueta")), 0, i);
        rejilla->addWidget(columnas[i].second, 1, i);
        rejilla->setColumnStretch(i, 1);
    }
    cuerpo->addLayout(rejilla);
    auto* congelado = marco_qt::etiqueta(
        QStringLiteral("El costo por día se congela al ingresar: si mañana sube el precio de la estancia, a este animal "
                       "se le cobra lo que se acordó hoy."),
        QStringLiteral("ayuda"), this);
    congelado->setWordWrap(true);
    cuerpo->addWidget(congelado);

    cuerpo->addWidget(marco_qt::etiqueta(QStringLiteral("Veterinario responsable"), QStringLiteral("etiqueta")));
    ui.doctor = new QComboBox(this);
    // The blank entry carries a null value and stands for no vet. Being first, it is what the box
    // starts with, and ingresar() turns it into nullopt.
    ui.doctor->addItem(QString(), QVariant());
    for (const Fila& d : db_.listar_doctores())
        ui.doctor->addItem(d.texto(QStringLiteral("nombre_completo")), d.entero(QStringLiteral("id")));
    cuerpo->addWidget(ui.doctor);

    cuerpo->addWidget(marco_qt::etiqueta(QStringLiteral("Motivo del internamiento"), QStringLiteral("etiqueta")));
    ui.motivo = new QPlainTextEdit(this);
    ui.motivo->setFixedHeight(80);
    limites_qt::limitar(ui.motivo, utilidades::LARGO_NOTAS);
    cuerpo->addWidget(ui.motivo);

    ui.ingresar = confirmar(QStringLiteral("Ingresar"), [this] { ingresar(); });
    cuerpo->addSpacing(8);
    cuerpo->addLayout(marco_qt::fila_de_botones({ui.ingresar, cancelar(this)}));
    // Comes last because it writes to ui.mascota and ui.sin_mascotas, which must exist by then.
    _recargar_mascotas();
}

// Rebuilds the pet box from the database without the pets already interned, so the same animal is
// not offered twice. It then selects the pet given in elegir, or the first entry when none is
// given or it is not in the list.
void FormularioIngreso::_recargar_mascotas(std::optional<qint64> elegir) {
    const QSet<qint64> internadas = db_.mascotas_internadas();
    Filas mascotas = db_.mascotas_para_elegir();
    if (!internadas.isEmpty())
        mascotas.removeIf([&](const Fila& m) { return internadas.contains(m.entero(QStringLiteral("id"))); });
    int elegida = 0;
    // Searched after the removal, because the position must match the list as shown: with two
    // interned pets taken out ahead of it, a pet at 5 is now at 3.
    if (elegir)
        for (qsizetype i = 0; i < mascotas.size(); ++i)
            if (mascotas[i].entero(QStringLiteral("id")) == *elegir) {
                elegida = static_cast<int>(i);
                break;
            }
    // One light model over the listing: an entry's text is made only when it is shown or looked at.
    auto* lista = new ListaDeEntradas(ui.mascota);
    // The rows are moved into the model, so mascotas must not be read after this; whether the list
    // is empty is asked of the model.
    lista->poner_filas(
        std::move(mascotas),
        [](const Filas& filas, qsizetype i) {
            const Fila& m = filas[i];
            return QStringLiteral("%1 (%2) — %3")
                .arg(m.texto(QStringLiteral("nombre")), m.texto(QStringLiteral("especie")), m.texto(QStringLiteral("duenio")));
        });
    const bool vacia = lista->rowCount() == 0;
    ui.mascota->setModel(lista);  // the box deletes the model it owned before
    // Has to follow setModel(), which makes its own choice of current entry. With no pets the
    // index is -1, a state that ingresar() refuses.
    ui.mascota->setCurrentIndex(vacia ? -1 : elegida);
    listas_qt::filtrar_al_teclear(ui.mascota, true);
    ui.sin_mascotas->setVisible(vacia);
}

// Passes on the id and not a position, since the list is read afresh and the new pet can land
// anywhere in it.
void FormularioIngreso::_alta_rapida() {
    FormularioMascotaRapida f(this, db_);
    if (f.exec() == QDialog::Accepted && f.mascota_guardada_id()) _recargar_mascotas(f.mascota_guardada_id());
}

// Writes the admission. What internar() refuses comes back as ErrorValidacion; its text is shown
// and the form stays open with everything typed.
void FormularioIngreso::ingresar() {
    // The second test covers a box that has pets but none chosen, where currentData() would give
    // no id.
    if (ui.mascota->count() == 0 || ui.mascota->currentIndex() < 0) {
        dialogos_qt::showerror(QStringLiteral("Falta la mascota"), QStringLiteral("Elige qué animal se va a internar."),
                               this);
        return;
    }
    // Null for the blank entry. Calling toLongLong() on it directly would give 0, which would be
    // sent as if it were a vet's id.
    const QVariant doctor = ui.doctor->currentData();
    try {
        // The day comes from the field and the time from the clock: choosing yesterday at 14:20:11
        // records yesterday at 14:20:11. The user is asked for at this moment, not when the form
        // opened. If internar() throws, internamiento_id_ keeps its empty value.
        internamiento_id_ = db_.internar(
            ui.mascota->currentData().toLongLong(),
            {.motivo = ui.motivo->toPlainText().trimmed(),
             .area = ui.area->text().trimmed(),
             .costo_dia = ui.costo->value(),
             .doctor_id = doctor.isValid() && !doctor.isNull() ? std::optional<qint64>(doctor.toLongLong()) : std::nullopt,
             .fecha_ingreso = reloj::texto_de(ui.fecha->date()) + QLatin1Char(' ') + hora_de_ahora(),
             .empleado_usuario = usuario_de(empleado_getter_)});
    } catch (const ErrorValidacion& e) {
        dialogos_qt::showerror(QStringLiteral("No se pudo ingresar"), e.mensaje(), this);
        return;
    }
    accept();
}

// ---- FormularioMascotaRapida ----

FormularioMascotaRapida::FormularioMascotaRapida(QWidget* padre, Database& db) : QDialog(padre), db_(db) {
    auto* cuerpo =
        marco_de(this, {.emoji = QStringLiteral("🐾"), .titulo = QStringLiteral("Nueva mascota"), .ancho_minimo = 460});
    cuerpo->addWidget(marco_qt::etiqueta(QStringLiteral("Dueño *"), QStringLiteral("etiqueta")));
    ui.duenio = new QComboBox(this);
    ui.duenio->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ui.duenio->setMinimumContentsLength(24);
    // Created with the box as its parent, so it is deleted along with the box.
    auto* duenios = new ListaDeEntradas(ui.duenio);
    duenios->poner_filas(
        db_.clientes_para_elegir(), [](const Filas& filas, qsizetype i) { return filas[i].texto(QStringLiteral("nombre")); });
    ui.duenio->setModel(duenios);
    listas_qt::filtrar_al_teclear(ui.duenio, true);
    cuerpo->addWidget(ui.duenio);
    cuerpo->addWidget(marco_qt::etiqueta(QStringLiteral("Nombre *"), QStringLiteral("etiqueta")));
    ui.nombre = new QLineEdit(this);
    cuerpo->addWidget(ui.nombre);
    cuerpo->addWidget(marco_qt::etiqueta(QStringLiteral("Especie *"), QStringLiteral("etiqueta")));
    ui.especie = new QComboBox(this);
    // Editable, so that a species outside ESPECIES can be typed; guardar() reads currentText() for
    // that reason, not the position in the list.
    ui.especie->setEditable(true);
    ui.especie->addItems(ESPECIES);
    ui.especie->setCurrentIndex(0);
    cuerpo->addWidget(ui.especie);
    cuerpo->addWidget(marco_qt::etiqueta(QStringLiteral("Raza"), QStringLiteral("etiqueta")));
    ui.raza = new QLineEdit(this);
    cuerpo->addWidget(ui.raza);
    ui.guardar = confirmar(QStringLiteral("Guardar"), [this] { guardar(); });
    cuerpo->addSpacing(8);
    cuerpo->addLayout(marco_qt::fila_de_botones({ui.guardar, cancelar(this)}));
    ui.nombre->setFocus();
}

// Sets guardada_id_ only when agregar_mascota() returns, and _alta_rapida() tests that before it
// reloads the pets.
void FormularioMascotaRapida::guardar() {
    // Without clients there is no owner id to send, and this form cannot create one, so the user
    // is pointed to the clients' screen.
    if (ui.duenio->count() == 0) {
        dialogos_qt::showerror(QStringLiteral("Falta el dueño"), QStringLiteral("Registra primero al cliente en su pantalla."),
                               this);
        return;
    }
    try {
        guardada_id_ = db_.agregar_mascota(ui.duenio->currentData().toLongLong(), ui.nombre->text().trimmed(),
                                           ui.especie->currentText().trimmed(), {.raza = ui.raza->text().trimmed()});
    } catch (const ErrorValidacion& e) {
        dialogos_qt::showerror(QStringLiteral("No se pudo guardar"), e.mensaje(), this);
        return;
    }
    accept();
}

// ---- DialogoNotaEvolucion ----

DialogoNotaEvolucion::DialogoNotaEvolucion(QWidget* padre, Database& db, const Fila& internamiento,
                                           EmpleadoGetter empleado_getter, bool oscuro)
    : QDialog(padre),
      db_(db),
      internamiento_id_(internamiento.entero(QStringLiteral("id"))),
      empleado_getter_(std::move(empleado_getter)) {
    // The pet's name and the day of the stay are used for the title alone; of the row passed in,
    // the dialog keeps just the id.
    auto* cuerpo = marco_de(this, {.emoji = QStringLiteral("📝"),
                                   .titulo = QStringLiteral("%1 · día %2")
                                                 .arg(internamiento.texto(QStringLiteral("mascota")))
                                                 .arg(internamiento.entero(QStringLiteral("dias"))),
                                   .titulo_ventana = QStringLiteral("Anotar en bitácora"),
                                   .ancho_minimo = 520,
                                   .hoja = hoja(oscuro)});
    cuerpo->addWidget(marco_qt::etiqueta(QStringLiteral("¿Cómo va?"), QStringLiteral("etiqueta")));
    ui.nota = new QPlainTextEdit(this);
    ui.nota->setFixedHeight(130);
    limites_qt::limitar(ui.nota, utilidades::LARGO_NOTAS);
    cuerpo->addWidget(ui.nota);
    ui.anotar = confirmar(QStringLiteral("Anotar"), [this] { anotar(); });
    cuerpo->addSpacing(8);
    cuerpo->addLayout(marco_qt::fila_de_botones({ui.anotar, cancelar(this)}));
    ui.nota->setFocus();
}

// A refused note leaves the dialog open, so the text is not lost. accept() comes after the write,
// and _anotar() then reloads the log.
void DialogoNotaEvolucion::anotar() {
    try {
        db_.anotar_evolucion(internamiento_id_, ui.nota->toPlainText(), {.empleado_usuario = usuario_de(empleado_getter_)});
    } catch (const ErrorValidacion& e) {
        dialogos_qt::showerror(QStringLiteral("No se pudo anotar"), e.mensaje(), this);
        return;
    }
    accept();
}

// ---- DialogoAlta ----

DialogoAlta::DialogoAlta(QWidget* padre, Database& db, const Fila& internamiento, EmpleadoGetter empleado_getter,
                         bool oscuro)
    : QDialog(padre), db_(db), internamiento_(internamiento), empleado_getter_(std::move(empleado_getter)) {
    auto* cuerpo = marco_de(
        this, {.emoji = QStringLiteral("🏥"),
               .titulo = QStringLiteral("Alta de %1").arg(internamiento.texto(QStringLiteral("mascota"))),
               .titulo_ventana = QStringLiteral("Dar de alta"),
               .ancho_minimo = 500,
               .hoja = hoja(oscuro)});
    cuerpo->addWidget(marco_qt::etiqueta(QStringLiteral("Fecha de alta"), QStringLiteral("etiqueta")));
    ui.fecha = campo_fecha(this);
    cuerpo->addWidget(ui.fecha);
    ui.cuenta = marco_qt::etiqueta(QString(), QStringLiteral("cuenta"), this);
    cuerpo->addWidget(ui.cuenta);
    cuerpo->addWidget(marco_qt::etiqueta(QStringLiteral("¿Cómo se cierra?"), QStringLiteral("etiqueta")));
    ui.a_casa = new QRadioButton(QStringLiteral("Se va a su casa"), this);
    ui.fallecio = new QRadioButton(QStringLiteral("Falleció"), this);
    // Makes the two answers exclude each other. With a_casa checked from the start one of them is
    // set, so dar_de_alta() can decide by looking at fallecio alone.
    auto* grupo = new QButtonGroup(this);
    grupo->addButton(ui.a_casa);
    grupo->addButton(ui.fallecio);
    ui.a_casa->setChecked(true);
    cuerpo->addWidget(ui.a_casa);
    cuerpo->addWidget(ui.fallecio);
    auto* ayuda = marco_qt::etiqueta(
        QStringLiteral("«Falleció» cierra el internamiento pero NO da de baja a la mascota: su expediente se conserva, "
                       "que es lo que la familia puede querer consultar después."),
        QStringLiteral("ayuda"), this);
    ayuda->setWordWrap(true);
    cuerpo->addWidget(ayuda);
    ui.llevar_a_caja = new QCheckBox(QStringLiteral("Llevar la estancia a la caja"), this);
    ui.llevar_a_caja->setChecked(true);
    cuerpo->addWidget(ui.llevar_a_caja);
    ui.dar_de_alta = confirmar(QStringLiteral("Dar de alta"), [this] { dar_de_alta(); });
    cuerpo->addSpacing(8);
    cuerpo->addLayout(marco_qt::fila_de_botones({ui.dar_de_alta, cancelar(this)}));
    // From here on a change of date rewrites the amount, so the label follows the field.
    connect(ui.fecha, &QDateEdit::dateChanged, this, dialogos_qt::protegido(this, [this] { _recalcular(); }));
    // The date was set before the connection existed, so the first amount has to be worked out by
    // hand.
    _recalcular();
}

// Counts the days as if the animal left on the date in the field. The date goes into a copy, so
// internamiento_ stays as it was read and the count can be repeated for each date tried.
qint64 DialogoAlta::_dias() const {
    Fila copia = internamiento_;
    copia.set(QStringLiteral("fecha_alta"), reloj::texto_de(ui.fecha->date()));
    return Database::dias_de_estancia(copia);
}

// For 4 days at 250 the label shows "4 días", the daily cost and a stay of 1000; for one day it
// says "1 día".
void DialogoAlta::_recalcular() {
    const qint64 dias = _dias();
    const double costo = internamiento_.real(QStringLiteral("costo_dia"));
    ui.cuenta->setText(QStringLiteral("%1 día%2 de estancia  ×  %3\nEstancia: %4")
                           .arg(dias)
                           .arg(dias == 1 ? QString() : QStringLiteral("s"), formatear_moneda(costo),
                                formatear_moneda(static_cast<double>(dias) * costo)));
}

// Closes the stay first and then prepares the row for the cash register. Days and amount are
// worked out as in _recalcular(), so what is charged is what the label showed.
void DialogoAlta::dar_de_alta() {
    const qint64 dias = _dias();
    const double costo = internamiento_.real(QStringLiteral("costo_dia"));
    const QString estado = ui.fallecio->isChecked() ? QStringLiteral("Fallecido") : QStringLiteral("Alta");
    try {
        // If this throws, nothing below runs: cerrado_ stays empty and cobrar_ false, so a stay
        // that is still open is not charged.
        db_.cerrar_internamiento(internamiento_.entero(QStringLiteral("id")),
                                 {.estado = estado,
                                  .fecha_alta = reloj::texto_de(ui.fecha->date()) + QLatin1Char(' ') + hora_de_ahora(),
                                  .empleado_usuario = usuario_de(empleado_getter_)});
    } catch (const ErrorValidacion& e) {
        dialogos_qt::showerror(QStringLiteral("No se pudo dar de alta"), e.mensaje(), this);
        return;
    }
    // The copy still has the `dias` of when the dialog opened, so it is overwritten with the count
    // for the chosen date: for instance 5 on opening, but 3 for a date two days earlier.
    Fila cerrado = internamiento_;
    cerrado.set(QStringLiteral("dias"), dias);
    cerrado.set(QStringLiteral("estancia"), static_cast<double>(dias) * costo);
    cerrado_ = cerrado;
    // Unticked, the stay is closed all the same, but _dar_de_alta() sends nothing to the cash
    // register.
    cobrar_ = ui.llevar_a_caja->isChecked();
    accept();
}
