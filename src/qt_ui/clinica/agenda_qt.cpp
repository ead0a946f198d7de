/*
 * Shows the appointments of one day and lets the user book, move, charge, cancel or mark them as
 * missed. Changing the date or a filter leads to refrescar, which reads the day once and fills
 * both the table and the summary. Actions on a chosen row read it again from the store before
 * acting, because the table may be out of date. Booking and moving run in their own dialogs, which
 * write to the store themselves; the window refreshes when they are accepted. The constructor
 * reads no appointments, so the table stays empty until the first refrescar.
 */
#include "qt_ui/kit/campos_qt.h"
#include "qt_ui/clinica/agenda_qt.h"

#include "qt_ui/kit/descarte_qt.h"
#include "qt_ui/kit/listas_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/iconos_qt.h"
#include "qt_ui/kit/limites_qt.h"
#include "qt_ui/kit/marco_qt.h"
#include "store/database.h"
#include "store/reloj.h"
#include "store/utilidades.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

using namespace estilos_qt;

namespace {

// Moving and charging go ahead only in this status, and only these appointments can count as
// unassigned in the summary.
const QString PROGRAMADA = QStringLiteral("Programada");

// Sort key that puts "ana" and "Ana" side by side instead of listing capitals first.
QString minusculas_de(const Fila& f, const QString& columna) { return f.texto(columna).toLower(); }

// A caption above its input, in one cell of a form grid.
void celda(QGridLayout* grid, int fila, int columna, const QString& etiqueta, QWidget* campo) {
    auto* caja = new QVBoxLayout;
    caja->setSpacing(2);
    caja->addWidget(marco_qt::etiqueta(etiqueta, QStringLiteral("etiqueta")));
    caja->addWidget(campo);
    grid->addLayout(caja, fila, columna, Qt::AlignTop);
}

QDateEdit* campo_fecha(QWidget* padre, const QDate& dia) { return campos_qt::campo_fecha(padre, {.dia = dia}); }

// The editable hour suggestions: any typed time goes to the store as it is.
QComboBox* campo_hora(QWidget* padre, const QString& hora) {
    auto* h = new QComboBox(padre);
    h->setEditable(true);
    h->setInsertPolicy(QComboBox::NoInsert);
    h->addItems(agenda_qt::horas_del_dia());
    // Set after the entries because filling an empty box selects its first one, which would
    // overwrite the text.
    h->setEditText(hora);
    return h;
}

// The ten durations; a value outside them (the phone books any) becomes an entry of its own.
QComboBox* campo_duracion(QWidget* padre, int actual) {
    auto* d = new QComboBox(padre);
    // A copy, so adding an unusual duration below does not alter the shared list.
    QList<int> valores = database::DURACIONES_SERVICIO_MINUTOS;
    // If 25 is not in the list, it is added and sorted into place, so the box can show it. Zero or
    // a negative value gets no entry.
    if (actual > 0 && !valores.contains(actual)) {
        valores.append(actual);
        std::sort(valores.begin(), valores.end());
    }
    // Each number is both the text and the data, and the dialogs read the data when saving.
    for (int v : valores) d->addItem(QString::number(v), v);
    const int i = d->findData(actual);
    // Without a match the box stays on its first entry.
    if (i >= 0) d->setCurrentIndex(i);
    return d;
}

// An empty entry (nobody), then the active employees by full name carrying their user names.
QComboBox* campo_empleado(QWidget* padre, Database& db, const QString& elegido = QString()) {
    auto* e = new QComboBox(padre);
    e->addItem(QString(), QVariant());
    for (const Fila& f : db.listar_empleados_activos())
        e->addItem(f.texto(QStringLiteral("nombre_completo")), f.texto(QStringLiteral("usuario")));
    const int i = elegido.isEmpty() ? -1 : e->findData(elegido);
    // A user who is no longer among the active employees is not found, and -1 becomes 0, the empty
    // entry. In the moving dialog that keeps whoever is stored.
    e->setCurrentIndex(std::max(i, 0));
    return e;
}

// No value stands for the empty entry, so callers can tell nobody from a real user name.
std::optional<QString> usuario_elegido(const QComboBox* lista) {
    const QVariant v = lista->currentData();
    if (v.isNull() || v.toString().isEmpty()) return std::nullopt;
    return v.toString();
}

// The call goes through the virtual reject(), so in FormularioCita this button also passes the
// check for unsaved changes.
QPushButton* boton_cancelar(QDialog* d) {
    return marco_qt::boton(QStringLiteral("Cancelar"), FONDO_ALT, [d] { d->reject(); },
                           {.color_texto = QStringLiteral("#333333"), .alto = 36});
}

// Who an appointment is for: the pet's name, else the client name stored on it.
QString para_quien(const Fila& cita) {
    const QString mascota = cita.texto(QStringLiteral("mascota"));
    return mascota.isEmpty() ? cita.texto(QStringLiteral("nombre_cliente")) : mascota;
}

}  // namespace

