/*
 * Opens and closes the cash shift: abrir_turno asks for the starting amount and has the store
 * record it, and cerrar_turno sets a hand count against the amount the store expects. The closing
 * dialog keeps that expectation in esperado, which calcular fills and which the breakdown, the
 * difference line and the closing question all use. So calcular has to run before anything is
 * drawn, and confirmar runs it again just before closing. The two functions report yes or no to
 * the caller, who never sees the dialogs.
 */
#include "qt_ui/caja_qt.h"

#include "qt_ui/dialogos_qt.h"
#include "qt_ui/estilos_qt.h"
#include "qt_ui/marco_qt.h"
#include "qt_ui/sistema_qt.h"
#include "store/errores.h"
#include "store/utilidades.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace caja_qt {

namespace {

// The amount fields: thousands separators and a decimal point whatever the system locale says.
QDoubleSpinBox* campo_monto(QWidget* padre) {
    auto* campo = new QDoubleSpinBox(padre);
    campo->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    // The range keeps the value between 0 and MONTO_MAXIMO, so code reading the field gets no
    // negative amount and needs no check of its own.
    campo->setRange(0.0, MONTO_MAXIMO);
    campo->setDecimals(2);
    campo->setGroupSeparatorShown(true);
    campo->setPrefix(QStringLiteral("$ "));
    campo->setValue(0.0);
    campo->setMinimumHeight(38);
    return campo;
}

// The small framed logo followed by its gap, only when the business has one.
QLabel* poner_logo(QVBoxLayout* cuerpo, Database* db, QWidget* dialogo) {
    // DialogoAbrirTurno accepts a null database, its default, and then simply shows no logo.
    if (!db) return nullptr;
    QLabel* logo = sistema_qt::etiqueta_de_logo(*db, sistema_qt::LADO_LOGO_CHICO);
    if (!logo) return nullptr;
    logo->setParent(dialogo);
    cuerpo->addWidget(logo, 0, Qt::AlignHCenter);
    cuerpo->addSpacing(12);
    return logo;
}

}  // namespace

// Both -20 and 20 come out as the same text, so the caption beside it has to say whether money is
// short or over.
QString monto_sin_signo(double monto) { return utilidades::formatear_moneda(std::fabs(monto)); }

// Gives no for an empty user, a cancelled dialog, a declined confirmation or a refusal by the
// store. The shift is recorded only after the second question, which repeats the amount.
bool abrir_turno(QWidget* padre, Database& db, const QString& usuario) {
    if (usuario.isEmpty()) return false;
    DialogoAbrirTurno dialogo(padre, &db);
    if (dialogo.exec() != QDialog::Accepted) return false;
    // The dialog has closed but still exists in this scope, so its field can be read.
    const double monto = dialogo.monto->value();
    if (!dialogos_qt::askyesno(QStringLiteral("Confirmar apertura de turno"),
                               QStringLiteral("¿Abrir turno de caja con $%1?").arg(utilidades::formato_numero(monto, 2)),
                               padre, true))
        return false;
    try {
        // A validation error becomes a message here; other exceptions pass on to the caller.
        db.abrir_turno(usuario, monto);
    } catch (const ErrorValidacion& e) {
        dialogos_qt::showerror(QStringLiteral("No se pudo abrir el turno"), e.mensaje(), padre);
        return false;
    }
    // At least one decimal, no separators: 500 is written 500.0 and reads back as a number.
    QString texto = QString::number(monto, 'f', 2);
    while (texto.endsWith(QLatin1Char('0')) && !texto.endsWith(QStringLiteral(".0"))) texto.chop(1);
    // By now 500.00 has lost one zero and stopped at 500.0, 12.50 has become 12.5 and 12.34 is
    // unchanged. Writing it after the shift is opened means a refused opening leaves the previous
    // value in place.
    db.set_config(QStringLiteral("monto_caja_inicial"), texto);
    return true;
}

bool cerrar_turno(QWidget* padre, Database& db) {
    const std::optional<Fila> turno = db.turno_abierto();
    if (!turno) return false;
    DialogoCerrarTurno dialogo(padre, db, *turno);
    dialogo.exec();
    // The answer is the flag confirmar sets once the store call has returned, not the way the
    // dialog was left.
    return dialogo.cerrado();
}

}  // namespace caja_qt

