/*
 * Runs the sales counter: opening and closing the cash shift, the search and cart screen, the
 * prescription form and the checkout. TabVentas turns searches and scans into lines of carrito and
 * redraws its table from them. Finishing a sale needs an open shift, asks for prescription data if
 * a line is controlled, and then runs the checkout dialog, which records the sale together with
 * its appointments and hands back an id. Only with that id is the sold cart emptied and its ticket
 * shown. The ticket, the refund and the terminal side are reached through replaceable functions.
 */
#include "qt_ui/mostrador/caja_qt.h"

#include "qt_ui/kit/ayudas_qt.h"
#include "qt_ui/kit/campos_qt.h"
#include "qt_ui/mostrador/cobrables_qt.h"
#include "qt_ui/mostrador/devoluciones_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/iconos_qt.h"
#include "qt_ui/kit/listas_qt.h"
#include "qt_ui/kit/marco_qt.h"
#include "qt_ui/kit/pantalla_qt.h"
#include "qt_ui/kit/sistema_qt.h"
#include "qt_ui/kit/tablas_qt.h"
#include "qt_ui/documentos/ticket_qt.h"
#include "store/errores.h"
#include "store/reloj.h"
#include "store/utilidades.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace caja_qt {

namespace {


// The small framed logo followed by its gap, only when the business has one.
QLabel* poner_logo(QVBoxLayout* cuerpo, Database* db, QWidget* dialogo) {
    // The opening dialog takes its database as a pointer and passes it straight on, so null can
    // arrive here and simply means a dialog without a logo.
    if (!db) return nullptr;
    QLabel* logo = sistema_qt::etiqueta_de_logo(*db, sistema_qt::LADO_LOGO_CHICO);
    if (!logo) return nullptr;
    logo->setParent(dialogo);
    cuerpo->addWidget(logo, 0, Qt::AlignHCenter);
    cuerpo->addSpacing(12);
    return logo;
}

}  // namespace

// The sign is dropped because the words around the figure give the direction: -20 and 20 print
// alike, after "Faltan" or "Sobran".
QString monto_sin_signo(double monto) { return utilidades::formatear_moneda(std::fabs(monto)); }
// A figure that can fall below zero (the expected cash after large cash refunds) keeps its sign.
QString monto_con_signo(double monto) {
    // A value below zero by no more than the tolerance prints without a minus, so a rounding
    // residue does not look like missing cash.
    return (monto < -database::TOLERANCIA_DESCUADRE_CAJA ? QStringLiteral("-") : QString()) + monto_sin_signo(monto);
}

// The counter's money fields are the kit's decimal field, taller so they read from a step back.
QDoubleSpinBox* campo_monto(QWidget* padre, double maximo) {
    auto* campo = campos_qt::campo_decimal(padre, {.maximo = maximo, .prefijo = QStringLiteral("$ ")});
    campo->setMinimumHeight(38);
    return campo;
}

// Returns true only once the database has opened the shift. An empty user, a cancelled dialog, a
// "no" to the question and a validation error all return false; other exceptions go on to the
// caller.
bool abrir_turno(QWidget* padre, Database& db, const QString& usuario) {
    if (usuario.isEmpty()) return false;
    DialogoAbrirTurno dialogo(padre, &db);
    if (dialogo.exec() != QDialog::Accepted) return false;
    // The dialog lives on the stack, so its field can still be read after exec has closed it.
    const double monto = dialogo.monto->value();
    if (!dialogos_qt::askyesno(QStringLiteral("Confirmar apertura de turno"),
                               QStringLiteral("¿Abrir turno de caja con $%1?").arg(utilidades::formato_numero(monto, 2)),
                               padre, true))
        return false;
    try {
        db.abrir_turno(usuario, monto);
    } catch (const ErrorValidacion& e) {
        dialogos_qt::showerror(QStringLiteral("No se pudo abrir el turno"), e.mensaje(), padre);
        return false;
    }
    // At least one decimal, no separators: 500 is written 500.0 and reads back as a number.
    QString texto = QString::number(monto, 'f', 2);
    while (texto.endsWith(QLatin1Char('0')) && !texto.endsWith(QStringLiteral(".0"))) texto.chop(1);
    // Written only after the shift has opened, so a refused opening leaves the previous amount in
    // the settings.
    db.set_config(QStringLiteral("monto_caja_inicial"), texto);
    return true;
}

// Reports the dialog's own flag, not the exec result: the flag is set only after the database has
// closed the shift. With no open shift there is nothing to close and the answer is false.
bool cerrar_turno(QWidget* padre, Database& db) {
    const std::optional<Fila> turno = db.turno_abierto();
    if (!turno) return false;
    DialogoCerrarTurno dialogo(padre, db, *turno);
    dialogo.exec();
    return dialogo.cerrado();
}

}  // namespace caja_qt

using namespace caja_qt;

// The dialog only collects the amount. Accepting it changes nothing in the database: the question
// and the opening itself are in caja_qt::abrir_turno, which reads monto afterwards.
DialogoAbrirTurno::DialogoAbrirTurno(QWidget* padre, Database* db) : QDialog(padre) {
    auto* cuerpo = marco_qt::armar_marco(this, {.emoji = QStringLiteral("💰"),
                                                 .titulo = QStringLiteral("Abrir turno de caja"),
                                                 .margenes = {28, 20, 28, 24},
                                                 .ancho_minimo = 440});

    logo = poner_logo(cuerpo, db, this);
    cuerpo->addWidget(marco_qt::etiqueta(QStringLiteral("¿Con cuánto dinero abre la caja?"), QStringLiteral("etiqueta")));
    monto = campo_monto(this);
    cuerpo->addWidget(monto);
    cuerpo->addWidget(marco_qt::etiqueta(QStringLiteral("Es el número contra el que se compara todo al cierre."),
                                         QStringLiteral("ayuda")));
    cuerpo->addSpacing(16);
    boton_abrir = marco_qt::boton(QStringLiteral("Abrir turno"), estilos_qt::EXITO, [this] { accept(); },
                                  {.con_ayuda = true});
    boton_cancelar = marco_qt::boton_neutro(QStringLiteral("Cancelar"), [this] { reject(); });
    boton_abrir->setDefault(true);
    cuerpo->addLayout(marco_qt::fila_de_botones({boton_abrir, boton_cancelar}));

    monto->setFocus();
    // With the whole amount selected, the first digit typed replaces it instead of being inserted
    // into it.
    monto->selectAll();
}

DialogoCerrarTurno::DialogoCerrarTurno(QWidget* padre, Database& db, const Fila& turno_)
    : QDialog(padre), turno(turno_), db_(db) {
    // Has to come before armar_desglose, which draws from corte, esperado and the sales figures
    // filled in here.
    calcular();

    auto* cuerpo = marco_qt::armar_marco(this, {.emoji = QStringLiteral("🔒"),
                                                 .titulo = QStringLiteral("Cerrar turno de caja"),
                                                 .margenes = {28, 20, 28, 24},
                                                 .ancho_minimo = 520});

    logo = poner_logo(cuerpo, &db, this);
    // A layout of its own keeps the breakdown's place in the dialog, so confirmar can swap in a
    // rebuilt one without touching what is below it.
    lugar_desglose_ = new QVBoxLayout;
    lugar_desglose_->setContentsMargins(0, 0, 0, 0);
    cuerpo->addLayout(lugar_desglose_);
    armar_desglose();
    cuerpo->addSpacing(12);
    cuerpo->addWidget(marco_qt::etiqueta(QStringLiteral("¿Cuánto hay contado?"), QStringLiteral("etiqueta")));
    contado = campo_monto(this);
    cuerpo->addWidget(contado);
    linea_diferencia = new QLabel(this);
    linea_diferencia->setTextFormat(Qt::PlainText);
    cuerpo->addWidget(linea_diferencia);
    cuerpo->addSpacing(8);
    cuerpo->addWidget(marco_qt::etiqueta(QStringLiteral("Notas del cierre (opcional)"), QStringLiteral("etiqueta")));
    notas = new QLineEdit(this);
    cuerpo->addWidget(notas);
    cuerpo->addSpacing(18);
    boton_cerrar = marco_qt::boton(QStringLiteral("Cerrar turno"), estilos_qt::PELIGRO, [this] { confirmar(); },
                                   {.con_ayuda = true});
    boton_cancelar = marco_qt::boton_neutro(QStringLiteral("Cancelar"), [this] { reject(); });
    cuerpo->addLayout(marco_qt::fila_de_botones({boton_cerrar, boton_cancelar}));

    connect(contado, &QDoubleSpinBox::valueChanged, this, dialogos_qt::protegido(this, [this] { pintar_diferencia(); }));
    // Painted once by hand, since valueChanged only fires on a later change. It needs both contado
    // and linea_diferencia to exist already.
    pintar_diferencia();
    contado->setFocus();
    contado->selectAll();
}

// Counted minus expected: 480 counted against 500 expected gives -20, a shortage; 510 gives 10, a
// surplus.
double DialogoCerrarTurno::diferencia() const { return contado->value() - esperado; }

// Uses the same strict comparison as pintar_diferencia, so the line on screen and the question in
// confirmar agree. A difference equal to the tolerance does not balance.
bool DialogoCerrarTurno::cuadra() const { return std::fabs(diferencia()) < database::TOLERANCIA_DESCUADRE_CAJA; }

// Reads the cut from the database again on each call; the constructor uses it for the first
// figures and confirmar to refresh them. A failure of the cut itself is not caught here, only one
// of the sales breakdown.
void DialogoCerrarTurno::calcular() {
    corte = db_.calcular_corte_caja(turno.entero(QStringLiteral("id")));
    esperado = corte.monto_esperado;
    try {
        ventas_totales = db_.ventas_totales_corte(corte);
        // What was sold but not paid in cash: 1500 sold in all with 900 in cash leaves 600.
        ventas_no_efectivo = ventas_totales - corte.ventas_efectivo;
    } catch (const ErrorBaseDatos&) {  // the breakdown is a hint: the cut itself stands without it
        // Both go to zero so that armar_desglose, which shows the non-cash block only above the
        // tolerance, leaves it out instead of showing figures from an earlier call.
        ventas_totales = 0.0;
        ventas_no_efectivo = 0.0;
    }
}