namespace agenda_qt {

// Row colours of the table by status; a status missing here gives an empty string.
const QMap<QString, QString> COLORES_ESTADO_CITA{
    {QStringLiteral("Programada"), QStringLiteral("#1a4f8a")},
    {QStringLiteral("Atendida"), QStringLiteral("#1b7f3b")},
    {QStringLiteral("Cancelada"), QStringLiteral("#777777")},
    {QStringLiteral("No asistió"), QStringLiteral("#b3261e")},
};

// Words for the summary, first for exactly one appointment and then for several, since the verb
// form changes too.
const QMap<QString, QPair<QString, QString>> ETIQUETAS_ESTADO{
    {QStringLiteral("Programada"), {QStringLiteral("por atender"), QStringLiteral("por atender")}},
    {QStringLiteral("Atendida"), {QStringLiteral("atendida"), QStringLiteral("atendidas")}},
    {QStringLiteral("Cancelada"), {QStringLiteral("cancelada"), QStringLiteral("canceladas")}},
    {QStringLiteral("No asistió"), {QStringLiteral("no asistió"), QStringLiteral("no asistieron")}},
};

// The last hour is included in full: from 9 to 10 in steps of 30 gives 09:00, 09:30, 10:00 and
// 10:30. The step has to be above zero, or the inner loop would not end.
QStringList horas_del_dia(int desde, int hasta, int paso) {
    QStringList horas;
    for (int h = desde; h <= hasta; ++h)
        for (int m = 0; m < 60; m += paso)
            horas << QStringLiteral("%1:%2").arg(h, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0'));
    return horas;
}

// The species appears only next to a name; without a name the result is a dash, even if a species
// is stored.
QString texto_mascota(const Fila& cita) {
    const QString nombre = cita.texto(QStringLiteral("mascota"));
    const QString especie = cita.texto(QStringLiteral("mascota_especie"));
    if (!nombre.isEmpty() && !especie.isEmpty()) return QStringLiteral("%1 (%2)").arg(nombre, especie);
    return nombre.isEmpty() ? QStringLiteral("—") : nombre;
}

// Three scheduled appointments, one of them without an employee, and one attended give a total of
// 4, the parts "3 por atender" and "1 atendida", and a warning about 1 unassigned.
QString resumen_del_dia(const Filas& citas) {
    if (citas.isEmpty()) return QStringLiteral("No hay citas ese día.");
    QHash<QString, int> por_estado;
    int sin_asignar = 0;
    for (const Fila& c : citas) {
        const QString estado = c.texto(QStringLiteral("estado"));
        ++por_estado[estado];
        // Only scheduled appointments need someone, so finished or cancelled ones without an
        // employee raise no warning.
        if (estado == PROGRAMADA && c.texto(QStringLiteral("empleado_atendio")).isEmpty()) ++sin_asignar;
    }
    QStringList partes;
    // Walking the fixed list instead of the hash keeps the parts in the same order each day. A
    // status outside the list still counts in the total.
    for (const QString& estado : database::ESTADOS_CITA) {
        const int n = por_estado.value(estado);
        if (n == 0) continue;
        const auto palabras = ETIQUETAS_ESTADO.value(estado);
        partes << QStringLiteral("%1 %2").arg(n).arg(n == 1 ? palabras.first : palabras.second);
    }
    const auto total = citas.size();
    QString texto = QStringLiteral("%1 cita%2: %3")
                        .arg(total)
                        .arg(total == 1 ? QString() : QStringLiteral("s"), partes.join(QStringLiteral(", ")));
    if (sin_asignar > 0) texto += QStringLiteral("  ·  ⚠ %1 sin asignar a nadie").arg(sin_asignar);
    return texto;
}

void registrar(pantallas_qt::Registro& registro) {
    // The final true marks the window as embedded, so it gets no title, size or close button of
    // its own.
    registro.pantalla(QStringLiteral("agenda"), [](const ContextoPantalla& c) {
        return pantallas_qt::pagina_de(new VentanaAgenda(c.db, c.empleado_getter, c.on_cobrar, c.oscuro, true));
    });
}

}  // namespace agenda_qt

// ---- the book ----

VentanaAgenda::VentanaAgenda(Database& db_, EmpleadoGetter getter, AlCobrar al_cobrar, bool oscuro_, bool embebida,
                             QWidget* padre)
    : QWidget(padre), db(db_), empleado_getter(std::move(getter)), on_cobrar(std::move(al_cobrar)), oscuro(oscuro_) {
    if (!embebida) {
        setWindowTitle(QStringLiteral("Agenda de citas"));
        iconos_qt::poner_icono_ventana(this, QStringLiteral("📅"));
        resize(1700, 760);
    }
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);
    raiz->addWidget(marco_qt::etiqueta(QStringLiteral("📅  Agenda de citas"), QStringLiteral("encabezado"), this));
    auto* cuerpo_w = new QWidget(this);
    auto* cuerpo = new QVBoxLayout(cuerpo_w);
    cuerpo->setContentsMargins(20, 16, 20, 16);
    raiz->addWidget(cuerpo_w, 1);