using namespace caja_qt;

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
    // Accepting just ends exec(); the amount is read, confirmed and stored afterwards by
    // abrir_turno.
    boton_abrir = marco_qt::boton(QStringLiteral("Abrir turno"), estilos_qt::EXITO, [this] { accept(); },
                                  {.con_ayuda = true});
    boton_cancelar = marco_qt::boton_neutro(QStringLiteral("Cancelar"), [this] { reject(); });
    boton_abrir->setDefault(true);
    cuerpo->addLayout(marco_qt::fila_de_botones({boton_abrir, boton_cancelar}));

    // With the initial 0.00 selected, the first digit typed replaces it.
    monto->setFocus();
    monto->selectAll();
}

DialogoCerrarTurno::DialogoCerrarTurno(QWidget* padre, Database& db, const Fila& turno_)
    : QDialog(padre), turno(turno_), db_(db) {
    // The figures come first because armar_desglose and pintar_diferencia below draw from corte
    // and esperado.
    calcular();

    auto* cuerpo = marco_qt::armar_marco(this, {.emoji = QStringLiteral("🔒"),
                                                 .titulo = QStringLiteral("Cerrar turno de caja"),
                                                 .margenes = {28, 20, 28, 24},
                                                 .ancho_minimo = 520});

    logo = poner_logo(cuerpo, &db, this);
    // The breakdown gets a layout of its own so that armar_desglose can swap it later without
    // moving the widgets around it.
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
    // The connection reacts to later changes only, so the first verdict, for a count of zero, is
    // painted by hand.
    pintar_diferencia();
    contado->setFocus();
    contado->selectAll();
}

// Negative means money is missing: 1480 counted against 1500 expected gives -20.
double DialogoCerrarTurno::diferencia() const { return contado->value() - esperado; }

// The comparison is strict, so a difference equal to the tolerance already counts as a mismatch.
bool DialogoCerrarTurno::cuadra() const { return std::fabs(diferencia()) < database::TOLERANCIA_DESCUADRE_CAJA; }

// Reads the cut from the store again on each call, so sales made since the last call are included.
// A failure in the cut itself is not caught here; only the extra sales totals may fail quietly.
void DialogoCerrarTurno::calcular() {
    corte = db_.calcular_corte_caja(turno.entero(QStringLiteral("id")));
    esperado = corte.monto_esperado;
    try {
        ventas_totales = db_.ventas_totales_corte(corte);
        // With 2000 sold in total and 1500 of it in cash, 500 was paid by other means.
        ventas_no_efectivo = ventas_totales - corte.ventas_efectivo;
    } catch (const ErrorBaseDatos&) {  // the breakdown is a hint: the cut itself stands without it
        // Both are reset because a second call could otherwise keep totals from the first; zeros
        // also make armar_desglose leave that section out.
        ventas_totales = 0.0;
        ventas_no_efectivo = 0.0;
    }
}