// Builds the whole breakdown anew from the current figures. It only reads members, so calcular has
// to run first whenever fresh numbers are wanted.
void DialogoCerrarTurno::armar_desglose() {
    // On the first call there is nothing to replace. Later the old widget leaves the layout at
    // once and is deleted when control is back in the event loop.
    if (desglose) {
        lugar_desglose_->removeWidget(desglose);
        desglose->deleteLater();
    }
    desglose = new QWidget(this);
    desglose->setObjectName(QStringLiteral("desglose"));
    desglose->setAttribute(Qt::WA_TranslucentBackground);
    auto* columna = new QVBoxLayout(desglose);
    columna->setContentsMargins(0, 0, 0, 0);
    auto* grilla = new QGridLayout;
    grilla->setContentsMargins(0, 0, 0, 0);
    grilla->setColumnStretch(0, 1);
    columna->addLayout(grilla);
    // The next free grid row, shared by the fila lambda and the rows added directly below. Whoever
    // adds a row must advance it, or two rows land on top of each other.
    int n = 0;
    enum class Estilo { normal, fuerte, tenue };
    auto fila = [&](const QString& texto, double monto, Estilo estilo) {
        auto* izquierda = new QLabel(texto, desglose);
        auto* derecha = new QLabel(monto_con_signo(monto), desglose);
        for (QLabel* l : {izquierda, derecha}) {
            l->setTextFormat(Qt::PlainText);
            QString css = QStringLiteral("background: transparent;");
            if (estilo == Estilo::fuerte)
                css += QStringLiteral(" font-size: %1pt; font-weight: 600;").arg(estilos_qt::PT_MEDIANA);
            else if (estilo == Estilo::tenue)
                css += QStringLiteral(" color: %1;").arg(estilos_qt::TEXTO_TENUE);
            estilos_qt::estilo_propio(l, css);
        }
        derecha->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grilla->addWidget(izquierda, n, 0);
        grilla->addWidget(derecha, n, 1);
        ++n;
    };
    fila(QStringLiteral("Abrió con"), corte.monto_apertura, Estilo::normal);
    fila(QStringLiteral("+ Ventas en efectivo"), corte.ventas_efectivo, Estilo::normal);
    // These rows are labelled as part of the cash sales above, hence the indent and the dim
    // colour: they explain that figure and are not a further amount to add.
    for (const EfectivoTelefono& e : corte.efectivo_telefono)
        fila(QStringLiteral("    de ellas, en la app Tazumi: %1")
                 .arg(e.nombre.isEmpty() ? QStringLiteral("sin nombre") : e.nombre),
             e.total, Estilo::tenue);
    if (corte.entradas_caja != 0.0) fila(QStringLiteral("+ Entradas de caja"), corte.entradas_caja, Estilo::normal);
    // The minus sign is in the caption, and the amount is passed as it stands, without being
    // negated.
    if (corte.salidas_caja != 0.0)
        fila(QStringLiteral("\u2212 Salidas de caja"), corte.salidas_caja, Estilo::normal);
    fila(QStringLiteral("Debería haber en caja"), esperado, Estilo::fuerte);
    // The same threshold as in monto_con_signo, so this warning appears exactly when the expected
    // figure above is printed with a minus.
    if (esperado < -database::TOLERANCIA_DESCUADRE_CAJA) {
        // One row per line, like the figures above: this grid squeezes a label of several lines until it is cut.
        const QStringList lineas = {QStringLiteral("Salió más efectivo del que entró al cajón:"),
                                    QStringLiteral("faltan %1 que nunca estuvieron en la caja.").arg(monto_sin_signo(esperado)),
                                    QStringLiteral("Revisa las devoluciones y salidas del turno.")};
        for (const QString& linea : lineas) {
            auto* aviso = new QLabel(linea, desglose);
            aviso->setTextFormat(Qt::PlainText);
            aviso->setProperty("caja_negativa", true);
            estilos_qt::estilo_propio(aviso, QStringLiteral("background: transparent; color: %1;").arg(estilos_qt::PELIGRO));
            grilla->addWidget(aviso, n++, 0, 1, 2);
        }
    }
    if (ventas_no_efectivo > database::TOLERANCIA_DESCUADRE_CAJA) {
        // An empty label takes a row of its own, as a gap between the drawer figures and the sales
        // in all methods.
        grilla->addWidget(new QLabel(desglose), n++, 0);
        fila(QStringLiteral("Vendido en el turno (todos los métodos)"), ventas_totales, Estilo::tenue);
        auto* nota = marco_qt::etiqueta(QStringLiteral("De eso, $%1 se cobró con tarjeta o transferencia y no entra al cajón.")
                                            .arg(utilidades::formato_numero(ventas_no_efectivo, 2)),
                                        QStringLiteral("ayuda"), desglose);
        // One line below the grid, and the dialog takes its width: wrapped inside the grid it got less height
        // than its lines needed and was cut at top and bottom.
        columna->addWidget(nota);
    }
    lugar_desglose_->addWidget(desglose);
}

// With 500 expected, a count of 500 reads as exact, 480 as "Faltan" with 20 and 510 as "Sobran"
// with 10. The exact case is tested first, so a tiny residue of either sign never reads as a
// shortage or a surplus.
void DialogoCerrarTurno::pintar_diferencia() {
    const double d = diferencia();
    QString texto;
    QString color;
    if (std::fabs(d) < database::TOLERANCIA_DESCUADRE_CAJA) {
        texto = QStringLiteral("Cuadra exacto.");
        color = estilos_qt::EXITO;
    } else if (d < 0) {
        texto = QStringLiteral("Faltan %1").arg(monto_sin_signo(d));
        color = estilos_qt::PELIGRO;
    } else {
        texto = QStringLiteral("Sobran %1").arg(monto_sin_signo(d));
        color = estilos_qt::PRIMARIO;
    }
    linea_diferencia->setText(texto);
    estilos_qt::estilo_propio(linea_diferencia, QStringLiteral("color: %1; font-weight: bold; font-size: %2pt; background: transparent;")
                                        .arg(color)
                                        .arg(estilos_qt::PT_MEDIANA));
}

// Refreshes the figures, stops if they moved, asks if the count does not match, and only then
// closes the shift. Each early return leaves the dialog open with the count and the notes as
// typed.
void DialogoCerrarTurno::confirmar() {
    // A sale from another connection (the phone) may have moved the expected cash since the dialog
    // opened: show the new figures and let the cashier confirm against them instead of a stale verdict.
    const double antes = esperado;
    calcular();
    armar_desglose();
    pintar_diferencia();
    // If the expected cash went from 500 to 650, this press only warns. The next press starts with
    // 650 as the earlier figure and goes through unless the cash has moved again.
    if (std::fabs(esperado - antes) >= database::TOLERANCIA_DESCUADRE_CAJA) {
        dialogos_qt::showwarning(
            QStringLiteral("Cambió lo que debería haber"),
            QStringLiteral("Mientras contabas entró una venta o un movimiento de efectivo. Ahora debería haber "
                           "%1 en caja (antes %2). Revisa el conteo y vuelve a pulsar «Cerrar turno».")
                .arg(monto_con_signo(esperado), monto_con_signo(antes)),
            this);
        return;
    }
    if (!cuadra()) {
        // The difference is at least the tolerance here, so anything not below zero is a real
        // surplus and two wordings are enough.
        const double d = diferencia();
        const QString quien = turno.texto(QStringLiteral("empleado_usuario"));
        const QString mensaje =
            QStringLiteral("%1 %2 respecto a lo que debería haber.\n\n"
                           "Si cierras el turno así, la diferencia queda registrada como %3 a nombre de %4 y "
                           "aparece en el balance. El turno no se puede reabrir para corregirla.\n\n"
                           "¿Seguro que quieres cerrarlo?")
                .arg(d < 0 ? QStringLiteral("Faltan") : QStringLiteral("Sobran"), monto_sin_signo(d),
                     d < 0 ? QStringLiteral("faltante") : QStringLiteral("sobrante"),
                     quien.isEmpty() ? QStringLiteral("quien abrió") : quien);
        if (!dialogos_qt::askyesno(QStringLiteral("La caja no cuadra"), mensaje, this)) return;
    }
    try {
        // The database receives the counted amount, not the difference. A validation error is
        // shown and the shift is not marked as closed.
        db_.cerrar_turno(turno.entero(QStringLiteral("id")), contado->value(), notas->text().trimmed());
    } catch (const ErrorValidacion& e) {
        dialogos_qt::showerror(QStringLiteral("No se pudo cerrar"), e.mensaje(), this);
        return;
    }
    // Set before accept, because cerrar_turno reads it as soon as exec returns.
    cerrado_ = true;
    accept();
}

// ---- the cash register ----