    const QString gris = QStringLiteral("#333333");
    auto* nav = new QHBoxLayout;
    // The navigation buttons only change the date; the reload follows from the dateChanged signal
    // connected at the end. The lambdas may name ui.fecha before it exists because they run on a
    // click.
    ui.anterior = marco_qt::boton(QStringLiteral("◀"), FONDO_ALT, [this] { ui.fecha->setDate(ui.fecha->date().addDays(-1)); },
                                  {.color_texto = gris});
    // If today is already shown, the date does not change, so no signal is sent and nothing is
    // reloaded.
    ui.hoy = marco_qt::boton(QStringLiteral("Hoy"), AZUL_SUAVE, [this] { ui.fecha->setDate(reloj::hoy()); },
                             {.color_texto = PRIMARIO_OSCURO});
    ui.siguiente = marco_qt::boton(QStringLiteral("▶"), FONDO_ALT, [this] { ui.fecha->setDate(ui.fecha->date().addDays(1)); },
                                   {.color_texto = gris});
    ui.anterior->setFixedWidth(44);
    ui.siguiente->setFixedWidth(44);
    ui.fecha = campo_fecha(cuerpo_w, reloj::hoy());
    ui.atiende = new QComboBox(cuerpo_w);
    ui.atiende->setMinimumWidth(220);
    // Empty data means no employee filter. A list holding just this entry also tells refrescar
    // that the employees have not been loaded yet.
    ui.atiende->addItem(QStringLiteral("Todos"), QVariant());
    ui.ver_canceladas = new QCheckBox(QStringLiteral("Ver canceladas"), cuerpo_w);
    nav->addWidget(ui.anterior);
    nav->addWidget(ui.hoy);
    nav->addWidget(ui.siguiente);
    nav->addWidget(ui.fecha);
    nav->addSpacing(12);
    nav->addWidget(marco_qt::etiqueta(QStringLiteral("Atiende:"), QStringLiteral("etiqueta"), cuerpo_w));
    nav->addWidget(ui.atiende);
    nav->addSpacing(12);
    nav->addWidget(ui.ver_canceladas);
    nav->addStretch();
    cuerpo->addLayout(nav);

    ui.dia = new QLabel(cuerpo_w);
    ui.dia->setTextFormat(Qt::PlainText);
    ui.dia->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; font-size: %1pt; color: %2; background: transparent; }")
                              .arg(PT_MEDIANA)
                              .arg(oscuro ? O_TEXTO : TEXTO));
    cuerpo->addSpacing(8);
    cuerpo->addWidget(ui.dia);

    // The model starts without rows and takes each row's colour from its status.
    modelo = new ModeloTabla(columnas(), {},
                             [](const Fila& f) -> std::optional<QString> {
                                 return agenda_qt::COLORES_ESTADO_CITA.value(f.texto(QStringLiteral("estado")));
                             },
                             nullptr, this);
    auto [t, p] = tablas_qt::armar_tabla(modelo, [this] { mover(); });
    ui.tabla = t;
    proxy = p;
    ui.tabla->setParent(cuerpo_w);
    cuerpo->addWidget(ui.tabla, 1);

    ui.resumen = marco_qt::etiqueta(QString(), QStringLiteral("etiqueta"), cuerpo_w);
    cuerpo->addWidget(ui.resumen);

    ui.nueva = marco_qt::boton(QStringLiteral("+ Nueva cita"), EXITO, [this] { nueva(); }, {.hover = EXITO_OSCURO});
    ui.cobrar = marco_qt::boton(QStringLiteral("✓ Atendida — cobrar"), PRIMARIO, [this] { cobrar(); },
                                {.hover = PRIMARIO_OSCURO});
    ui.mover = marco_qt::boton(QStringLiteral("Mover"), AZUL_SUAVE, [this] { mover(); },
                               {.color_texto = PRIMARIO_OSCURO, .hover = QStringLiteral("#bbdefb")});
    ui.no_asistio = marco_qt::boton(QStringLiteral("No asistió"), FONDO_ALT,
                                    [this] { cambiar_estado(QStringLiteral("No asistió")); },
                                    {.color_texto = gris, .hover = QStringLiteral("#dcdcdc")});
    ui.cancelar = marco_qt::boton(QStringLiteral("Cancelar cita"), PELIGRO,
                                  [this] { cambiar_estado(QStringLiteral("Cancelada")); },
                                  {.hover = QStringLiteral("#a01f1f")});
    auto* botones = new QHBoxLayout;
    for (QPushButton* b : {ui.nueva, ui.cobrar, ui.mover, ui.no_asistio, ui.cancelar}) botones->addWidget(b);
    botones->addStretch();
    if (!embebida) {
        // ui.cerrar is created only for a separate window, so code using it has to allow for the
        // embedded case.
        ui.cerrar = marco_qt::boton(QStringLiteral("Cerrar"), FONDO_ALT, [this] { close(); },
                                    {.color_texto = gris, .hover = QStringLiteral("#dcdcdc")});
        botones->addWidget(ui.cerrar);
    }
    cuerpo->addSpacing(12);
    cuerpo->addLayout(botones);

    setStyleSheet(estilos_qt::hoja(oscuro));
    // Connected last, so that setting up the widgets above does not cause reads. All three inputs
    // share one handler, as each of them calls for the same full reload.
    const auto releer = dialogos_qt::protegido(this, [this] { refrescar(); });
    connect(ui.fecha, &QDateEdit::dateChanged, this, releer);
    connect(ui.atiende, &QComboBox::currentIndexChanged, this, releer);
    connect(ui.ver_canceladas, &QCheckBox::toggled, this, releer);
}