void DialogoCerrarTurno::armar_desglose() {
    // There is nothing to replace on the first call. Later the old widget leaves the layout at
    // once, while its deletion waits for the event loop.
    if (desglose) {
        lugar_desglose_->removeWidget(desglose);
        desglose->deleteLater();
    }
    desglose = new QWidget(this);
    desglose->setObjectName(QStringLiteral("desglose"));
    desglose->setAttribute(Qt::WA_TranslucentBackground);
    auto* grilla = new QGridLayout(desglose);
    grilla->setContentsMargins(0, 0, 0, 0);
    grilla->setColumnStretch(0, 1);
    // The next free grid row; the fila lambda advances it, and so do the two widgets added
    // directly further down.
    int n = 0;
    enum class Estilo { normal, fuerte, tenue };
    // Amounts are drawn without a sign, so each caption carries its own plus or minus.
    auto fila = [&](const QString& texto, double monto, Estilo estilo) {
        auto* izquierda = new QLabel(texto, desglose);
        auto* derecha = new QLabel(monto_sin_signo(monto), desglose);
        for (QLabel* l : {izquierda, derecha}) {
            l->setTextFormat(Qt::PlainText);
            QString css = QStringLiteral("background: transparent;");
            if (estilo == Estilo::fuerte)
                css += QStringLiteral(" font-size: %1pt; font-weight: 600;").arg(estilos_qt::PT_MEDIANA);
            else if (estilo == Estilo::tenue)
                css += QStringLiteral(" color: %1;").arg(estilos_qt::TEXTO_TENUE);
            l->setStyleSheet(css);
        }
        derecha->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grilla->addWidget(izquierda, n, 0);
        grilla->addWidget(derecha, n, 1);
        ++n;
    };
    fila(QStringLiteral("Abrió con"), corte.monto_apertura, Estilo::normal);
    fila(QStringLiteral("+ Ventas en efectivo"), corte.ventas_efectivo, Estilo::normal);
    // These rows are captioned as part of the cash sales above, so they are not a further amount
    // to add to the expected cash.
    for (const EfectivoTelefono& e : corte.efectivo_telefono)
        fila(QStringLiteral("    de ellas, en la app Tazumi: %1")
                 .arg(e.nombre.isEmpty() ? QStringLiteral("sin nombre") : e.nombre),
             e.total, Estilo::tenue);
    // Entries and withdrawals get a row only when they are not zero, which keeps the usual
    // breakdown short.
    if (corte.entradas_caja != 0.0) fila(QStringLiteral("+ Entradas de caja"), corte.entradas_caja, Estilo::normal);
    if (corte.salidas_caja != 0.0)
        fila(QStringLiteral("\u2212 Salidas de caja"), corte.salidas_caja, Estilo::normal);
    fila(QStringLiteral("Debería haber en caja"), esperado, Estilo::fuerte);
    // A remainder within the tolerance is treated as no other payments, so rounding residue does
    // not bring up this section.
    if (ventas_no_efectivo > database::TOLERANCIA_DESCUADRE_CAJA) {
        // An empty label serves as a blank row between the drawer figures and the wider sales
        // total.
        grilla->addWidget(new QLabel(desglose), n++, 0);
        fila(QStringLiteral("Vendido en el turno (todos los métodos)"), ventas_totales, Estilo::tenue);
        auto* nota = marco_qt::etiqueta(QStringLiteral("De eso, $%1 se cobró con tarjeta o transferencia y no entra al cajón.")
                                            .arg(utilidades::formato_numero(ventas_no_efectivo, 2)),
                                        QStringLiteral("ayuda"), desglose);
        nota->setWordWrap(true);
        // The note spans both columns, since it has no amount of its own.
        grilla->addWidget(nota, n++, 0, 1, 2);
    }
    lugar_desglose_->addWidget(desglose);
}

void DialogoCerrarTurno::pintar_diferencia() {
    const double d = diferencia();
    QString texto;
    QString color;
    // The same test as cuadra(), so this line and the question in confirmar agree on what counts
    // as exact. Beyond it, -20 reads as missing and 20 as left over.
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
    linea_diferencia->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; font-size: %2pt; background: transparent;")
                                        .arg(color)
                                        .arg(estilos_qt::PT_MEDIANA));
}

void DialogoCerrarTurno::confirmar() {
    // A sale from another connection (the phone) may have moved the expected cash since the dialog
    // opened: show the new figures and let the cashier confirm against them instead of a stale verdict.
    const double antes = esperado;
    calcular();
    // The redraw happens before any decision, so the messages below appear over current figures.
    armar_desglose();
    pintar_diferencia();
    // If esperado went from 1500 to 1650, the close stops here. The new figure is now the stored
    // one, so the next press goes through this test unless the cash has moved again.
    if (std::fabs(esperado - antes) >= database::TOLERANCIA_DESCUADRE_CAJA) {
        dialogos_qt::showwarning(
            QStringLiteral("Cambió lo que debería haber"),
            QStringLiteral("Mientras contabas entró una venta o un movimiento de efectivo. Ahora debería haber "
                           "%1 en caja (antes %2). Revisa el conteo y vuelve a pulsar «Cerrar turno».")
                .arg(monto_sin_signo(esperado), monto_sin_signo(antes)),
            this);
        return;
    }
    // A count that matches closes without a further question.
    if (!cuadra()) {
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
        // Declining returns to the open dialog with the count and the notes intact.
        if (!dialogos_qt::askyesno(QStringLiteral("La caja no cuadra"), mensaje, this)) return;
    }
    try {
        // The store receives the counted amount, not the difference worked out here.
        db_.cerrar_turno(turno.entero(QStringLiteral("id")), contado->value(), notas->text().trimmed());
    } catch (const ErrorValidacion& e) {
        dialogos_qt::showerror(QStringLiteral("No se pudo cerrar"), e.mensaje(), this);
        return;
    }
    // Set after the store call has returned without an error, and before accept() lets
    // cerrar_turno read it.
    cerrado_ = true;
    accept();
}