namespace caja_qt {

namespace {

const QString TEXTO_OSCURO_BOTON = QStringLiteral("#333333");
// Amounts closer than half a cent are equal.
constexpr double TOLERANCIA_MONEDA = 0.005;

// The module's buttons: the kit's coloured button with the caption's help text as tooltip, and for the
// big ones a larger font and padding.
QPushButton* _boton(const QString& texto, const QString& fondo, std::function<void()> al_pulsar,
                    const QString& color_texto = QStringLiteral("white"), bool grande = false) {
    QPushButton* b = marco_qt::boton(texto, fondo, std::move(al_pulsar),
                                     {.color_texto = color_texto, .alto = grande ? 46 : 34, .con_ayuda = true});
    // Setting a style sheet replaces the one the button already has, so the base style is built
    // again and the larger font and padding are appended to it.
    if (grande)
        b->setStyleSheet(estilos_qt::estilo_boton(fondo, color_texto) +
                         QStringLiteral("QPushButton { font-size: %1pt; padding: 10px 24px; }").arg(estilos_qt::PT_MEDIANA));
    return b;
}

// Sort key that ignores case. Compared by plain character codes, "Zinc" would come before
// "aspirina", because capitals have lower codes.
QVariant en_minusculas(const Fila& f, const QString& col) { return f.texto(col).toLower(); }

// In each column dibujar gives what the cell shows and ordenar the value to sort by. They differ
// where the text would sort wrongly: as text, 100 comes before 20, so price and stock give their
// numbers.
QList<Columna> columnas_de_resultados() {
    return {
        {.etiqueta = QStringLiteral("Nombre"),
         .dibujar = [](const Fila& f) -> QVariant { return f.texto(QStringLiteral("nombre")); },
         .ancho = 380,
         .ordenar = [](const Fila& f) { return en_minusculas(f, QStringLiteral("nombre")); }},
        {.etiqueta = QStringLiteral("Categoría"),
         .dibujar = [](const Fila& f) -> QVariant {
             const QString c = f.texto(QStringLiteral("categoria"));
             return c.isEmpty() ? QStringLiteral("—") : c;
         },
         .ancho = 160,
         .ordenar = [](const Fila& f) { return en_minusculas(f, QStringLiteral("categoria")); },
         .centrada = true},
        {.etiqueta = QStringLiteral("Precio"),
         .dibujar = [](const Fila& f) -> QVariant {
             return utilidades::formatear_moneda(f.real(QStringLiteral("precio_venta")));
         },
         .ancho = 140,
         .ordenar = [](const Fila& f) -> QVariant { return f.real(QStringLiteral("precio_venta")); },
         .centrada = true},
        {.etiqueta = QStringLiteral("Stock"),
         .dibujar = [](const Fila& f) -> QVariant {
             // A product whose stock is not tracked shows a dash, since its stored number would
             // read as a real count.
             if (!f.flag(QStringLiteral("controla_stock"))) return QStringLiteral("—");
             return QString::number(f.entero(QStringLiteral("stock")));
         },
         .ancho = 120,
         .ordenar = [](const Fila& f) -> QVariant { return f.entero(QStringLiteral("stock")); },
         .centrada = true},
    };
}

// These columns read fields by name from the rows that refrescar_carrito puts together, so a name
// changed here has to change in its list as well.
QList<Columna> columnas_del_carrito() {
    return {
        {.etiqueta = QStringLiteral("Producto"),
         .dibujar = [](const Fila& f) -> QVariant { return f.texto(QStringLiteral("nombre")); },
         .ancho = 420,
         .ordenar = [](const Fila& f) { return en_minusculas(f, QStringLiteral("nombre")); }},
        {.etiqueta = QStringLiteral("Cant."),
         .dibujar = [](const Fila& f) -> QVariant { return f.entero(QStringLiteral("cantidad")); },
         .ancho = 120,
         .centrada = true},
        {.etiqueta = QStringLiteral("P. Unit."),
         .dibujar = [](const Fila& f) -> QVariant {
             return utilidades::formatear_moneda(f.real(QStringLiteral("precio_unitario")));
         },
         .ancho = 160,
         .ordenar = [](const Fila& f) -> QVariant { return f.real(QStringLiteral("precio_unitario")); },
         .centrada = true},
        {.etiqueta = QStringLiteral("Subtotal"),
         .dibujar = [](const Fila& f) -> QVariant {
             return utilidades::formatear_moneda(f.real(QStringLiteral("subtotal")));
         },
         .ancho = 180,
         .ordenar = [](const Fila& f) -> QVariant { return f.real(QStringLiteral("subtotal")); },
         .centrada = true},
    };
}

// A key a barcode reader or a person types into the search: a letter or digit without Ctrl, Alt or Meta.
bool es_tecla_de_busqueda(const QKeyEvent* k) {
    // Shift is deliberately not in the list, so capital letters still count as typing, while
    // shortcuts such as Ctrl+C stay with the widget that has the focus.
    if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    const QString t = k->text();
    // Arrows and function keys carry no text, and the emptiness test also guards the access to the
    // first character. Space is neither letter nor digit, so it still presses a focused button.
    return !t.isEmpty() && t.at(0).isLetterOrNumber();
}

void mostrar_ticket(QWidget* padre, Database& db, const Fila& venta, const Filas& detalle) {
    DialogoTicket ticket(padre, db, venta, detalle);
    ticket.exec();
}

// True only if the dialog was accepted and also says that a refund was recorded; the caller
// refreshes on that answer.
bool mostrar_devolucion(QWidget* padre, Database& db, const std::function<QString()>& empleado_getter) {
    DialogoDevolucion dialogo(padre, db, empleado_getter);
    return dialogo.exec() == QDialog::Accepted && dialogo.registrada();
}

}  // namespace

// A single controlled line makes the whole sale one with prescription. An empty cart comes out as
// one without.
QString tipo_de_venta(const Carrito& carrito) {
    for (const Renglon& r : carrito)
        if (r.es_controlado) return QStringLiteral("CON_RECETA");
    return QStringLiteral("SIN_RECETA");
}

// Blank settings are left out along with their separator. With branch "Norte", no street, locality
// "Centro" and no phone, the line reads "Sucursal Norte  ·  Centro"; with nothing set it is empty.
QString linea_de_sucursal(Database& db) {
    auto leer = [&](const char* clave) { return db.get_config(QString::fromLatin1(clave)).trimmed(); };
    const QString rama = leer("sucursal_farmacia");
    const QString direccion = leer("direccion_farmacia");
    const QString localidad = leer("localidad_farmacia");
    const QString telefono = leer("telefono_farmacia");
    QStringList partes;
    if (!rama.isEmpty()) partes << QStringLiteral("Sucursal %1").arg(rama);
    QStringList lugar;
    if (!direccion.isEmpty()) lugar << direccion;
    if (!localidad.isEmpty()) lugar << localidad;
    if (!lugar.isEmpty()) partes << lugar.join(QStringLiteral(", "));
    if (!telefono.isEmpty()) partes << QStringLiteral("Tel: %1").arg(telefono);
    return partes.join(QStringLiteral("  ·  "));
}

// Returns a reference to one process-wide function, created on the first call with the real dialog
// as its value. Assigning through the reference replaces it for later callers; abrir_devolucion
// works the same way.
AbridorTicket& abrir_ticket() {
    static AbridorTicket abridor = mostrar_ticket;
    return abridor;
}

AbridorDevolucion& abrir_devolucion() {
    static AbridorDevolucion abridor = mostrar_devolucion;
    return abridor;
}

void registrar(pantallas_qt::Registro& registro) {
    registro.pantalla(QStringLiteral("ventas"), [](const ContextoPantalla& c) {
        auto* caja = new TabVentas(c.db, c.empleado_getter, c.oscuro, c.on_venta_realizada);
        // Assigned after construction, so the constructor's own request to repaint the shift does
        // not reach this host; later requests do.
        caja->anfitriona = c.anfitriona;
        return pantallas_qt::pagina_de(caja);
    });
}

// Starts out empty, and DialogoFinalizarVenta tests it before calling: without an assigned factory
// the checkout runs with no terminal side.
FabricaTerminal& terminal_del_cobro() {
    static FabricaTerminal fabrica;
    return fabrica;
}

}  // namespace caja_qt

TabVentas::TabVentas(Database& db, std::function<QString()> empleado_getter, bool oscuro_,
                     std::function<void(std::optional<qint64>)> on_venta_realizada, QWidget* padre)
    : QWidget(padre),
      oscuro(oscuro_),
      db_(db),
      empleado_getter_(empleado_getter ? std::move(empleado_getter) : [] { return QString(); }),
      on_venta_realizada_(std::move(on_venta_realizada)) {
    // Comes first because the refresh calls below write into widgets that it creates. The getter
    // was already replaced by one returning an empty name if none was given, as calling an empty
    // std::function throws.
    armar();
    setStyleSheet(estilos_qt::hoja(oscuro));
    pedir_repintar_turno();
    refrescar_sucursal();
    refrescar_carrito();
    buscar();
    // Single shot, so one pause in the typing leads to one search rather than a repeating one.
    busqueda_diferida_.setSingleShot(true);
    connect(&busqueda_diferida_, &QTimer::timeout, this, dialogos_qt::protegido(this, [this] { buscar(); }));
    connect(&timer_reloj, &QTimer::timeout, this, dialogos_qt::protegido(this, [this] { pintar_reloj(); }));
    // Painted at once, or the clock would stay blank until the first tick a second later.
    pintar_reloj();
    timer_reloj.start(1000);
}