// The day in the store's text form; the booking form parses it back as yyyy-MM-dd.
QString VentanaAgenda::fecha_mostrada() const { return reloj::texto_de(ui.fecha->date()); }

// Each column has one function for what is drawn and one for what is sorted, because the shown
// text can hold fillers or capitals that would upset the order.
QList<Columna> VentanaAgenda::columnas() const {
    const auto minusculas = [](const char* columna) {
        // The name is copied into the returned function, which outlives this call.
        return [c = QString::fromLatin1(columna)](const Fila& f) { return QVariant(minusculas_de(f, c)); };
    };
    return {
        {.etiqueta = QStringLiteral("Horario"),
         .dibujar = [](const Fila& f) {
             return QVariant(QStringLiteral("%1 – %2").arg(f.texto(QStringLiteral("hora")), f.texto(QStringLiteral("hora_fin"))));
         },
         .ancho = 150, .ordenar = [](const Fila& f) { return QVariant(f.texto(QStringLiteral("hora"))); },
         .centrada = true},
        {.etiqueta = QStringLiteral("Mascota"), .dibujar = [](const Fila& f) { return QVariant(agenda_qt::texto_mascota(f)); },
         .ancho = 180, .ordenar = minusculas("mascota")},
        {.etiqueta = QStringLiteral("Dueño"), .dibujar = tablas_qt::campo(QStringLiteral("nombre_cliente")), .ancho = 220,
         .ordenar = minusculas("nombre_cliente")},
        {.etiqueta = QStringLiteral("Teléfono"),
         .dibujar = [](const Fila& f) {
             // The dash is for display only; sorting uses the stored text, so missing numbers
             // group together as empty.
             const QString t = f.texto(QStringLiteral("telefono"));
             return QVariant(t.isEmpty() ? QStringLiteral("—") : t);
         },
         .ancho = 140, .ordenar = [](const Fila& f) { return QVariant(f.texto(QStringLiteral("telefono"))); },
         .centrada = true},
        {.etiqueta = QStringLiteral("Servicio"), .dibujar = tablas_qt::campo(QStringLiteral("nombre_servicio")),
         .ancho = 200, .ordenar = minusculas("nombre_servicio")},
        {.etiqueta = QStringLiteral("Atiende"),
         .dibujar = [](const Fila& f) {
             // Here too the filler is not the sort key: unassigned rows sort as empty text, not
             // under the letter s.
             const QString n = f.texto(QStringLiteral("nombre_terapeuta"));
             return QVariant(n.isEmpty() ? QStringLiteral("sin asignar") : n);
         },
         .ancho = 190, .ordenar = minusculas("nombre_terapeuta"), .centrada = true},
        {.etiqueta = QStringLiteral("Estado"), .dibujar = tablas_qt::campo(QStringLiteral("estado")), .ancho = 130,
         .ordenar = [](const Fila& f) { return QVariant(f.texto(QStringLiteral("estado"))); }, .centrada = true},
        {.etiqueta = QStringLiteral("Notas"),
         .dibujar = [](const Fila& f) { return QVariant(f.texto(QStringLiteral("notas"))); }, .ancho = 220,
         .ordenar = minusculas("notas")},
    };
}

void VentanaAgenda::refrescar() {
    // The employees join the filter at the first showing: a screen never opened reads nothing.
    if (ui.atiende->count() == 1) {
        // Signals are held back so that filling the list cannot start another refrescar from
        // inside this one. The hold ends with this block.
        const QSignalBlocker callado(ui.atiende);
        for (const Fila& f : db.listar_empleados_activos())
            ui.atiende->addItem(f.texto(QStringLiteral("nombre_completo")), f.texto(QStringLiteral("usuario")));
    }
    QString dia = utilidades::fecha_larga(fecha_mostrada());
    // The check protects the access to the first character when the date gives no text.
    if (!dia.isEmpty()) dia[0] = dia[0].toUpper();
    ui.dia->setText(dia);

    std::optional<qint64> elegida;
    // The choice is remembered by id, before the model is refilled, because row positions can
    // change with the new data.
    if (const auto f = tablas_qt::fila_elegida(ui.tabla, proxy, modelo)) elegida = f->entero(QStringLiteral("id"));

    // One read of the whole day: the summary counts all of it, the table shows what the filters leave.
    const Filas todas = db.listar_citas_dia(fecha_mostrada(), {.incluir_canceladas = true});
    const QVariant filtro = ui.atiende->currentData();
    const bool canceladas = ui.ver_canceladas->isChecked();
    Filas filas;
    filas.reserve(todas.size());
    for (const Fila& c : todas) {
        // With an employee chosen, unassigned appointments drop out as well, since their empty
        // user does not match.
        if (!filtro.isNull() && c.texto(QStringLiteral("empleado_atendio")) != filtro.toString()) continue;
        if (!canceladas && c.texto(QStringLiteral("estado")) == QStringLiteral("Cancelada")) continue;
        filas.append(c);
    }
    modelo->poner(filas);
    // Cleared first, so that if the remembered appointment is gone or filtered out, nothing stays
    // selected and no action can hit another row.
    ui.tabla->clearSelection();
    ui.tabla->setCurrentIndex(QModelIndex());
    if (elegida) {
        for (int r = 0; r < filas.size(); ++r) {
            if (filas[r].entero(QStringLiteral("id")) != *elegida) continue;
            // The row number belongs to the model, while the table shows it through the proxy,
            // which may order rows differently; the index has to be translated before selecting.
            const QModelIndex en_vista = proxy->mapFromSource(modelo->index(r, 0));
            ui.tabla->setCurrentIndex(en_vista);
            ui.tabla->selectRow(en_vista.row());
            break;
        }
    }
    ui.resumen->setText(agenda_qt::resumen_del_dia(todas));
}

// Gives the chosen appointment as the store has it now. Having no selection shows a message, while
// an appointment that no longer exists gives an empty result without one. Callers just return in
// both cases.
std::optional<Fila> VentanaAgenda::elegida_releida() {
    const auto f = tablas_qt::fila_elegida(ui.tabla, proxy, modelo);
    if (!f) {
        dialogos_qt::showinfo(QStringLiteral("Aviso"), QStringLiteral("Selecciona una cita primero."), this);
        return std::nullopt;
    }
    // Gone meanwhile (the phone works on the same file): nothing to act on.
    return db.obtener_cita(f->entero(QStringLiteral("id")));
}

void VentanaAgenda::nueva() {
    // The form opens on the day being viewed, so a booking made while looking at next week starts
    // there.
    FormularioCita f(this, db, fecha_mostrada(), empleado_getter);
    if (f.exec() == QDialog::Accepted) refrescar();
}

// Opens the moving dialog for the chosen appointment, provided it is still scheduled.
void VentanaAgenda::mover() {
    const auto cita = elegida_releida();
    if (!cita) return;
    const QString estado = cita->texto(QStringLiteral("estado"));
    // The test uses the row just read, so an appointment attended or cancelled elsewhere is caught
    // even if the table still shows it as scheduled.
    if (estado != PROGRAMADA) {
        dialogos_qt::showinfo(QStringLiteral("Aviso"),
                              QStringLiteral("La cita está %1; ya no se puede mover.").arg(estado.toLower()), this);
        return;
    }
    DialogoMoverCita d(this, db, *cita, empleado_getter);
    if (d.exec() == QDialog::Accepted) refrescar();
}

// Serves both cancelling and marking a no-show; the status decides the question, and any value
// other than "Cancelada" gets the no-show wording.
void VentanaAgenda::cambiar_estado(const QString& estado) {
    const auto cita = elegida_releida();
    if (!cita) return;
    const QString quien = para_quien(*cita), hora = cita->texto(QStringLiteral("hora"));
    const QString pregunta =
        estado == QStringLiteral("Cancelada")
            ? QStringLiteral("¿Cancelar la cita de %1 (%2)?\n\nSu horario queda libre.").arg(quien, hora)
            : QStringLiteral("¿Marcar que %1 no asistió a su cita de las %2?").arg(quien, hora);
    if (!dialogos_qt::askyesno(QStringLiteral("Confirmar"), pregunta, this)) return;
    try {
        // The store makes the final decision. If it refuses, the message is shown and the table is
        // left without a reload.
        db.cambiar_estado_cita(cita->entero(QStringLiteral("id")), estado, {.empleado_usuario = usuario_de(empleado_getter)});
    } catch (const ErrorValidacion& e) {
        dialogos_qt::showerror(QStringLiteral("Error"), e.mensaje(), this);
        return;
    }
    refrescar();
}

// Hands the appointment to the checkout callback and changes nothing itself, so an abandoned sale
// leaves it scheduled.
void VentanaAgenda::cobrar() {
    const auto cita = elegida_releida();
    if (!cita) return;
    const QString estado = cita->texto(QStringLiteral("estado"));
    if (estado != PROGRAMADA) {
        dialogos_qt::showinfo(QStringLiteral("Aviso"), QStringLiteral("Esa cita está %1.").arg(estado.toLower()), this);
        return;
    }
    // The window can be built with an empty callback, and calling that would throw; the user is
    // sent to the sales tab instead.
    if (!on_cobrar) {
        dialogos_qt::showinfo(QStringLiteral("Aviso"), QStringLiteral("El cobro se hace desde la pestaña de Ventas."), this);
        return;
    }
    // The appointment stays "Programada": the checkout marks it attended once the sale is recorded.
    on_cobrar(*cita);
}

// ---- booking ----

void FormularioCita::reject() {
    // Cancel, Escape and closing the window all arrive here, so unsaved input is checked in one
    // place. A successful booking leaves through accept() and skips it.
    if (VigiaDeCambios::deja_cerrar(this)) QDialog::reject();
}