void TabVentas::armar() {
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);
    raiz->addWidget(marco_qt::etiqueta(QStringLiteral("🛒  Caja"), QStringLiteral("encabezado"), this));
    auto* cuerpo = new QVBoxLayout;
    cuerpo->setContentsMargins(16, 12, 16, 12);
    cuerpo->setSpacing(8);
    raiz->addLayout(cuerpo, 1);

    auto* fila_busqueda = new QHBoxLayout;
    fila_busqueda->addWidget(marco_qt::etiqueta(QStringLiteral("BUSCAR PRODUCTO (Nombre o Código)"), QStringLiteral("etiqueta"), this));
    busqueda = new QLineEdit(this);
    busqueda->setMinimumWidth(420);
    fila_busqueda->addWidget(busqueda);
    fila_busqueda->addStretch(1);
    cuerpo->addLayout(fila_busqueda);
    pista = marco_qt::etiqueta(QString(), QStringLiteral("etiqueta"), this);
    pista->setWordWrap(true);
    // Hidden until a search finds nothing; buscar then shows it in place of the results table.
    pista->hide();
    cuerpo->addWidget(pista);

    modelo_resultados = new ModeloTabla(columnas_de_resultados(), {}, nullptr, nullptr, this);
    // The table shows rows in the proxy's order, not the model's. Any row number taken from the
    // view has to go through mapToSource before it is used on the model.
    std::tie(tabla_resultados, proxy_resultados) = tablas_qt::armar_tabla(
        modelo_resultados, dialogos_qt::protegido(this, [this] { agregar_seleccionado(); }));
    tabla_resultados->setParent(this);
    cuerpo->addWidget(tabla_resultados, 1);

    // The strip takes two rows: at 1366 px the clock, the branch line and five buttons do not fit in one
    // beside the sidebar.
    auto* franja = new QHBoxLayout;
    franja->setSpacing(8);
    etiqueta_reloj = new QLabel(this);
    etiqueta_reloj->setStyleSheet(
        QStringLiteral("font-weight: bold; font-size: %1pt; background: transparent;").arg(estilos_qt::PT_MEDIANA));
    franja->addWidget(etiqueta_reloj);
    sucursal = marco_qt::etiqueta(QString(), QStringLiteral("etiqueta"), this);
    franja->addWidget(sucursal);
    franja->addStretch(1);
    cuerpo->addLayout(franja);
    auto* botones = new QHBoxLayout;
    botones->setSpacing(8);
    botones->addStretch(1);
    using caja_qt::_boton;
    boton_consulta = _boton(QStringLiteral("🩺 Consulta"), QStringLiteral("#00bcd4"), [this] { _consulta(); },
                            estilos_qt::TEXTO);
    boton_servicio = _boton(QStringLiteral("💉 Servicio"), estilos_qt::VIOLETA, [this] { _servicio(); });
    // The zero is only the starting caption; refrescar_carrito writes the real count of held
    // sales.
    boton_en_espera = _boton(QStringLiteral("📋 En espera (0)"), estilos_qt::AZUL_SUAVE, [this] { _ver_en_espera(); },
                             estilos_qt::PRIMARIO_OSCURO);
    boton_poner_en_espera = _boton(QStringLiteral("⏸ Venta en espera"), estilos_qt::PRIMARIO, [this] { _poner_en_espera(); });
    boton_devolucion = _boton(QStringLiteral("↩ Devolución"), estilos_qt::PELIGRO, [this] { _devolucion(); });
    for (QPushButton* b : {boton_consulta, boton_servicio, boton_en_espera, boton_poner_en_espera, boton_devolucion})
        botones->addWidget(b);
    botones->addStretch(1);
    cuerpo->addLayout(botones);

    modelo_carrito = new ModeloTabla(columnas_del_carrito(), {}, nullptr, nullptr, this);
    // No activation handler is given for the cart: its lines are changed with the buttons below,
    // which work on the selected row.
    std::tie(tabla_carrito, proxy_carrito) = tablas_qt::armar_tabla(modelo_carrito);
    tabla_carrito->setParent(this);
    cuerpo->addWidget(tabla_carrito, 1);

    auto* pie = new QHBoxLayout;
    pie->setSpacing(8);
    total = new QLabel(this);
    total->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 26pt; background: transparent;"));
    pie->addWidget(total);
    pie->addStretch(1);
    boton_quitar = _boton(QStringLiteral("Quitar"), estilos_qt::FONDO_ALT, [this] { _quitar(); },
                          caja_qt::TEXTO_OSCURO_BOTON);
    boton_vaciar = _boton(QStringLiteral("Vaciar"), estilos_qt::FONDO_ALT, [this] { _vaciar(); },
                          caja_qt::TEXTO_OSCURO_BOTON);
    boton_menos = _boton(QStringLiteral("－"), estilos_qt::PELIGRO, [this] { _menos(); });
    boton_mas = _boton(QStringLiteral("＋"), estilos_qt::EXITO, [this] { _mas(); });
    for (QPushButton* b : {boton_quitar, boton_vaciar, boton_menos, boton_mas}) pie->addWidget(b);
    pie->addStretch(1);
    boton_finalizar = _boton(QStringLiteral("Finalizar venta"), estilos_qt::color_de_la_caja(db_), [this] { _finalizar(); },
                             estilos_qt::TEXTO_VENTAS, true);
    pie->addWidget(boton_finalizar);
    cuerpo->addLayout(pie);

    // textChanged also fires when code changes the box, so clearing it after a product is added
    // empties the result list too.
    connect(busqueda, &QLineEdit::textChanged, this,
            dialogos_qt::protegido(this, [this] { al_cambiar_texto(busqueda->text()); }));
    connect(busqueda, &QLineEdit::returnPressed, this, dialogos_qt::protegido(this, [this] { al_pulsar_enter(); }));
    // Tab leaves a table instead of walking its cells, and a scan typed into a table or button lands in the box.
    for (QTableView* t : {tabla_resultados, tabla_carrito}) {
        t->setTabKeyNavigation(false);
        t->installEventFilter(this);
    }
    // Has to stay at the end: it finds the buttons that exist at this moment, and one created
    // later would not pass its keys on to the search box.
    for (QPushButton* b : findChildren<QPushButton*>()) b->installEventFilter(this);
}

// Watches the keys of both tables and the buttons. Returning true consumes the key, so the widget
// it was aimed at does not act on it as well; anything not handled here goes on as usual.
bool TabVentas::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() != QEvent::KeyPress) return QWidget::eventFilter(objeto, evento);
    auto* tecla = static_cast<QKeyEvent*>(evento);
    // Enter adds the selected product only in the results table. In the cart or on a button it
    // keeps its usual meaning.
    if (objeto == tabla_resultados && (tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter)) {
        dialogos_qt::a_salvo(this, [this] { agregar_seleccionado(); });
        return true;
    }
    if (es_tecla_de_busqueda(tecla)) {
        busqueda->setFocus(Qt::OtherFocusReason);
        // The old text is selected, so the key sent next replaces it and a new scan does not end
        // up glued to the previous one.
        busqueda->selectAll();
        // The first key was aimed at another widget, so a copy is sent to the box or the code
        // would lose its first character. The following keys reach the box by themselves, as it
        // now has the focus.
        QKeyEvent copia(QEvent::KeyPress, tecla->key(), tecla->modifiers(), tecla->text(), tecla->isAutoRepeat(),
                        tecla->count());
        QCoreApplication::sendEvent(busqueda, &copia);
        return true;
    }
    return QWidget::eventFilter(objeto, evento);
}

QString TabVentas::usuario() const { return empleado_getter_(); }

void TabVentas::pedir_repintar_turno() {
    // Without a host there is nobody to paint the shift, and the request is dropped.
    if (anfitriona) anfitriona->pintar_turno();
}

void TabVentas::pintar_reloj() {
    etiqueta_reloj->setText(reloj::ahora().toString(QStringLiteral("dd/MM/yyyy  HH:mm:ss")));
}

void TabVentas::refrescar_sucursal() { sucursal->setText(caja_qt::linea_de_sucursal(db_)); }

// Reads the branch line and the search results from the database again. The cart is not touched,
// so a sale in progress survives a refresh.
void TabVentas::refrescar() {
    refrescar_sucursal();
    pedir_repintar_turno();
    buscar();
    // A scan under way keeps its text, cursor and selection (the phone's refresh comes every second).
    if (!busqueda->hasFocus()) enfocar_busqueda();
}

void TabVentas::enfocar_busqueda() {
    // A hidden tab does not take the focus, so a refresh in the background cannot pull the
    // keyboard away from another screen.
    if (!isVisible()) return;
    busqueda->setFocus(Qt::OtherFocusReason);
    busqueda->selectAll();
}

// Tells a barcode reader from a person by the time since the last change. A slow change searches
// at once; a quick one only arms the timer, so a scanned code leads to one search at its end
// instead of one per character. The first change has no earlier one to compare with and searches
// at once.
void TabVentas::al_cambiar_texto(const QString& texto) {
    const bool rapido = desde_la_ultima_tecla_.isValid() &&
                        desde_la_ultima_tecla_.elapsed() <= caja_qt::MS_ENTRE_TECLAS_DEL_LECTOR;
    desde_la_ultima_tecla_.restart();
    if (rapido && !texto.isEmpty()) {
        // Starting a running timer restarts it, so each quick key pushes the search further back.
        busqueda_diferida_.start(caja_qt::MS_ENTRE_TECLAS_DEL_LECTOR);
        return;
    }
    buscar();
}

void TabVentas::buscar() {
    // This search covers any that is still waiting, so the pending one is cancelled and does not
    // run a second time.
    busqueda_diferida_.stop();
    const QString texto = busqueda->text();
    Filas filas;
    // An empty box gives an empty list without asking the database.
    if (!texto.isEmpty()) filas = db_.buscar_productos(texto, {.limite = caja_qt::FILAS_DE_BUSQUEDA});
    modelo_resultados->poner(filas);
    // Remembers exactly which text the list on screen belongs to. al_pulsar_enter compares it with
    // the box to know whether the rows can be used.
    texto_buscado_ = texto;
    const QString limpio = texto.trimmed();
    // Text made only of spaces finds no hint either: there is nothing in it to quote back.
    const bool nada = !limpio.isEmpty() && filas.isEmpty();
    if (nada)
        pista->setText(QStringLiteral("Nada con «%1». Si lo escaneaste, ese código todavía no está dado de alta en "
                                      "ningún producto: se le pone al editarlo en el catálogo.")
                           .arg(limpio));
    // The hint takes the empty list's place rather than a place of its own, which pushed the total and
    // "Finalizar venta" below a 768-px screen.
    pista->setVisible(nada);
    tabla_resultados->setVisible(!nada);
}

// An exact product code wins. Only when no product has that code does Enter take the first row of
// the search, so a scan cannot add a product that merely resembles it.
void TabVentas::al_pulsar_enter() {
    // A reader ends with Enter while the delayed search may still be waiting; left running, it
    // would fire after the product has been handled.
    busqueda_diferida_.stop();
    const QString codigo = busqueda->text().trimmed();
    if (!codigo.isEmpty()) {
        if (const std::optional<Fila> exacto = db_.producto_por_codigo(codigo)) {
            // A refused exact code never falls back to another row; the next scan replaces it.
            const std::optional<Fila> producto = db_.obtener_producto(exacto->entero(QStringLiteral("id")));
            // A false answer here means that the product is gone or its stock does not allow
            // another unit. The code then stays in the box, selected, ready to be overwritten.
            if (producto && agregar_producto(*producto)) {
                busqueda->clear();
                enfocar_busqueda();
            } else {
                // The list shows the matches of the code that stays in the box, not of an earlier prefix
                // the reader's first keys left there.
                if (!texto_buscado_ || *texto_buscado_ != busqueda->text()) buscar();
                busqueda->setFocus(Qt::OtherFocusReason);
                busqueda->selectAll();
            }
            return;
        }
    }
    // The first row of this very text, never of an earlier one still on screen.
    if (!texto_buscado_ || *texto_buscado_ != busqueda->text()) buscar();
    // Nothing to add; the hint shown by buscar already tells the user so.
    if (proxy_resultados->rowCount() == 0) return;
    // Row 0 of the view is the first in the order on screen, including any sorting by column. It
    // is selected because agregar_seleccionado works from the selection.
    tabla_resultados->selectRow(0);
    if (!agregar_seleccionado()) {
        busqueda->setFocus(Qt::OtherFocusReason);
        busqueda->selectAll();
    }
}