FormularioCita::FormularioCita(QWidget* padre, Database& db, const std::optional<QString>& fecha_sugerida,
                               EmpleadoGetter empleado_getter)
    : QDialog(padre), db_(db), empleado_getter_(std::move(empleado_getter)) {
    new VigiaDeCambios(this);
    auto* cuerpo = marco_qt::armar_marco(this, {.emoji = QStringLiteral("📅"), .titulo = QStringLiteral("Nueva cita"),
                                                .ancho_minimo = 640});
    ui.dueno = new QComboBox(this);
    ui.dueno->setEditable(true);
    ui.dueno->setInsertPolicy(QComboBox::NoInsert);
    // The owners are loaded before the signals are connected, so filling the list does not look up
    // pets.
    llenar_duenos();
    cuerpo->addWidget(marco_qt::etiqueta(QStringLiteral("Dueño *"), QStringLiteral("etiqueta"), this));
    cuerpo->addWidget(ui.dueno);
    auto* ayuda = marco_qt::etiqueta(
        QStringLiteral("Si llama alguien que no está registrado, escribe su nombre y ya. La ficha se hace cuando venga."),
        QStringLiteral("ayuda"), this);
    ayuda->setWordWrap(true);
    cuerpo->addWidget(ayuda);

    ui.mascota = new QComboBox(this);
    ui.telefono = new QLineEdit(this);
    limites_qt::limitar(ui.dueno, utilidades::LARGO_NOMBRE);
    limites_qt::limitar(ui.telefono, utilidades::LARGO_TELEFONO);
    auto* g1 = new QGridLayout;
    g1->setHorizontalSpacing(16);
    celda(g1, 0, 0, QStringLiteral("Mascota"), ui.mascota);
    celda(g1, 0, 1, QStringLiteral("Teléfono"), ui.telefono);
    g1->setColumnStretch(0, 1);
    g1->setColumnStretch(1, 1);
    cuerpo->addLayout(g1);

    // Read once and kept: the area and service handlers below search this list instead of going to
    // the database on each change.
    servicios_ = db_.listar_servicios();
    ui.area = new QComboBox(this);
    ui.area->addItem(QStringLiteral("Todas"));
    QStringList areas;
    for (const Fila& s : servicios_) {
        const QString c = s.texto(QStringLiteral("categoria")).trimmed();
        // Each category is offered once, and services without one can be reached through "Todas".
        if (!c.isEmpty() && !areas.contains(c)) areas << c;
    }
    std::sort(areas.begin(), areas.end());  // by character codes: capitals first
    // If no service has a category, the standard ones are offered so the list is not left with
    // "Todas" alone.
    ui.area->addItems(areas.isEmpty() ? utilidades::CATEGORIAS_SERVICIO : areas);
    cuerpo->addWidget(marco_qt::etiqueta(QStringLiteral("Área"), QStringLiteral("etiqueta"), this));
    cuerpo->addWidget(ui.area);
    ui.servicio = new QComboBox(this);
    cuerpo->addWidget(marco_qt::etiqueta(QStringLiteral("Servicio *"), QStringLiteral("etiqueta"), this));
    cuerpo->addWidget(ui.servicio);

    QDate dia = reloj::hoy();
    if (fecha_sugerida) {
        // A missing or unreadable suggestion falls back to today.
        const QDate d = QDate::fromString(*fecha_sugerida, QStringLiteral("yyyy-MM-dd"));
        if (d.isValid()) dia = d;
    }
    ui.fecha = campo_fecha(this, dia);
    ui.hora = campo_hora(this, QStringLiteral("10:00"));
    // Just a starting value; the first service selected below replaces it if its own duration is
    // in the list.
    ui.duracion = campo_duracion(this, 30);
    auto* g2 = new QGridLayout;
    g2->setHorizontalSpacing(16);
    celda(g2, 0, 0, QStringLiteral("Fecha *"), ui.fecha);
    celda(g2, 0, 1, QStringLiteral("Hora *"), ui.hora);
    celda(g2, 0, 2, QStringLiteral("Dura (min)"), ui.duracion);
    for (int c = 0; c < 3; ++c) g2->setColumnStretch(c, 1);
    cuerpo->addLayout(g2);

    ui.empleado = campo_empleado(this, db_);
    cuerpo->addWidget(marco_qt::etiqueta(QStringLiteral("¿Quién la atiende? (opcional)"), QStringLiteral("etiqueta"), this));
    cuerpo->addWidget(ui.empleado);
    cuerpo->addWidget(marco_qt::etiqueta(
        QStringLiteral("Sin asignar también se puede: el empalme solo se revisa cuando hay alguien a quien ocupar."),
        QStringLiteral("ayuda"), this));

    ui.notas = new QPlainTextEdit(this);
    ui.notas->setFixedHeight(60);
    limites_qt::limitar(ui.notas, utilidades::LARGO_NOTAS);
    cuerpo->addWidget(marco_qt::etiqueta(QStringLiteral("Notas"), QStringLiteral("etiqueta"), this));
    cuerpo->addWidget(ui.notas);

    ui.apartar = marco_qt::boton(QStringLiteral("Apartar"), EXITO, [this] { apartar(); }, {.alto = 36});
    ui.cancelar = boton_cancelar(this);
    cuerpo->addSpacing(14);
    cuerpo->addLayout(marco_qt::fila_de_botones({ui.apartar, ui.cancelar}));

    connect(ui.dueno, &QComboBox::currentTextChanged, this, dialogos_qt::protegido(this, [this] { al_cambiar_dueno(); }));
    connect(ui.area, &QComboBox::currentIndexChanged, this, dialogos_qt::protegido(this, [this] { al_cambiar_area(); }));
    connect(ui.servicio, &QComboBox::currentIndexChanged, this,
            dialogos_qt::protegido(this, [this] { al_cambiar_servicio(); }));
    // With the signals connected, these two calls bring the dependent fields in line: services and
    // duration for the area, pets and phone for the owner. They need the duration box, so they
    // come after it is built.
    al_cambiar_area();
    al_cambiar_dueno();
    ui.dueno->setFocus();
}

void FormularioCita::llenar_duenos() {
    // The list and the form share this one set of clients, so a position found through the list
    // can be used directly in filas().
    clientes_ = std::make_shared<const listas_qt::ClientesDeLista>(db_.clientes_para_elegir());
    // Thousands of clients: the box must not measure every entry to size itself.
    ui.dueno->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ui.dueno->setMinimumContentsLength(30);
    listas_qt::llenar_con_clientes(ui.dueno, clientes_, QString());
}

// Turns the owner text into a position in clientes_, or nothing when the text is empty or names
// nobody registered. Both the pet list and the booking rely on this one answer.
std::optional<int> FormularioCita::cliente_de_texto() const {
    const QString t = ui.dueno->currentText().trimmed();
    if (t.isEmpty()) return std::nullopt;
    const int actual = ui.dueno->currentIndex();
    // Typing leaves the current index where it was, so the picked entry counts only while its text
    // still matches. Checking it first also keeps apart clients with the same name, where the
    // label alone might not do.
    if (actual > 0 && ui.dueno->itemText(actual) == t) return ui.dueno->itemData(actual, Qt::UserRole).toInt();
    return clientes_->de_etiqueta(t);
}

std::optional<qint64> FormularioCita::cliente_id() const {
    const auto i = cliente_de_texto();
    return i ? std::optional<qint64>(clientes_->filas()[*i].entero(QStringLiteral("id"))) : std::nullopt;
}

// Runs on every change of the text, so partly typed names come through here as well.
void FormularioCita::al_cambiar_dueno() {
    // Emptied before the lookup, so a pet of the previous owner cannot be booked for the new one.
    ui.mascota->clear();
    ui.mascota->addItem(QString(), QVariant());
    const auto i = cliente_de_texto();
    // An unregistered owner is left with the empty pet entry alone.
    if (!i) return;
    const Fila& c = clientes_->filas()[*i];
    for (const Fila& m : db_.mascotas_de_cliente(c.entero(QStringLiteral("id")))) {
        const QString nombre = m.texto(QStringLiteral("nombre")), especie = m.texto(QStringLiteral("especie"));
        // The id goes along as data, because two pets may show the same text.
        ui.mascota->addItem(especie.isEmpty() ? nombre : QStringLiteral("%1 (%2)").arg(nombre, especie),
                            m.entero(QStringLiteral("id")));
    }
    ui.mascota->setCurrentIndex(0);
    const QString telefono = c.texto(QStringLiteral("telefono"));
    // The client's number fills an empty field only; one already there is kept.
    if (!telefono.isEmpty() && ui.telefono->text().trimmed().isEmpty()) ui.telefono->setText(telefono);
}

void FormularioCita::al_cambiar_area() {
    // Position 0 is "Todas", and no selection is treated the same way.
    const bool todas = ui.area->currentIndex() <= 0;
    const QString area = ui.area->currentText();
    // Clearing and refilling would change the index in between, so signals are held and
    // al_cambiar_servicio is called once at the end.
    QSignalBlocker quieto(ui.servicio);
    ui.servicio->clear();
    for (const Fila& s : servicios_) {
        if (!todas && s.texto(QStringLiteral("categoria")) != area) continue;
        ui.servicio->addItem(QStringLiteral("%1 — %2").arg(s.texto(QStringLiteral("nombre")),
                                                          utilidades::formatear_moneda(s.real(QStringLiteral("costo")))),
                             s.entero(QStringLiteral("id")));
    }
    // An area without services leaves nothing selected, which apartar reports as a missing
    // service.
    ui.servicio->setCurrentIndex(ui.servicio->count() > 0 ? 0 : -1);
    al_cambiar_servicio();
}

// Proposes the duration stored with the selected service. The user can still change it afterwards,
// and apartar sends whatever the box then shows.
void FormularioCita::al_cambiar_servicio() {
    const QVariant id = ui.servicio->currentData();
    if (id.isNull()) return;
    for (const Fila& s : servicios_) {
        if (s.entero(QStringLiteral("id")) != id.toLongLong()) continue;
        const int minutos = static_cast<int>(s.entero(QStringLiteral("duracion_minutos")));
        // A service with no duration (0), or with one not in the list, leaves the current choice
        // alone.
        const int i = minutos == 0 ? -1 : ui.duracion->findData(minutos);
        if (i >= 0) ui.duracion->setCurrentIndex(i);
        return;
    }
}