// Returns true only if a unit went into the cart, and then clears the box for the next product. On
// false the text stays, and al_pulsar_enter relies on that to select it again.
bool TabVentas::agregar_seleccionado() {
    const QModelIndexList elegidas = tabla_resultados->selectionModel()->selectedRows();
    if (elegidas.isEmpty()) return false;
    const std::optional<Fila> fila = modelo_resultados->fila(proxy_resultados->mapToSource(elegidas.first()).row());
    if (!fila) return false;
    // The listed row may be as old as the last search, so the product is read again and its stock
    // and price are current when the line is made.
    const std::optional<Fila> producto = db_.obtener_producto(fila->entero(QStringLiteral("id")));
    if (!producto || !agregar_producto(*producto)) return false;
    busqueda->clear();
    enfocar_busqueda();
    return true;
}

// Adds one unit, raising the quantity of an existing line or creating a new one. It returns false
// only when tracked stock does not allow it; the user has then been told and the cart is
// unchanged.
bool TabVentas::agregar_producto(const Fila& producto) {
    const qint64 id = producto.entero(QStringLiteral("id"));
    const QString nombre = producto.texto(QStringLiteral("nombre"));
    const bool cuenta = producto.flag(QStringLiteral("controla_stock"));
    const qint64 stock = producto.entero(QStringLiteral("stock"));
    if (cuenta && stock <= 0) {
        dialogos_qt::showwarning(QStringLiteral("Sin stock"), QStringLiteral("'%1' no tiene stock disponible.").arg(nombre),
                                 this);
        return false;
    }
    for (Renglon& r : carrito) {
        // Lines without a product, such as consultations, hold no id and never compare equal, so
        // they are passed over.
        if (r.producto_id != id) continue;
        // With a stock of 3 and 3 already in the cart, 3 + 1 is more than 3 and the unit is
        // refused; with 2 in the cart it is added.
        if (cuenta && r.cantidad + 1 > stock) {
            dialogos_qt::showwarning(QStringLiteral("Stock insuficiente"),
                                     QStringLiteral("Solo hay %1 unidades disponibles.").arg(stock), this);
            return false;
        }
        ++r.cantidad;
        refrescar_carrito();
        return true;
    }
    Renglon r;
    r.producto_id = id;
    r.nombre = nombre;
    r.cantidad = 1;
    // The price is taken when the line is created. Adding the same product again only raises the
    // quantity and keeps this price.
    r.precio_unitario = producto.real(QStringLiteral("precio_venta"));
    r.costo_unitario = producto.real(QStringLiteral("precio_costo"));
    // Infinity for untracked stock lets _mas use one comparison for all lines: no quantity is
    // greater than it, so those lines are never refused.
    r.stock_disponible = cuenta ? static_cast<double>(stock) : std::numeric_limits<double>::infinity();
    r.categoria = producto.texto_opt(QStringLiteral("categoria"));
    r.es_controlado = producto.flag(QStringLiteral("es_controlado"));
    carrito.append(r);
    refrescar_carrito();
    return true;
}

// Appends the line as it is, without looking for an equal one; agregar_cobrable is the variant
// that joins equal lines.
void TabVentas::agregar_renglon(const Renglon& renglon) {
    carrito.append(renglon);
    refrescar_carrito();
}

// Raises the quantity of the first line that mismo_renglon takes as equal to the new one, and
// appends the new line if there is none.
void TabVentas::agregar_cobrable(const Renglon& nuevo) {
    for (Renglon& r : carrito) {
        if (!cobrables_qt::mismo_renglon(r, nuevo)) continue;
        ++r.cantidad;
        refrescar_carrito();
        return;
    }
    carrito.append(nuevo);
    refrescar_carrito();
}

// Rebuilds the table, the total and the held-sales count from carrito and espera. It has to run
// after every change to either of them, as nothing else brings the screen up to date.
void TabVentas::refrescar_carrito() {
    static const QStringList COLUMNAS{QStringLiteral("pos"), QStringLiteral("nombre"), QStringLiteral("cantidad"),
                                      QStringLiteral("precio_unitario"), QStringLiteral("subtotal")};
    Filas filas;
    filas.reserve(carrito.size());
    double suma = 0;
    for (qsizetype i = 0; i < carrito.size(); ++i) {
        const Renglon& r = carrito[i];
        const double importe = r.cantidad * r.precio_unitario;
        suma += importe;
        // Rows are added in cart order, so row i of the model is line i of carrito.
        // renglon_elegido and elegir_posicion depend on that.
        filas.append(Fila(COLUMNAS, {static_cast<qlonglong>(i), r.nombre, r.cantidad, r.precio_unitario, importe}));
    }
    modelo_carrito->poner(filas);
    // Only the sum is rounded, not each line. It uses the lines' own prices; discounts and
    // promotions are worked out in the checkout, whose total can be lower.
    total->setText(QStringLiteral("TOTAL: %1").arg(utilidades::formatear_moneda(database::redondear_moneda(suma))));
    boton_en_espera->setText(QStringLiteral("📋 En espera (%1)").arg(espera.size()));
}

// Returns an index into carrito, not a row of the view: the proxy may have sorted the table.
// Nothing selected, or a row outside the cart, gives an empty result.
std::optional<int> TabVentas::renglon_elegido() const {
    const QModelIndexList elegidas = tabla_carrito->selectionModel()->selectedRows();
    if (elegidas.isEmpty()) return std::nullopt;
    const int pos = proxy_carrito->mapToSource(elegidas.first()).row();
    if (pos < 0 || pos >= carrito.size()) return std::nullopt;
    return pos;
}

// Selects a cart position again after a redraw, so that + and - can be pressed repeatedly. The
// position is an index into carrito and is mapped to wherever the sorting shows it.
void TabVentas::elegir_posicion(int posicion) {
    if (carrito.isEmpty()) {
        tabla_carrito->clearSelection();
        return;
    }
    // If the last of three lines was removed, position 2 becomes min(2, 1) = 1, the new last line.
    const int pos = std::min(posicion, static_cast<int>(carrito.size()) - 1);
    tabla_carrito->selectRow(proxy_carrito->mapFromSource(modelo_carrito->index(pos, 0)).row());
}

void TabVentas::_mas() {
    const std::optional<int> pos = renglon_elegido();
    if (!pos) {
        dialogos_qt::showinfo(QStringLiteral("Aviso"), QStringLiteral("Selecciona un producto del carrito primero."), this);
        return;
    }
    Renglon& r = carrito[*pos];
    // Compared with the stock noted when the line was created. Untracked lines hold infinity
    // there, so the conversion to an integer in the message is reached only with a finite number.
    if (r.cantidad + 1 > r.stock_disponible) {
        dialogos_qt::showwarning(QStringLiteral("Stock insuficiente"),
                                 QStringLiteral("Solo hay %1 unidades disponibles de '%2'.")
                                     .arg(static_cast<qint64>(r.stock_disponible))
                                     .arg(r.nombre),
                                 this);
        return;
    }
    ++r.cantidad;
    refrescar_carrito();
    elegir_posicion(*pos);
}

void TabVentas::_menos() {
    const std::optional<int> pos = renglon_elegido();
    if (!pos) {
        dialogos_qt::showinfo(QStringLiteral("Aviso"), QStringLiteral("Selecciona un producto del carrito primero."), this);
        return;
    }
    // Going from 1 to 0 removes the line without a question. The position then belongs to the line
    // that followed, or is cut back by elegir_posicion if there was none.
    if (--carrito[*pos].cantidad <= 0) carrito.removeAt(*pos);
    refrescar_carrito();
    elegir_posicion(*pos);
}

void TabVentas::_quitar() {
    const std::optional<int> pos = renglon_elegido();
    if (!pos) return;
    if (!dialogos_qt::askyesno(QStringLiteral("Confirmar"), QStringLiteral("¿Quitar este producto del carrito?"), this))
        return;
    carrito.removeAt(*pos);
    refrescar_carrito();
}

void TabVentas::_vaciar() {
    if (carrito.isEmpty()) return;
    if (!dialogos_qt::askyesno(QStringLiteral("Confirmar"), QStringLiteral("¿Vaciar el carrito?"), this)) return;
    carrito = Carrito();
    refrescar_carrito();
}

// Stores the cart with the current time in espera and starts an empty one. Held sales are kept in
// this widget only; nothing is written to the database at this point.
void TabVentas::_poner_en_espera() {
    if (carrito.isEmpty()) {
        dialogos_qt::showinfo(QStringLiteral("Carrito vacío"),
                              QStringLiteral("No hay ninguna venta en curso para poner en espera."), this);
        return;
    }
    espera.append(VentaEnEspera{reloj::ahora(), carrito});
    carrito = Carrito();
    busqueda->clear();
    enfocar_busqueda();
    // Runs after both lists have changed, because it writes the count of held sales as well as the
    // cart.
    refrescar_carrito();
}

// Takes up the oldest held sale and puts the current one at the end of the queue. With A and B
// held and C in progress, A becomes current and the queue is B, C.
void TabVentas::_ver_en_espera() {
    if (espera.isEmpty()) {
        dialogos_qt::showinfo(QStringLiteral("Ventas en espera"), QStringLiteral("No hay ventas en espera."), this);
        return;
    }
    if (!carrito.isEmpty() &&
        !dialogos_qt::askyesno(QStringLiteral("Hay una venta en curso"),
                               QStringLiteral("Se va a reanudar la venta en espera y la actual se pondrá en espera a "
                                              "su vez. ¿Continuar?"),
                               this))
        return;
    // A copy, because the next line overwrites the cart before the old one has been put in the
    // queue.
    const Carrito anterior = carrito;
    carrito = espera.takeFirst().carrito;
    if (!anterior.isEmpty()) espera.append(VentaEnEspera{reloj::ahora(), anterior});
    refrescar_carrito();
}

void TabVentas::_consulta() {
    const double costo = db_.costo_consulta();
    // A consultation needs a configured cost above zero; without one the user is sent to set it
    // and no line is created.
    if (costo <= 0) {
        dialogos_qt::showinfo(QStringLiteral("Consulta médica"),
                              QStringLiteral("No hay un costo de consulta configurado. Ve a la pantalla «Consulta / "
                                             "Dr.» para establecerlo primero."),
                              this);
        return;
    }
    DialogoElegirDoctor dialogo(this, db_, costo);
    if (dialogo.exec() != QDialog::Accepted) return;
    // The line is taken only if the dialog really has one. The same charge chosen twice becomes
    // one line with quantity 2.
    if (const std::optional<Renglon> r = dialogo.renglon()) agregar_cobrable(*r);
}