// Checks the two required fields, then lets the store judge the rest, such as the typed hour. The
// dialog closes only after the booking has succeeded.
void FormularioCita::apartar() {
    const QString dueno = ui.dueno->currentText().trimmed();
    if (dueno.isEmpty()) {
        dialogos_qt::showerror(QStringLiteral("Falta el dueño"), QStringLiteral("Escribe de quién es la cita."), this);
        return;
    }
    // An area without services ends up here, because no entry can be selected in it.
    if (ui.servicio->currentIndex() < 0) {
        dialogos_qt::showerror(QStringLiteral("Falta el servicio"), QStringLiteral("Elige qué se le va a hacer."), this);
        return;
    }
    // Looked up again from the final text; without a match the typed name is booked with no client
    // id.
    const auto i = cliente_de_texto();
    // Null when the empty entry is chosen, in which case no pet id is sent.
    const QVariant mascota = ui.mascota->currentData();
    try {
        cita_id_ = db_.agendar_cita(
            // A picked namesake entry reads "name · phone": the appointment stores the client's own name.
            i ? clientes_->filas()[*i].texto(QStringLiteral("nombre")) : dueno, ui.servicio->currentData().toLongLong(), reloj::texto_de(ui.fecha->date()),
            ui.hora->currentText().trimmed(),
            {.cliente_id = i ? std::optional<qint64>(clientes_->filas()[*i].entero(QStringLiteral("id"))) : std::nullopt,
             .telefono = ui.telefono->text(),
             .empleado_atendio = usuario_elegido(ui.empleado),
             .duracion_minutos = ui.duracion->currentData().toLongLong(),
             .notas = ui.notas->toPlainText().trimmed(),
             .empleado_usuario = usuario_de(empleado_getter_),
             .mascota_id = mascota.isNull() ? std::nullopt : std::optional<qint64>(mascota.toLongLong())});
    } catch (const ErrorValidacion& e) {
        // The form stays open with its contents, so the user can correct the hour or the employee
        // and try again.
        dialogos_qt::showerror(QStringLiteral("No se pudo apartar"), e.mensaje(), this);
        return;
    }
    // Marked before accept(), so the flag is already set when the dialog finishes.
    cita_guardada = true;
    accept();
}

// ---- moving ----

DialogoMoverCita::DialogoMoverCita(QWidget* padre, Database& db, const Fila& cita, EmpleadoGetter empleado_getter)
    : QDialog(padre), db_(db), cita_id_(cita.entero(QStringLiteral("id"))), empleado_getter_(std::move(empleado_getter)) {
    // The row only fills the fields here; for the move itself just its id is kept.
    auto* cuerpo = marco_qt::armar_marco(this, {.emoji = QStringLiteral("🕑"), .titulo = QStringLiteral("Mover cita"),
                                                .ancho_minimo = 560});
    ui.explicacion = marco_qt::etiqueta(QStringLiteral("%1 — %2\nAhora: %3 a las %4")
                                            .arg(para_quien(cita), cita.texto(QStringLiteral("nombre_servicio")),
                                                 utilidades::fecha_larga(cita.texto(QStringLiteral("fecha"))),
                                                 cita.texto(QStringLiteral("hora"))),
                                        QString(), this);
    ui.explicacion->setWordWrap(true);
    cuerpo->addWidget(ui.explicacion);
    cuerpo->addSpacing(8);

    const QDate dia = QDate::fromString(cita.texto(QStringLiteral("fecha")), QStringLiteral("yyyy-MM-dd"));
    // An unreadable stored date shows today instead of an invalid day.
    ui.fecha = campo_fecha(this, dia.isValid() ? dia : reloj::hoy());
    ui.hora = campo_hora(this, cita.texto(QStringLiteral("hora")));
    // A stored duration outside the usual list gets its own entry, so moving the appointment does
    // not change its length by accident.
    ui.duracion = campo_duracion(this, static_cast<int>(cita.entero(QStringLiteral("duracion_minutos"))));
    auto* g = new QGridLayout;
    g->setHorizontalSpacing(16);
    celda(g, 0, 0, QStringLiteral("Nueva fecha"), ui.fecha);
    celda(g, 0, 1, QStringLiteral("Nueva hora"), ui.hora);
    celda(g, 0, 2, QStringLiteral("Dura (min)"), ui.duracion);
    for (int c = 0; c < 3; ++c) g->setColumnStretch(c, 1);
    cuerpo->addLayout(g);

    // Starts on the employee already assigned, so leaving the field alone keeps the same person.
    ui.empleado = campo_empleado(this, db_, cita.texto(QStringLiteral("empleado_atendio")));
    cuerpo->addWidget(marco_qt::etiqueta(QStringLiteral("¿Quién la atiende?"), QStringLiteral("etiqueta"), this));
    cuerpo->addWidget(ui.empleado);

    ui.mover = marco_qt::boton(QStringLiteral("Mover"), EXITO, [this] { mover(); }, {.alto = 36});
    ui.cancelar = boton_cancelar(this);
    cuerpo->addSpacing(14);
    cuerpo->addLayout(marco_qt::fila_de_botones({ui.mover, ui.cancelar}));
}

// Sends the new day, hour, duration and employee in one call, even those the user left as they
// were.
void DialogoMoverCita::mover() {
    try {
        // The empty entry sends no employee, which the store reads as keeping the one stored.
        db_.mover_cita(cita_id_, reloj::texto_de(ui.fecha->date()), ui.hora->currentText().trimmed(),
                       {.empleado_atendio = usuario_elegido(ui.empleado),
                        .duracion_minutos = ui.duracion->currentData().toLongLong(),
                        .empleado_usuario = usuario_de(empleado_getter_)});
    } catch (const ErrorValidacion& e) {
        // After a refusal the dialog stays open with the chosen values for another try.
        dialogos_qt::showerror(QStringLiteral("No se pudo mover"), e.mensaje(), this);
        return;
    }
    // Set once the store has accepted the move; accept() then makes the window reload the day.
    movida_ = true;
    accept();
}