void TabVentas::_servicio() {
    DialogoElegirServicio dialogo(this, db_);
    if (dialogo.exec() != QDialog::Accepted) return;
    if (const std::optional<Renglon> r = dialogo.renglon()) agregar_cobrable(*r);
}

void TabVentas::_devolucion() {
    if (!caja_qt::abrir_devolucion()(this, db_, empleado_getter_)) return;
    // A refund can change stock, so the rows on screen are read again.
    buscar();
    // The callback is also told about refunds; the empty id tells it that no new sale goes with
    // this change.
    if (on_venta_realizada_) on_venta_realizada_(std::nullopt);
}

// Decides from the database at the moment of the click, not from a remembered state, so a shift
// opened or closed elsewhere is taken into account.
void TabVentas::_turno() {
    if (db_.turno_abierto())
        _cerrar_turno();
    else
        _abrir_turno();
}

void TabVentas::_abrir_turno() {
    // The repaint is asked for only if a shift was opened. With nobody signed in the name is empty
    // and abrir_turno refuses at once.
    if (caja_qt::abrir_turno(this, db_, usuario())) pedir_repintar_turno();
}

void TabVentas::_cerrar_turno() {
    if (caja_qt::cerrar_turno(this, db_)) pedir_repintar_turno();
}

// Checks shift and cart, settles whether a prescription is needed, runs the checkout, and then
// clears the cart and shows the ticket. Any return before the cart is cleared leaves it as it was,
// so the sale can be taken up again.
void TabVentas::_finalizar() {
    if (!db_.turno_abierto()) {
        dialogos_qt::showerror(QStringLiteral("Sin turno de caja abierto"),
                               QStringLiteral("No hay un turno de caja abierto. Abre un turno antes de cobrar."), this);
        return;
    }
    if (carrito.isEmpty()) {
        dialogos_qt::showinfo(QStringLiteral("Carrito vacío"), QStringLiteral("Agrega al menos un producto antes de vender."),
                              this);
        return;
    }
    // A product may have been marked controlled since its line was added (or the sale was held).
    for (Renglon& r : carrito)
        if (r.producto_id)
            if (const auto p = db_.obtener_producto(*r.producto_id)) r.es_controlado = p->flag(QStringLiteral("es_controlado"));
    // Has to follow the loop above, which refreshes the controlled flags that decide the type.
    const QString tipo = caja_qt::tipo_de_venta(carrito);
    std::optional<caja_qt::Receta> receta;
    if (tipo == QStringLiteral("CON_RECETA")) {
        DialogoDatosReceta datos(this);
        // Without complete prescription data the sale stops here, before the checkout has opened.
        if (datos.exec() != QDialog::Accepted || !datos.datos()) return;
        receta = datos.datos();
    }
    std::optional<qint64> venta_id;
    {
        // The block ends the dialog's life before the ticket opens; only the sale id is carried
        // out of it.
        DialogoFinalizarVenta cobro(this, db_, carrito, empleado_getter_, tipo, receta);
        if (cobro.exec() != QDialog::Accepted) return;
        venta_id = cobro.venta_id();
    }
    // An accepted dialog without an id has no sale to show, so the cart is kept.
    if (!venta_id) return;
    carrito = Carrito();
    refrescar_carrito();
    buscar();
    // The ticket is made from what the database recorded, not from the cart, which is already
    // empty by now.
    const VentaConDetalle vendida = db_.obtener_venta(*venta_id);
    if (vendida.venta) caja_qt::abrir_ticket()(this, db_, *vendida.venta, vendida.detalle);
    enfocar_busqueda();
    // Called after the ticket function has returned, and with the id, unlike the refund's call.
    if (on_venta_realizada_) on_venta_realizada_(venta_id);
}

// ---- the checkout ----

DialogoDatosReceta::DialogoDatosReceta(QWidget* padre) : QDialog(padre) {
    auto* cuerpo = marco_qt::armar_marco(this, {.emoji = QStringLiteral("📋"),
                                                 .titulo = QStringLiteral("Datos de la receta"),
                                                 .margenes = {28, 20, 28, 24},
                                                 .espaciado = 0,
                                                 .ancho_minimo = 560});
    auto* nota = marco_qt::etiqueta(QStringLiteral("La venta incluye un medicamento controlado. Estos datos van al libro que se "
                                       "enseña en una auditoría."),
                        QStringLiteral("ayuda"), this);
    nota->setWordWrap(true);
    cuerpo->addWidget(nota);
    cuerpo->addSpacing(10);
    // Adds a caption, a text field and a gap to the body, and returns the field so that its member
    // can keep it. The call order below is therefore the order on screen and of the Tab key.
    auto campo = [&](const QString& titulo) {
        cuerpo->addWidget(marco_qt::etiqueta(titulo, QStringLiteral("etiqueta"), this));
        auto* e = new QLineEdit(this);
        cuerpo->addWidget(e);
        cuerpo->addSpacing(6);
        return e;
    };
    doctor = campo(QStringLiteral("Doctor que receta *"));
    cedula = campo(QStringLiteral("Cédula profesional"));
    folio = campo(QStringLiteral("Folio de la receta *"));
    paciente = campo(QStringLiteral("Paciente (mascota)"));
    cuerpo->addSpacing(14);
    boton_continuar = caja_qt::_boton(QStringLiteral("Continuar"), estilos_qt::EXITO, [this] { continuar(); });
    boton_cancelar = caja_qt::_boton(QStringLiteral("Cancelar"), estilos_qt::FONDO_ALT, [this] { reject(); },
                                     caja_qt::TEXTO_OSCURO_BOTON);
    boton_continuar->setDefault(true);
    cuerpo->addLayout(marco_qt::fila_de_botones({boton_continuar, boton_cancelar}));
    doctor->setFocus();
}

// Checks the required fields and stores the prescription before accepting. Only the first problem
// is reported, and the dialog stays open with everything typed, so the fields are corrected one at
// a time.
void DialogoDatosReceta::continuar() {
    const QString nombre = doctor->text().trimmed();
    QString falla;
    if (nombre.isEmpty())
        falla = QStringLiteral("El nombre del doctor es obligatorio.");
    else if (!utilidades::_nombre_tiene_al_menos_3_palabras(nombre))
        falla = QStringLiteral("Escribe el nombre completo del doctor: nombre y los dos apellidos (mínimo 3 palabras).");
    else if (folio->text().trimmed().isEmpty())
        falla = QStringLiteral("El folio de receta es obligatorio para medicamentos controlados.");
    if (!falla.isEmpty()) {
        dialogos_qt::showerror(QStringLiteral("Error"), falla, this);
        return;
    }
    // An optional field left blank, or holding only spaces, becomes an absent value rather than an
    // empty text, and is passed on like that to the recorded sale.
    auto o_nada = [](const QLineEdit* e) -> std::optional<QString> {
        const QString t = e->text().trimmed();
        return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
    };
    // Filled only on this path, so _finalizar can take a missing value as "not completed".
    datos_ = caja_qt::Receta{nombre, o_nada(cedula), folio->text().trimmed(), o_nada(paciente)};
    accept();
}

DialogoFinalizarVenta::DialogoFinalizarVenta(QWidget* padre, Database& db, const Carrito& carrito,
                                             std::function<QString()> empleado_getter,
                                             std::optional<QString> tipo_venta, std::optional<caja_qt::Receta> receta)
    : QDialog(padre),
      db_(db),
      carrito_(carrito),
      empleado_getter_(empleado_getter ? std::move(empleado_getter) : [] { return QString(); }),
      tipo_venta_(std::move(tipo_venta)),
      receta_(std::move(receta)) {
    // 1. State: the terminal side, the list subtotal.
    if (caja_qt::terminal_del_cobro()) terminal_ = caja_qt::terminal_del_cobro()(*this);
    // The sum at the cart's prices, before any discount. It stays fixed while the dialog is open,
    // and calcular_total measures the saving against it.
    for (const Renglon& r : carrito_) subtotal_ += r.cantidad * r.precio_unitario;
    // A starting value only; al_cambiar_cliente works out the real total before the constructor
    // ends.
    total_ = subtotal_;

    // 2. Layout.
    auto* cuerpo = marco_qt::armar_marco(this, {.emoji = QStringLiteral("💰"),
                                                 .titulo = QStringLiteral("Finalizar venta"),
                                                 .margenes = {28, 20, 28, 24},
                                                 .espaciado = 0,
                                                 .ancho_minimo = 880});
    auto* columnas = new QHBoxLayout;
    columnas->setSpacing(28);
    cuerpo->addLayout(columnas, 1);

    auto* izquierda = new QVBoxLayout;
    izquierda->addStretch(1);
    logo = sistema_qt::etiqueta_de_logo(db_, caja_qt::ALTO_LOGO_COBRO);
    if (logo) {
        logo->setParent(this);
        izquierda->addWidget(logo, 0, Qt::AlignHCenter);
        izquierda->addSpacing(10);
    }
    auto linea = [&](const QString& css) {
        auto* l = new QLabel(this);
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignHCenter);
        l->setStyleSheet(css + QStringLiteral(" background: transparent;"));
        izquierda->addWidget(l);
        return l;
    };
    linea_total = linea(QStringLiteral("font-weight: bold; font-size: 34pt;"));
    linea_ahorro = linea(QStringLiteral("color: %1; font-size: %2pt;").arg(estilos_qt::EXITO).arg(estilos_qt::PT_MEDIANA));
    linea_cambio = linea(QStringLiteral("color: %1; font-weight: bold; font-size: 26pt;").arg(estilos_qt::PELIGRO));
    izquierda->addStretch(1);
    columnas->addLayout(izquierda, 1);

    auto* derecha = new QVBoxLayout;
    derecha->setSpacing(0);
    derecha->addSpacing(14);
    auto* grilla = new QGridLayout;
    grilla->setVerticalSpacing(10);
    grilla->setColumnStretch(1, 1);
    cliente = new QComboBox(this);
    cliente->setEditable(true);
    // A name typed by hand stays in the text and does not become a new entry, which would have no
    // client behind it.
    cliente->setInsertPolicy(QComboBox::NoInsert);
    // With thousands of entries the box must not measure every one of them.
    cliente->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cliente->setMinimumContentsLength(24);
    mascota = new QComboBox(this);
    if (auto* lista = qobject_cast<QListView*>(mascota->view())) lista->setUniformItemSizes(true);
    mascota->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    mascota->setMinimumContentsLength(24);
    metodo_pago = new QComboBox(this);
    metodo_pago->addItems(caja_qt::METODOS_PAGO);
    recibido = caja_qt::campo_monto(this, caja_qt::MONTO_RECIBIDO_MAXIMO);
    rotulo_recibido = marco_qt::etiqueta(QStringLiteral("Paga con:"), QStringLiteral("etiqueta"), this);
    grilla->addWidget(marco_qt::etiqueta(QStringLiteral("Cliente (opcional):"), QStringLiteral("etiqueta"), this), 0, 0);
    grilla->addWidget(cliente, 0, 1);
    grilla->addWidget(marco_qt::etiqueta(QStringLiteral("Mascota (opcional):"), QStringLiteral("etiqueta"), this), 1, 0);
    grilla->addWidget(mascota, 1, 1);
    grilla->addWidget(marco_qt::etiqueta(QStringLiteral("Método de pago:"), QStringLiteral("etiqueta"), this), 2, 0);
    grilla->addWidget(metodo_pago, 2, 1);
    grilla->addWidget(rotulo_recibido, 3, 0);
    grilla->addWidget(recibido, 3, 1);
    derecha->addLayout(grilla);
    lugar_terminal = new QVBoxLayout;
    lugar_terminal->setContentsMargins(0, 10, 0, 0);
    derecha->addLayout(lugar_terminal);
    derecha->addStretch(1);
    columnas->addLayout(derecha, 1);

    cuerpo->addSpacing(18);
    boton_confirmar = caja_qt::_boton(QStringLiteral("Confirmar venta"), estilos_qt::EXITO, [this] { confirmar(); },
                                      QStringLiteral("white"), true);
    boton_cancelar = caja_qt::_boton(QStringLiteral("Cancelar"), estilos_qt::FONDO_ALT, [this] { reject(); },
                                     caja_qt::TEXTO_OSCURO_BOTON, true);
    // Enter in "Paga con" leads to the question, never to a cancel.
    boton_cancelar->setAutoDefault(false);
    boton_confirmar->setDefault(true);
    cuerpo->addLayout(marco_qt::fila_de_botones({boton_confirmar, boton_cancelar}));

    // 3. The lists.
    llenar_clientes();
    // Given its place once the fields exist, and before the size is worked out, so that whatever
    // it adds is counted.
    if (terminal_) terminal_->armar(*this, lugar_terminal);

    // 4. Size (the frame gave it the parent's sheet).
    int ancho = minimumWidth();
    // The dialog takes 62% of the parent window's width, but never less than its minimum. A window
    // of 1920 gives 1190; one of 1000 gives 620, and a minimum of 880 would win.
    if (padre && padre->window()->width() > 0)
        ancho = std::max(ancho, static_cast<int>(std::floor(0.62 * padre->window()->width())));
    resize(ancho, sizeHint().height());

    // 5. First client and method, the focus, the screen.
    al_cambiar_cliente();
    // Both handlers are called by hand before the signals are connected, so client, pets, total
    // and visible fields are settled once and in this order.
    al_cambiar_metodo(metodo_pago->currentIndex());
    // Typing changes the text, and picking an entry changes the index; two entries with the same
    // label differ only in the index, so both signals are needed. When one action fires both,
    // al_cambiar_cliente drops the second because the client is the same.
    connect(cliente, &QComboBox::editTextChanged, this, dialogos_qt::protegido(this, [this] { al_cambiar_cliente(); }));
    connect(cliente, &QComboBox::currentIndexChanged, this, dialogos_qt::protegido(this, [this] { al_cambiar_cliente(); }));
    connect(metodo_pago, &QComboBox::currentIndexChanged, this,
            dialogos_qt::protegido(this, [this] { al_cambiar_metodo(metodo_pago->currentIndex()); }));
    connect(recibido, &QDoubleSpinBox::valueChanged, this, dialogos_qt::protegido(this, [this] { pintar_cambio(); }));
    recibido->setFocus();
    // Comes last, when the content that decides the size is in place.
    pantalla_qt::encajar_en_la_pantalla(this);
}

DialogoFinalizarVenta::~DialogoFinalizarVenta() = default;

void DialogoFinalizarVenta::llenar_clientes() {
    // The box is filled from this very list, and its entries are resolved to positions in it, so
    // the two must be replaced together.
    clientes_ = std::make_shared<const listas_qt::ClientesDeLista>(db_.clientes_para_elegir());
    listas_qt::llenar_con_clientes(cliente, clientes_, caja_qt::CLIENTE_MOSTRADOR);
}

// Returns a position in clientes_->filas(), not a client id. Blank text and the walk-in entry give
// none; after that the selected entry is tried, and finally the label is looked up.
std::optional<int> DialogoFinalizarVenta::cliente_de_texto(const QString& texto) const {
    const QString t = texto.trimmed();
    if (t.isEmpty() || t == caja_qt::CLIENTE_MOSTRADOR) return std::nullopt;
    const int actual = cliente->currentIndex();
    // While the user types, the index can still point to the entry chosen before, so it counts
    // only if its label equals the text. When it does, it settles which of two clients with the
    // same label was meant.
    if (actual > 0 && cliente->itemText(actual) == t) return cliente->itemData(actual, Qt::UserRole).toInt();
    return clientes_->de_etiqueta(t);
}

// A name that matches no client is returned as typed, so a sale can carry a name without having a
// client id.
QString DialogoFinalizarVenta::nombre_cliente() const {
    if (const std::optional<int> i = cliente_de_texto(cliente->currentText()))
        return clientes_->filas()[*i].texto(QStringLiteral("nombre"));
    return cliente->currentText().trimmed();
}

// The blank first entry carries no id, and it means a sale without a pet.
std::optional<qint64> DialogoFinalizarVenta::mascota_id() const {
    const QVariant id = mascota->currentData(Qt::UserRole);
    if (!id.isValid() || id.isNull()) return std::nullopt;
    return id.toLongLong();
}

QString DialogoFinalizarVenta::metodo() const { return metodo_pago->currentText(); }

void DialogoFinalizarVenta::bloquear_cliente(bool bloqueado) { cliente->setEnabled(!bloqueado); }

// Works out the client from the text, then reloads the pets and the total if it has changed. It
// runs on each keystroke, so the early return below saves a query and a redraw most of the time.
void DialogoFinalizarVenta::al_cambiar_cliente() {
    const std::optional<int> i = cliente_de_texto(cliente->currentText());
    const std::optional<qint64> id =
        i ? std::optional<qint64>(clientes_->filas()[*i].entero(QStringLiteral("id"))) : std::nullopt;
    // The same client (or none again) offers the same pets at the same total.
    if (cliente_resuelto_ && id == cliente_id_) return;
    const std::optional<qint64> antes_id = cliente_resuelto_ ? mascota_id() : std::nullopt;
    const QString antes_etiqueta = mascota->currentText();
    cliente_id_ = id;
    // The percentage comes from the client's row; with no client it returns to zero, which takes
    // off the discount of the one chosen before.
    descuento_porcentaje_ = i ? clientes_->filas()[*i].real(QStringLiteral("descuento")) : 0.0;
    // Tells "not worked out yet" from "no client", which both have an empty id. Without it the
    // first call would find nothing changed and leave pets and total unfilled.
    cliente_resuelto_ = true;
    llenar_mascotas(antes_id, antes_etiqueta);
    calcular_total();
}

// With a client, lists only that client's pets; without one, the pets of all clients. The earlier
// choice is kept if it is also in the new list, otherwise the blank entry is selected.
void DialogoFinalizarVenta::llenar_mascotas(const std::optional<qint64>& antes_id, const QString& antes_etiqueta) {
    ListaDeEntradas* modelo = nullptr;
    if (cliente_id_) {
        // Parented to the box, which deletes it when the next list replaces it.
        modelo = new ListaDeEntradas(mascota);
        modelo->agregar(QString(), QVariant());
        for (const Fila& m : db_.mascotas_de_cliente(*cliente_id_)) {
            const QString especie = m.texto(QStringLiteral("especie"));
            const QString nombre = m.texto(QStringLiteral("nombre"));
            modelo->agregar(especie.isEmpty() ? nombre : QStringLiteral("%1 (%2)").arg(nombre, especie),
                            m.entero(QStringLiteral("id")));
        }
    } else {
        // Loaded on first need and then reused. Its parent is the dialog and not the box, because
        // a combo box deletes a replaced model that it owns, and this one has to survive the
        // switch to a client's list.
        if (!mascotas_de_todos_) {
            mascotas_de_todos_ = new ListaDeEntradas(this);
            mascotas_de_todos_->agregar(QString(), QVariant());
            mascotas_de_todos_->poner_filas(
                db_.mascotas_para_elegir(),
                [](const Filas& filas, qsizetype i) {
                    // The owner is added to the label because this list mixes the pets of
                    // different clients: name, then the species in brackets, then the owner after
                    // a dot. Missing parts are left out.
                    const Fila& m = filas[i];
                    QString etiqueta = m.texto(QStringLiteral("nombre"));
                    const QString especie = m.texto(QStringLiteral("especie"));
                    const QString duenio = m.texto(QStringLiteral("duenio"));
                    if (!especie.isEmpty()) etiqueta += QStringLiteral(" (%1)").arg(especie);
                    if (!duenio.isEmpty()) etiqueta += QStringLiteral("  ·  %1").arg(duenio);
                    return etiqueta;
                });
        }
        modelo = mascotas_de_todos_;
    }
    mascota->setModel(modelo);
    int elegida = 0;
    if (antes_id) {
        // Starts at 1, as row 0 is the blank entry. Both the id and the visible label must match
        // for the earlier pet to stay selected.
        for (int fila = 1; fila < modelo->rowCount(); ++fila) {
            if (modelo->id(fila).toLongLong() == *antes_id && modelo->texto(fila) == antes_etiqueta) {
                elegida = fila;
                break;
            }
        }
    }
    mascota->setCurrentIndex(elegida);
    listas_qt::filtrar_al_teclear(mascota, true);
}

// Prices each line through the database with the client's discount, and updates total_, ahorro_
// and their labels. It has to run again whenever the discount changes.
void DialogoFinalizarVenta::calcular_total() {
    double suma = 0;
    for (const Renglon& r : carrito_)
        suma += db_.calcular_subtotal_linea(r.producto_id, r.categoria, r.cantidad, r.precio_unitario,
                                            descuento_porcentaje_, r.es_controlado)
                    .subtotal;
    total_ = database::redondear_moneda(suma);
    // Measured against the list subtotal: 200 at list prices and 180 after discounts give 20
    // saved. The lower bound of zero keeps a higher sum from showing as a negative saving.
    ahorro_ = std::max(0.0, subtotal_ - suma);
    linea_total->setText(utilidades::formatear_moneda(total_));
    if (ahorro_ > TOLERANCIA_MONEDA) {
        const QString menos = QStringLiteral("-") + utilidades::formatear_moneda(ahorro_);
        // A client with a discount gets the saving under that name, with the percentage; only
        // without one is it called a promotion.
        linea_ahorro->setText(descuento_porcentaje_ != 0.0
                                  ? QStringLiteral("Descuento cliente (%1): %2")
                                        .arg(utilidades::_formato_descuento(descuento_porcentaje_), menos)
                                  : QStringLiteral("Promoción aplicada: %1").arg(menos));
    } else {
        linea_ahorro->clear();
    }
    // The change depends on total_, so it is painted again even though the amount received is the
    // same.
    pintar_cambio();
}

// Lets the terminal side refuse the switch, then shows the cash fields only for cash. The strings
// compared must equal the entries of METODOS_PAGO.
void DialogoFinalizarVenta::al_cambiar_metodo(int indice) {
    const QString despues = metodo_pago->itemText(indice);
    if (terminal_ && !terminal_->al_cambiar_metodo(*this, metodo_actual_, despues) && !metodo_actual_.isEmpty()) {
        // Putting the earlier method back would fire this handler again, so the signal is held. A
        // refusal counts only if there is an earlier method; on the constructor's call there is
        // none and the switch goes ahead.
        const QSignalBlocker quieto(metodo_pago);
        metodo_pago->setCurrentText(metodo_actual_);
        return;
    }
    metodo_actual_ = despues;
    const bool efectivo = despues == QStringLiteral("Efectivo");
    rotulo_recibido->setVisible(efectivo);
    recibido->setVisible(efectivo);
    linea_cambio->setVisible(efectivo);
    if (!efectivo) {
        // The field gets the exact total for the other methods. Its signal is held because
        // pintar_cambio runs right below anyway.
        const QSignalBlocker quieto(recibido);
        recibido->setValue(total_);
    }
    pintar_cambio();
    // Put off until the event loop runs again, so the layout has taken in the fields just shown or
    // hidden. With the dialog as context, the call is dropped if it is destroyed first.
    QTimer::singleShot(0, this, [this] { resize(width(), sizeHint().height()); });
}

void DialogoFinalizarVenta::pintar_cambio() {
    if (metodo() != QStringLiteral("Efectivo")) {
        linea_cambio->clear();
        return;
    }
    // Paying 100 for 85.50 shows a change of 14.50; paying 80 shows 5.50 missing. A shortfall
    // within half a cent counts as paid and shows a change of zero.
    const double cambio = recibido->value() - total_;
    linea_cambio->setText(cambio < -TOLERANCIA_MONEDA
                              ? QStringLiteral("Falta: %1").arg(utilidades::formatear_moneda(-cambio))
                              : QStringLiteral("Cambio: %1").arg(utilidades::formatear_moneda(std::max(0.0, cambio))));
}

// Checks the payment, asks the cashier to confirm a summary, and then records the sale. Every "no"
// and every failure returns with the dialog open and nothing accepted, so the payment can be
// corrected and tried again.
void DialogoFinalizarVenta::confirmar() {
    const QString m = metodo();
    const bool efectivo = m == QStringLiteral("Efectivo");
    // Methods other than cash always pay the exact current total; the hidden field is not read, as
    // the total may have changed since it was filled.
    const double monto = efectivo ? recibido->value() : total_;
    // The same half-cent margin as in pintar_cambio, so a payment is refused here when the screen
    // says that money is missing.
    if (efectivo && monto < total_ - TOLERANCIA_MONEDA) {
        dialogos_qt::showerror(QStringLiteral("Error"), QStringLiteral("El monto recibido es menor al total."), this);
        return;
    }
    // An unusually large change often comes from an extra digit: 5000 typed for 500. It is only
    // asked about, not refused, and the normal confirmation still follows.
    if (efectivo && monto - total_ > caja_qt::CAMBIO_QUE_SE_PREGUNTA + TOLERANCIA_MONEDA &&
        !dialogos_qt::askyesno(QStringLiteral("Revisa el pago"),
                               QStringLiteral("Paga con %1 para un total de %2: el cambio sería %3. ¿Es correcto?")
                                   .arg(utilidades::formatear_moneda(monto), utilidades::formatear_moneda(total_),
                                        utilidades::formatear_moneda(monto - total_)),
                               this))
        return;
    QStringList lineas;
    if (tipo_venta_ && !tipo_venta_->isEmpty())
        lineas << QStringLiteral("Tipo de venta: %1")
                      .arg(*tipo_venta_ == QStringLiteral("CON_RECETA") ? QStringLiteral("Con receta")
                                                                        : QStringLiteral("Sin receta"));
    // Takes the text already on screen, so the question shows the same saving in the same words.
    if (ahorro_ > TOLERANCIA_MONEDA) lineas << linea_ahorro->text();
    lineas << QStringLiteral("Total a pagar: %1").arg(utilidades::formatear_moneda(total_));
    if (efectivo) {
        lineas << QStringLiteral("Monto con el que paga: %1").arg(utilidades::formatear_moneda(monto));
        lineas << QStringLiteral("Cambio a entregar: %1").arg(utilidades::formatear_moneda(monto - total_));
    } else {
        lineas << QStringLiteral("Método de pago: %1").arg(m);
    }
    if (!dialogos_qt::askyesno(QStringLiteral("Confirmar venta"), lineas.join(QLatin1Char('\n')), this)) return;

    const QString quien = empleado_getter_();
    // Designated initialisers must follow the order in which OpcionesVenta declares its fields.
    // Without a prescription its fields are absent, and an empty user name is passed as absent
    // too.
    OpcionesVenta opciones{
        .empleado_usuario = quien.isEmpty() ? std::nullopt : std::optional<QString>(quien),
        .descuento_porcentaje = descuento_porcentaje_,
        .tipo_venta = tipo_venta_,
        .doctor_nombre = receta_ ? std::optional<QString>(receta_->doctor_nombre) : std::nullopt,
        .doctor_cedula = receta_ ? receta_->doctor_cedula : std::nullopt,
        .cliente_id = cliente_id_,
        .folio_receta = receta_ ? std::optional<QString>(receta_->folio_receta) : std::nullopt,
        .paciente_nombre = receta_ ? receta_->paciente_nombre : std::nullopt,
        .mascota_id = mascota_id(),
    };
    // The terminal side is called at fixed points: here before the transaction, after a recorded
    // sale with its id, and after an unexpected failure for an extra notice. A validation error
    // does not ask it for a notice.
    if (terminal_) terminal_->al_registrar(*this, opciones);
    qint64 id = 0;
    try {
        // The sale and its appointment changes run inside one transaction, so they are kept or
        // dropped together.
        id = db_.en_una_transaccion([&] { return registrar_con_citas(m, monto, opciones); });
    } catch (const ErrorValidacion& e) {
        dialogos_qt::showerror(QStringLiteral("No se pudo cobrar"), e.mensaje(), this);
        return;
    } catch (const std::exception& e) {
        // Database errors carry their message as a QString; any other exception only has what(),
        // which is read as UTF-8.
        const auto* b = dynamic_cast<const ErrorBaseDatos*>(&e);
        QString texto = QStringLiteral("No se pudo registrar la venta:\n%1")
                            .arg(b ? b->mensaje() : QString::fromUtf8(e.what()));
        if (terminal_) {
            const QString aviso = terminal_->aviso_tras_falla(*this);
            if (!aviso.isEmpty()) texto += QStringLiteral("\n\n") + aviso;
        }
        dialogos_qt::showerror(QStringLiteral("Error"), texto, this);
        return;
    }
    // Stored before the dialog is accepted, as _finalizar reads it right after exec.
    venta_id_ = id;
    if (terminal_) terminal_->tras_registrar(*this, id);
    QDialog::accept();
}

qint64 DialogoFinalizarVenta::registrar_con_citas(const QString& metodo, double monto, OpcionesVenta opciones) {
    // The options are a copy, so the caller's are not changed. The sale must not commit by itself:
    // the surrounding transaction does that once the appointments are updated, or a failure there
    // would leave the sale recorded alone.
    opciones.commit = false;
    const qint64 venta = db_.registrar_venta(carrito_, metodo, nombre_cliente(), monto, opciones);
    // The sale holds the write lock from here on: the state read below cannot change before the commit.
    QList<qint64> marcadas;
    for (const Renglon& r : carrito_) {
        // Several lines can belong to one appointment, which is then handled once. Lines without
        // an appointment are passed over.
        if (!r.cita_id || marcadas.contains(*r.cita_id)) continue;
        marcadas.append(*r.cita_id);
        const auto cita = db_.obtener_cita(*r.cita_id);
        // One cancelled, missed or already charged meanwhile stays as it is; the sale still records.
        if (!cita || cita->texto(QStringLiteral("estado")) != QStringLiteral("Programada")) continue;
        // Joins the same transaction and links the appointment to this sale.
        db_.cambiar_estado_cita(*r.cita_id, QStringLiteral("Atendida"),
                                {.empleado_usuario = opciones.empleado_usuario, .venta_id = venta, .commit = false});
    }
    return venta;
}

// The cancel button, Escape and closing the window all come through here, so the terminal side can
// hold the dialog open in each of those cases.
void DialogoFinalizarVenta::reject() {
    if (terminal_ && !terminal_->puede_cancelar(*this)) return;
    QDialog::reject();
}
