/*
 * Charges a sale on a card terminal from inside the checkout, shows the log of those charges, and
 * stamps a sale's electronic invoice. A charge is prepared, sent in the background, logged as
 * pending and then polled in a modal dialog until it ends; an approval is remembered and joins the
 * sale's options when the sale is recorded. An invoice is checked and built first, which gives
 * either a request or a refusal to show, and is then stamped in the background and logged.
 * Provider calls get copies of their data, and their answers are handled by the dialog that
 * launched them.
 */
#include "qt_ui/mostrador/cobros_qt.h"

#include "qt_ui/kit/ayudas_qt.h"
#include "qt_ui/mostrador/caja_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/marco_qt.h"
#include "qt_ui/kit/segundo_plano_qt.h"
#include "qt_ui/kit/tablas_qt.h"
#include "services/cliente_rest.h"
#include "services/terminal_mercadopago.h"
#include "services/terminal_stripe.h"
#include "store/database.h"
#include "store/rutas.h"
#include "store/seguridad.h"
#include "store/utilidades.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTableView>
#include <QUuid>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

// ---- card terminals: the charge starter ----

CobradorTerminal::CobradorTerminal(Database& db, QVariantMap config,
                                   std::function<std::optional<QString>()> empleado_getter,
                                   std::optional<cobros_comun::AccesoApi> acceso)
    : db_(db),
      config_(std::move(config)),
      empleado_getter_(std::move(empleado_getter)),
      acceso_(acceso ? *acceso : cobros_comun::acceso_api(db)) {}

// Gives the same key for repeated attempts at one amount, so the provider can recognise a retry
// instead of charging twice. A failed 150.00 tried again at 150.00 reuses its key; at 180.00 it
// gets a new UUID. concluir() drops the key once a charge was accepted, so the next charge of
// 150.00 starts with a fresh one.
QString CobradorTerminal::clave_idempotencia(double monto) {
    if (!clave_ || monto != monto_clave_) {
        clave_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
        monto_clave_ = monto;
    }
    return *clave_;
}

// First half of a charge: it gathers all that the send needs, so that enviar_cobro() can run in
// the background without this object or the database. concluir() is the second half and must
// receive the same request, because it compares the key in it with the current one.
cobros_comun::PedidoCobro CobradorTerminal::preparar(double monto, const QString& descripcion) {
    ultimo_error_.clear();
    return {config_, acceso_, monto, descripcion, clave_idempotencia(monto)};
}

// Second half of a charge. A refused send is logged as an "error" row and gives nothing; the key
// is kept, so another try at the same amount is still the same charge for the provider. An
// accepted send writes no row here: anotar_pendiente() does that.
std::optional<std::pair<QString, QVariantMap>> CobradorTerminal::concluir(const cobros_comun::PedidoCobro& pedido,
                                                                          const cobros_comun::EnvioCobro& envio) {
    const std::optional<QString> empleado = empleado_getter_ ? empleado_getter_() : std::nullopt;
    if (!envio.exito()) {
        ultimo_error_ = envio.error;
        db_.registrar_cobro_terminal(QStringLiteral("error"), proveedor(), pedido.monto,
                                     {.order_id = envio.order_id, .terminal_id = terminal_id(),
                                      .error = envio.error, .empleado_usuario = empleado});
        return std::nullopt;
    }
    // The provider holds this charge now: the key is spent.
    if (clave_ == pedido.clave_idempotencia) clave_.reset();
    // The identifier is read without a test because exito() was checked above; the response goes
    // along so that the pending row can store it.
    return std::make_pair(*envio.identificador, envio.respuesta);
}

// Both halves in one call, with the send on the calling thread: it blocks until the provider
// answers. The checkout uses preparar() and concluir() around a background send instead.
std::optional<std::pair<QString, QVariantMap>> CobradorTerminal::iniciar(double monto, const QString& descripcion) {
    const auto pedido = preparar(monto, descripcion);
    return concluir(pedido, cobros_comun::enviar_cobro(pedido));
}

// The account's secret is removed from the response text before it reaches the log, since the raw
// answer is stored as it came otherwise. The row's id is what later receives the outcome and links
// the charge to its sale.
qint64 CobradorTerminal::anotar_pendiente(double monto, const QString& identificador, const QVariantMap& respuesta) {
    return db_.registrar_cobro_terminal(
        QStringLiteral("pendiente"), proveedor(), monto,
        {.order_id = identificador, .terminal_id = terminal_id(), .respuesta_raw = cliente_rest::sin_secreto(cliente_rest::texto_json(respuesta),
                                                                      cobros_comun::cuenta(config_, acceso_).secreto),
         .empleado_usuario = empleado_getter_ ? empleado_getter_() : std::nullopt});
}

// Gives the account to poll with and the id to poll. Stripe is followed through its reader, so the
// configured reader id is returned and the charge's own identifier is left out; esperar_pago()
// hands that one to the waiting dialog separately. With Mercado Pago the charge itself is
// followed.
std::pair<CuentaApi, QString> CobradorTerminal::credencial_y_seguimiento(const QString& identificador) const {
    const CuentaApi c = cobros_comun::cuenta(config_, acceso_);
    if (proveedor() == cobros_comun::PROVEEDOR_STRIPE) return {c, config_.value(QStringLiteral("stripe_reader_id")).toString()};
    return {c, identificador};
}

// ---- card terminals: the charge waiting dialog ----

DialogoEsperandoCobro::DialogoEsperandoCobro(QWidget* padre, const QString& proveedor, const CuentaApi& credencial,
                                             const QString& identificador, double monto, const QString& payment_intent)
    : QDialog(padre),
      stripe_(proveedor == cobros_comun::PROVEEDOR_STRIPE),
      credencial_(credencial),
      identificador_(identificador),
      payment_intent_(payment_intent),
      trabajo_(new TrabajoEnSegundoPlano(this)) {
    auto* cuerpo = marco_qt::armar_marco(
        this, {.emoji = QStringLiteral("💳"), .titulo = QStringLiteral("Esperando pago en terminal"), .ancho_minimo = 430});
    subtitulo = marco_qt::etiqueta(QStringLiteral("Cobrando %1 en la terminal").arg(utilidades::formatear_moneda(monto)));
    // Named as the Part's body label; the sheet has no rule for it in the body.
    subtitulo->setObjectName(QStringLiteral("subtitulo"));
    subtitulo->setAlignment(Qt::AlignCenter);
    cuerpo->addWidget(subtitulo);
    estado = marco_qt::etiqueta(QStringLiteral("Enviado a la terminal, esperando..."));
    estado->setAlignment(Qt::AlignCenter);
    estado->setWordWrap(true);
    cuerpo->addWidget(estado);
    cuerpo->addSpacing(14);
    boton_cancelar = marco_qt::boton(QStringLiteral("Cancelar cobro"), estilos_qt::PELIGRO, [this] { reject(); });
    auto* fila = new QHBoxLayout;
    fila->addStretch(1);
    fila->addWidget(boton_cancelar);
    fila->addStretch(1);
    cuerpo->addLayout(fila);

    // Single shot, so a new poll is scheduled only after the last one was answered. A slow network
    // then stretches the interval instead of piling up requests.
    reloj_.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the periods are minimums.
    reloj_.setTimerType(Qt::PreciseTimer);
    connect(&reloj_, &QTimer::timeout, this, dialogos_qt::protegido(this, [this] { consultar(); }));
    // The first poll waits one whole period, which also leaves esperar_pago() time to set other
    // periods before any request goes out.
    reloj_.start(entre_ms_);
}

// Also true while a cancellation is out, because polls and cancellations share one worker and
// never overlap.
bool DialogoEsperandoCobro::consultando() const { return trabajo_->ocupado(); }

// A countdown already running starts again with the new period of its kind, the error one when the
// last poll failed. With a request out the timer is idle, and the new values apply from the next
// esperar() on.
void DialogoEsperandoCobro::poner_periodos(int entre_consultas_ms, int tras_error_ms) {
    entre_ms_ = entre_consultas_ms;
    tras_error_ms_ = tras_error_ms;
    if (reloj_.isActive()) reloj_.start(ultima_fallo_ ? tras_error_ms_ : entre_ms_);
}

// Polls that do not end the wait come through here, which makes it the place where a cancellation
// asked for during a poll finally runs. Starting the timer directly instead would drop that
// request.
void DialogoEsperandoCobro::esperar(int ms) {
    if (cancelacion_pedida_) return cancelar();
    reloj_.start(ms);
}

void DialogoEsperandoCobro::consultar() {
    if (terminado_ || trabajo_->ocupado()) return;
    // The background function gets copies and no `this`, so it touches nothing of the dialog while
    // the dialog goes on handling events.
    const CuentaApi c = credencial_;
    const QString id = identificador_;
    const bool stripe = stripe_;
    trabajo_->lanzar<ResultadoServicio>(
        [c, id, stripe] {
            return stripe ? terminal_stripe::consultar_reader(c, id) : terminal_mercadopago::consultar_cobro(c, id);
        },
        [this](ResultadoServicio r) { dialogos_qt::a_salvo(this, [&] { al_consultar(r); }); });
}

// Turns one answer into an end or another round. A failed query says nothing about the payment, so
// it is retried without a limit of attempts. A final status ends the wait even if a cancellation
// was pending: a payment that arrived first counts as paid.
void DialogoEsperandoCobro::al_consultar(const ResultadoServicio& r) {
    if (terminado_) return;
    ultima_fallo_ = !r.exito;
    if (!r.exito) {
        estado->setText(QStringLiteral("Error al consultar, reintentando..."));
        return esperar(tras_error_ms_);
    }
    // Only answers that succeeded are kept, so after a later network failure this still holds the
    // last real state. esperar_pago() stores it as the charge's final response.
    respuesta_final = r.datos;
    if (!stripe_) {
        const QVariant v = r.datos.value(QStringLiteral("status"));
        const QString s = v.toString();
        if (ESTADOS_MP_EXITO.contains(s)) return terminar(true, QString());
        if (ESTADOS_MP_FALLO.contains(s)) return terminar(false, s);
        // After a refused cancellation this text wins over the progress texts; otherwise the next
        // poll would wipe the instruction to cancel at the terminal.
        if (cancelacion_rehusada_) estado->setText(TEXTO_CANCELAR_EN_TERMINAL);
        else if (ESTADOS_MP_TEXTO.contains(s)) estado->setText(ESTADOS_MP_TEXTO.value(s));
        else if (v.isNull() || s.isEmpty()) estado->setText(QStringLiteral("Esperando respuesta de la terminal..."));
        else estado->setText(QStringLiteral("Estado: %1").arg(s));
        return esperar(entre_ms_);
    }
    // For Stripe the answer describes the reader, not the charge: the state lies in its current
    // action and the PaymentIntent one level deeper. A missing level reads as an empty map or
    // text, so an idle reader matches neither end and is polled again.
    const QVariantMap accion = r.datos.value(QStringLiteral("action")).toMap();
    const QString pi = accion.value(QStringLiteral("process_payment_intent")).toMap().value(QStringLiteral("payment_intent")).toString();
    // An action on another PaymentIntent (another sale at this reader) is not this charge's end.
    const bool nuestra = payment_intent_.isEmpty() || pi.isEmpty() || pi == payment_intent_;
    const QString s = accion.value(QStringLiteral("status")).toString();
    if (nuestra && s == QLatin1String("succeeded")) return terminar(true, QString());
    if (nuestra && s == QLatin1String("failed")) {
        const QString m = accion.value(QStringLiteral("failure_message")).toString();
        // The detail must not be empty, because esperar_pago() writes it as the log row's state
        // and would fall back to "rechazado" without it.
        return terminar(false, m.isEmpty() ? QStringLiteral("failed") : m);
    }
    estado->setText(QStringLiteral("El cliente puede pagar ahora en el lector..."));
    esperar(entre_ms_);
}

// Asking to close does not close: it starts a cancellation at the provider, and the dialog goes
// away only when terminar() runs. The button is disabled so that a second click cannot queue
// another request.
void DialogoEsperandoCobro::reject() {
    if (terminado_) return;
    cancelacion_pedida_ = true;
    boton_cancelar->setEnabled(false);
    // A poll is out: the cancellation runs once it has been answered, unless that answer ends the wait.
    if (trabajo_->ocupado()) {
        estado->setText(QStringLiteral("Cancelando el cobro..."));
        return;
    }
    cancelar();
}

// Any other way of closing is turned into a cancellation while the charge is open. terminar()
// calls QDialog::done() directly, so it passes by this override.
void DialogoEsperandoCobro::done(int r) {
    if (!terminado_) return reject();
    QDialog::done(r);
}

// The timer stops first, so no poll starts while the cancellation is out. Whatever al_cancelar()
// decides then either ends the wait or starts the timer again.
void DialogoEsperandoCobro::cancelar() {
    if (terminado_ || trabajo_->ocupado()) return;
    reloj_.stop();
    estado->setText(QStringLiteral("Cancelando el cobro..."));
    const CuentaApi c = credencial_;
    const QString id = identificador_;
    const bool stripe = stripe_;
    trabajo_->lanzar<ResultadoServicio>(
        [c, id, stripe] {
            return stripe ? terminal_stripe::cancelar_accion_reader(c, id) : terminal_mercadopago::cancelar_cobro(c, id);
        },
        [this](ResultadoServicio r) { dialogos_qt::a_salvo(this, [&] { al_cancelar(r); }); });
}

// Three outcomes. A confirmed cancellation ends as "cancelado_por_usuario"; a Mercado Pago refusal
// because of the order's state goes back to polling; anything else, such as a network failure,
// ends as "cancelacion_incierta", since the client may have paid.
void DialogoEsperandoCobro::al_cancelar(const ResultadoServicio& r) {
    if (terminado_) return;
    if (r.exito) return terminar(false, QStringLiteral("cancelado_por_usuario"));
    if (!stripe_ && terminal_mercadopago::cancelacion_rehusada_por_estado(r)) {
        // The order is on the terminal already: only the terminal can cancel it, and the client may still
        // pay there, so the charge is watched until it ends and a payment is never lost.
        cancelacion_pedida_ = false;
        // With the request cleared, esperar() polls again instead of repeating the cancellation at
        // once, and the enabled button lets the cashier try once more.
        boton_cancelar->setEnabled(true);
        estado->setText(TEXTO_CANCELAR_EN_TERMINAL);
        cancelacion_rehusada_ = true;
        return esperar(entre_ms_);
    }
    // The warning comes before terminar(), while the dialog still exists as its parent. The detail
    // set afterwards is compared literally in esperar_pago(), so both spellings must change
    // together.
    dialogos_qt::showwarning(
        QStringLiteral("No se pudo confirmar la cancelación"),
        QStringLiteral("Se intentó cancelar el cobro, pero no se pudo confirmar con el proveedor. Es posible que el "
                       "cliente ya haya pagado justo antes de cancelar — verifica el estado real en tu cuenta de "
                       "Mercado Pago/Stripe antes de volver a cobrar."),
        this);
    terminar(false, QStringLiteral("cancelacion_incierta"));
}

// The one way out of the wait. terminado_ is set before closing, and the handlers test it first,
// so a late answer changes nothing. On a payment the detail is left empty; otherwise it says how
// the charge ended.
void DialogoEsperandoCobro::terminar(bool pagado, const QString& detalle) {
    reloj_.stop();
    terminado_ = true;
    resultado = pagado;
    detalle_error = pagado ? QString() : detalle;
    QDialog::done(pagado ? QDialog::Accepted : QDialog::Rejected);
}

// ---- card terminals: the terminal side of the checkout ----

CobroConTerminal::CobroConTerminal(Database& db, CheckoutDelTerminal checkout,
                                   std::function<std::optional<QString>()> empleado_getter,
                                   std::optional<cobros_comun::AccesoApi> acceso)
    : QObject(checkout.dialogo),
      db_(db),
      checkout_(std::move(checkout)),
      config_(cobros_comun::cargar_config_terminal(db)),
      configurada_(cobros_comun::terminal_configurada(config_)),
      cobrador_(db, config_, std::move(empleado_getter), acceso),
      trabajo_(new TrabajoEnSegundoPlano(this)) {}

bool CobroConTerminal::enviando() const { return trabajo_->ocupado(); }

// Both widgets start hidden: al_cambiar_metodo() shows them when the method is "Tarjeta" and a
// terminal is configured. The checkout must call this before cobrar() can run, since that uses the
// button without a test.
void CobroConTerminal::armar(QVBoxLayout* lugar) {
    boton = marco_qt::boton(cobros_qt::TEXTO_BOTON_TERMINAL, estilos_qt::PRIMARIO, [this] { cobrar(); }, {.con_ayuda = true});
    estado = marco_qt::etiqueta(QString());
    estado->setWordWrap(true);
    lugar->addWidget(boton);
    lugar->addWidget(estado);
    mostrar(false);
}

// The null tests allow calls before armar(), when the checkout may already announce its first
// payment method.
void CobroConTerminal::mostrar(bool visible) {
    if (boton) boton->setVisible(visible);
    if (estado) estado->setVisible(visible);
}

void CobroConTerminal::poner_estado(const QString& texto, const QString& color) {
    if (!estado) return;
    estado->setText(texto);
    estado->setStyleSheet(color.isEmpty() ? QString() : QStringLiteral("color: %1; font-weight: 600;").arg(color));
}

// Returns the checkout to the state of an uncharged sale: client unlocked, mirrored approval
// cleared. The log row is left as it is, so a charge dropped here still shows in the charge log as
// approved without a sale.
void CobroConTerminal::olvidar_aprobacion() {
    aprobado_ = false;
    cobro_id_.reset();
    respuesta_aprobada_.clear();
    poner_estado(QString(), QString());
    if (checkout_.bloquear_cliente) checkout_.bloquear_cliente(false);
    if (checkout_.al_cambiar_aprobacion) checkout_.al_cambiar_aprobacion(false, std::nullopt);
}

// Answers whether the change may go ahead. It is refused while a send is out, and leaving
// "Tarjeta" after an approval needs a confirmation, since the client's money is already taken.
// Going from "Tarjeta" to "Efectivo" with an approval asks; from "Efectivo" to "Tarjeta" it does
// not.
bool CobroConTerminal::al_cambiar_metodo(const QString& antes, const QString& despues) {
    const QString tarjeta = QStringLiteral("Tarjeta");
    if (enviando()) return false;
    if (aprobado_ && antes == tarjeta && despues != tarjeta &&
        !dialogos_qt::askyesno(
            QStringLiteral("Cobro ya aprobado en terminal"),
            QStringLiteral("Ya se cobró esta venta con la terminal (el cliente ya pagó).\n\n¿Seguro que quieres cambiar la "
                           "forma de pago? El cobro va a quedar pendiente de asociar a una venta — revísalo después en %1.")
                .arg(cobros_qt::DONDE_REVISAR),
            checkout_.dialogo))
        return false;
    // Without a configured terminal the button stays hidden even for card payments, which are then
    // recorded with no terminal charge attached.
    const bool visible = despues == tarjeta && configurada_;
    // Hidden, the button takes any approval with it; the row itself stays "aprobado" without a sale.
    if (!visible) olvidar_aprobacion();
    mostrar(visible);
    return true;
}

// Refused while a send is out, because its answer is handled by this checkout. With an approval
// the cashier decides, as closing leaves a paid charge without a sale; with none, closing is free.
bool CobroConTerminal::puede_cancelar() {
    if (enviando()) return false;
    if (!aprobado_) return true;
    return dialogos_qt::askyesno(
        QStringLiteral("Cobro ya aprobado en terminal"),
        QStringLiteral("Ya se cobró esta venta con la terminal (el cliente ya pagó), pero la venta todavía no se ha "
                       "guardado.\n\n¿Seguro que quieres cancelar? El cobro va a quedar pendiente de asociar a una venta — "
                       "revísalo después en %1.")
            .arg(cobros_qt::DONDE_REVISAR),
        checkout_.dialogo);
}

// Read after a recording failed. The approval survives that failure, so the text warns against
// charging again, and a new attempt at recording still takes the same charge.
QString CobroConTerminal::aviso_tras_falla() const {
    if (!aprobado_) return QString();
    return QStringLiteral("⚠ El cobro con terminal YA se había aprobado antes de este error — el cliente ya pagó aunque la "
                          "venta no se guardó. Verifica el cobro en tu cuenta de Mercado Pago/Stripe y en %1 antes de "
                          "volver a cobrar.")
        .arg(cobros_qt::DONDE_REVISAR);
}

// Needs the approval and the row's id. When the charge was approved but its row could not be
// written there is no id to link, and the sale is recorded without one.
void CobroConTerminal::al_registrar(OpcionesVenta& opciones) const {
    if (!aprobado_ || !cobro_id_) return;
    opciones.cobro_terminal_id = cobro_id_;
    opciones.cobro_terminal_respuesta = respuesta_aprobada_;
}

void CobroConTerminal::tras_registrar(qint64) {
    // Nothing left to write: the store linked the charge inside the sale's own transaction (al_registrar).
}

// Starts one attempt. It stops early while another send is out, when the sale is already paid, or
// when the total is not positive; past those tests the checkout is held still until al_enviar()
// runs.
void CobroConTerminal::cobrar() {
    if (enviando()) return;
    if (aprobado_) {
        dialogos_qt::showinfo(QStringLiteral("Aviso"), QStringLiteral("Esta venta ya se cobró en la terminal."), checkout_.dialogo);
        return;
    }
    // A missing callback reads as zero, so a checkout that gives no total is refused below and
    // never sends a charge without amount.
    const double total = checkout_.total ? checkout_.total() : 0;
    if (total <= 0) {
        dialogos_qt::showerror(QStringLiteral("Error"), QStringLiteral("El total debe ser mayor a cero."), checkout_.dialogo);
        return;
    }
    const int lineas = checkout_.lineas ? checkout_.lineas() : 0;
    // The amount is fixed in the request here. al_enviar() gets the same request back and uses its
    // amount for the log and the waiting dialog, never asking the checkout for the total a second
    // time.
    const auto pedido = cobrador_.preparar(total, QStringLiteral("Venta de %1 producto(s)").arg(lineas));
    boton->setEnabled(false);
    if (checkout_.habilitar_acciones) checkout_.habilitar_acciones(false);
    // The amount on its way is the total now: nothing that changes it moves until the attempt ends.
    if (checkout_.bloquear_cliente) checkout_.bloquear_cliente(true);
    poner_estado(QStringLiteral("Enviando a la terminal..."), estilos_qt::TEXTO_TENUE);
    // The request is captured by value twice: once for the background send, once for the handler
    // that needs its key and amount afterwards.
    trabajo_->lanzar<cobros_comun::EnvioCobro>([pedido] { return cobros_comun::enviar_cobro(pedido); },
                                               [this, pedido](cobros_comun::EnvioCobro envio) {
                                                   dialogos_qt::a_salvo(checkout_.dialogo, [&] { al_enviar(pedido, envio); });
                                               });
}

// Gives the buttons back and then settles the attempt. The client stays locked through
// esperar_pago(), which blocks until the waiting dialog closes, and the guard lifts the lock at
// the end on each path without approval, also when an exception leaves the function.
void CobroConTerminal::al_enviar(const cobros_comun::PedidoCobro& pedido, const cobros_comun::EnvioCobro& envio) {
    boton->setEnabled(true);
    if (checkout_.habilitar_acciones) checkout_.habilitar_acciones(true);
    // Whatever ends this attempt, only an approval keeps the client locked.
    const auto soltar = qScopeGuard([this] {
        if (!aprobado_ && checkout_.bloquear_cliente) checkout_.bloquear_cliente(false);
    });
    // Nothing here means the provider did not take the charge: concluir() has logged it and left
    // the reason in ultimo_error(), and there is no order to wait for.
    const auto r = cobrador_.concluir(pedido, envio);
    if (!r) {
        poner_estado(QStringLiteral("✗ %1").arg(cobrador_.ultimo_error()), estilos_qt::PELIGRO);
        return;
    }
    esperar_pago(pedido.monto, r->first, r->second);
}

namespace {

// A write of the charge log tried twice (the second after the first one's whole wait): nothing when it
// stood, else the store's sentence.
std::optional<QString> escribir_dos_veces(const std::function<void()>& escribir) {
    // The loop has no end condition because each round leaves or goes on by itself: success
    // returns nothing, the first store error is swallowed, and the second one (intento 1) returns
    // its message. The function passed in can run twice, so it must bear being repeated.
    for (int intento = 0;; ++intento) {
        try {
            escribir();
            return std::nullopt;
        } catch (const ErrorValidacion&) {
            // Invalid data would fail again in the same way, so it is not retried and goes on to
            // the caller.
            throw;
        } catch (const ErrorBaseDatos& e) {
            if (intento == 1) return e.mensaje();
        }
    }
}

}  // namespace

// Follows an accepted charge to its end: pending row, waiting dialog, final row, message. Neither
// store failure stops it halfway, because the money is decided at the provider and not in the log.
void CobroConTerminal::esperar_pago(double monto, const QString& identificador, const QVariantMap& respuesta) {
    // The provider holds a live order from here on: a row that cannot be written never leaves it unwatched.
    std::optional<qint64> id;
    const std::optional<QString> sin_pendiente =
        escribir_dos_veces([&] { id = cobrador_.anotar_pendiente(monto, identificador, respuesta); });
    // `seguir` is what gets polled: the reader for Stripe, the order for Mercado Pago.
    const auto [credencial, seguir] = cobrador_.credencial_y_seguimiento(identificador);
    const bool stripe = cobrador_.proveedor() == cobros_comun::PROVEEDOR_STRIPE;
    // With Stripe the charge's identifier goes in as the PaymentIntent, so the dialog can tell
    // this sale's result from another one on the same reader. For Mercado Pago it is already the
    // id being polled, and an empty text is passed.
    DialogoEsperandoCobro espera(checkout_.dialogo, cobrador_.proveedor(), credencial, seguir, monto,
                                 stripe ? identificador : QString());
    espera.poner_periodos(ms_entre_consultas, ms_tras_error);
    // Unlogged, the order is cancelled at once (the waiting dialog cancels at the provider as it closes).
    if (sin_pendiente) QTimer::singleShot(0, &espera, [&espera] { espera.reject(); });
    // Runs a nested event loop, where the polls and the zero-delay cancellation above are
    // delivered. It returns only after terminar(), so the results read below are settled.
    espera.exec();
    // Cleaned of the account's secret like the pending row's response, because this text is stored
    // too and later joins the sale's options.
    const QString final = cliente_rest::sin_secreto(cliente_rest::texto_json(espera.respuesta_final), credencial.secreto);
    const bool pagado = espera.resultado.value_or(false);
    // The word stored as the row's state. A payment gives "aprobado"; otherwise the detail itself
    // is used, for example "cancelado_por_usuario", and "rechazado" stands in when there is none.
    const QString fin = pagado ? QStringLiteral("aprobado")
                        : espera.detalle_error.isEmpty() ? QStringLiteral("rechazado")
                                                         : espera.detalle_error;
    if (pagado) {
        // Remembered before any write: whatever the log does, this checkout never charges again.
        aprobado_ = true;
        respuesta_aprobada_ = final;
        if (checkout_.bloquear_cliente) checkout_.bloquear_cliente(true);
    }
    // The row's end: updated, or written whole when the pending one never was.
    const std::optional<QString> sin_fin = escribir_dos_veces([&] {
        // With a pending row, that row receives the end. Without one, a complete row is written
        // now, carrying the first failure as its error, so the charge still gets its place in the
        // log. `id` is set by that write and is read below.
        if (id)
            db_.actualizar_cobro_terminal(*id, fin, {.respuesta_raw = final});
        else
            id = db_.registrar_cobro_terminal(fin, cobrador_.proveedor(), monto,
                                              {.order_id = identificador,
                                               .terminal_id = cobrador_.terminal_id(),
                                               .respuesta_raw = final,
                                               .error = sin_pendiente,
                                               .empleado_usuario = cobrador_.empleado()});
    });
    if (pagado) {
        // May be empty when neither write worked. The approval holds anyway, and the message then
        // asks the cashier to note the payment by hand.
        cobro_id_ = id;
        if (checkout_.al_cambiar_aprobacion) checkout_.al_cambiar_aprobacion(true, id);
        if (!id)
            poner_estado(QStringLiteral("✓ Pago aprobado en terminal. ⚠ No quedó en el registro de cobros (%1): anótalo "
                                        "antes de cerrar la caja.")
                             .arg(sin_fin.value_or(QString())),
                         estilos_qt::PELIGRO);
        else
            poner_estado(QStringLiteral("✓ Pago aprobado en terminal"), estilos_qt::EXITO);
        return;
    }
    // The unpaid charge was cancelled because it could not be logged, so the message gives the
    // store's reason. An uncertain cancellation is told apart: charging again there could take the
    // money twice.
    if (sin_pendiente) {
        poner_estado(espera.detalle_error == QLatin1String("cancelacion_incierta")
                         ? QStringLiteral("⚠ No se pudo anotar el cobro en el registro (%1) y no se pudo confirmar su "
                                          "cancelación — revisa con el proveedor antes de volver a cobrar.")
                               .arg(*sin_pendiente)
                         : QStringLiteral("✗ No se pudo anotar el cobro en el registro (%1), así que se canceló en la "
                                          "terminal. Vuelve a cobrar.")
                               .arg(*sin_pendiente),
                     estilos_qt::PELIGRO);
        return;
    }
    if (espera.detalle_error == QLatin1String("cancelacion_incierta")) {
        poner_estado(QStringLiteral("⚠ No se pudo confirmar la cancelación — revisa con el proveedor antes de volver a cobrar."),
                     estilos_qt::PELIGRO);
        return;
    }
    poner_estado(QStringLiteral("✗ No se completó el pago (cancelado, rechazado o expiró)."), estilos_qt::PELIGRO);
}

// ---- invoices ----

namespace cobros_qt {
namespace {

// Reads a yes or no written as a JSON boolean, number or word. " No " becomes "no" and gives
// false, 0 gives false and 1 true. Any other word or type gives nothing, which leaves the default
// to the caller.
std::optional<bool> como_bandera(const nlohmann::json& v) {
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0;
    if (v.is_string()) {
        const QString t = QString::fromStdString(v.get<std::string>()).trimmed().toLower();
        if (t == QLatin1String("false") || t == QLatin1String("0") || t == QLatin1String("no")) return false;
        if (t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("si") || t == QLatin1String("sí"))
            return true;
    }
    return std::nullopt;
}

// A missing key or a value of another type reads as an empty text. contains() must come first,
// because nlohmann's operator[] on a const object requires the key to exist.
QString como_texto(const nlohmann::json& o, const char* clave) {
    if (!o.contains(clave) || !o[clave].is_string()) return {};
    return QString::fromStdString(o[clave].get<std::string>());
}

}  // namespace

// Pads the number to six digits, so sale 42 gives factura_venta_000042.pdf and the files sort by
// sale; longer numbers keep all their digits.
QString nombre_pdf(qint64 venta_id) { return QStringLiteral("factura_venta_%1.pdf").arg(venta_id, 6, 10, QLatin1Char('0')); }

// Looks through all the sale's invoice rows, not just the last one, for a failure recorded with
// the no-answer notice at its start. In such a case an invoice may exist at the provider without
// this database knowing, so generar() asks before sending another.
bool hubo_intento_sin_respuesta(Database& db, qint64 venta_id) {
    for (const Fila& f : db.cfdis_por_venta(venta_id))
        if (f.texto(QStringLiteral("estado")) == QLatin1String("error") &&
            f.texto(QStringLiteral("error")).startsWith(cfdi::AVISO_SIN_RESPUESTA))
            return true;
    return false;
}

// Works out what of a sale can be invoiced: its lines less the returned units, with the money
// really charged for what was kept. The dialog uses it to choose its layout and preparar_factura()
// calls it again for the document, so both follow the same rules. A sale that does not exist gives
// an empty result.
LoFacturable lo_facturable(Database& db, const VentaConDetalle& venta) {
    LoFacturable r;
    if (!venta.venta) return r;
    const qint64 venta_id = venta.venta->entero(QStringLiteral("id"));
    r.fecha = venta.venta->texto(QStringLiteral("fecha"));
    // The card's kind is in the approved terminal charge linked to the sale, when there is one.
    QString respuesta;
    for (const Fila& c : db.cobros_terminal_por_venta(venta_id))
        if (c.texto(QStringLiteral("estado")) == QLatin1String("aprobado")) {
            respuesta = c.texto(QStringLiteral("respuesta_raw"));
            break;
        }
    r.forma_pago = cfdi::forma_pago_de_venta(venta.venta->texto(QStringLiteral("metodo_pago")), respuesta);

    // Returned units come off the sale's lines of their product in order, each with its share of the refund.
    auto devuelto = db.devuelto_de_venta(venta_id);
    // Refunds and units are added up before the loop over the lines, because that loop uses up the
    // amounts in `devuelto`.
    double reembolsado = 0;
    qint64 vendidas = 0, devueltas = 0;
    for (const DevueltoDeVenta& d : devuelto) {
        reembolsado += d.reembolso;
        devueltas += d.cantidad;
    }
    for (const Fila& l : venta.detalle) {
        const std::optional<qint64> producto = l.entero_opt(QStringLiteral("producto_id"));
        const double cantidad = l.real(QStringLiteral("cantidad"));
        double cobrado = l.real(QStringLiteral("subtotal"));
        const QString nombre = l.texto(QStringLiteral("nombre_producto"));
        vendidas += static_cast<qint64>(cantidad);
        double conservadas = cantidad;
        // Returns are looked up by product id with an empty name, or by name alone for lines
        // without product. The entry found is reduced as lines use it, so several lines of one
        // product share a single return.
        if (auto it = devuelto.find({producto, producto ? QString() : nombre}); it != devuelto.end() && it->cantidad > 0) {
            const qint64 quitar = std::min<qint64>(it->cantidad, static_cast<qint64>(cantidad));
            // Each line takes its proportional part of what is left. With lines of 2 units for 100
            // and 3 for 150, and 4 returned for 200, the first line takes 2 units and 200 × 2 / 4
            // = 100, leaving nothing; the second takes the other 2 with the remaining 100 and
            // keeps 1 unit for 50.
            const double parte = it->reembolso * static_cast<double>(quitar) / static_cast<double>(it->cantidad);
            conservadas -= static_cast<double>(quitar);
            cobrado -= parte;
            it->reembolso -= parte;
            it->cantidad -= quitar;
        }
        // A line returned whole simply drops out. It is not named in `omitidas`, which is for
        // goods the client kept.
        if (conservadas <= 0) continue;
        // Compared in whole cents, so a remainder such as 0.004 left by the division counts as
        // zero. Kept lines without value are listed by name, and the form tells the cashier why
        // they are missing from the invoice.
        if (std::llround(cobrado * 100) <= 0 || !(l.real(QStringLiteral("precio_unitario")) > 0)) {
            r.omitidas << nombre;
            continue;
        }
        cfdi::Concepto c{nombre, conservadas, l.real(QStringLiteral("precio_unitario")), cobrado};
        // The tax keys come from the product as it is today, not from the sale. Services,
        // consultations and products no longer found keep both keys empty.
        if (producto)
            if (const auto p = db.obtener_producto(*producto)) {
                c.clave_prod_serv = p->texto(QStringLiteral("clave_prod_serv"));
                c.clave_unidad = p->texto(QStringLiteral("clave_unidad"));
            }
        r.conceptos << c;
    }
    // The first test matters for a sale without lines, where 0 >= 0 alone would report it as
    // returned. In the example of 4 units returned out of 5 this stays false.
    r.devuelta_toda = devueltas > 0 && devueltas >= vendidas;
    // Starts from the sale's own total and not from the sum of the concepts, and takes off all
    // refunds, including those of lines that dropped out above.
    r.total = venta.venta->real(QStringLiteral("total")) - reembolsado;
    return r;
}

// Checks in order the form, the settings, the sale and the tax rules, and stops at the first
// problem with a title and message ready to show. Only when all pass does it build the document.
// Nothing is sent here, so a refusal leaves nothing to undo at the provider.
std::variant<SolicitudFactura, Negativa> preparar_factura(Database& db, qint64 venta_id, const cfdi::Receptor& capturado,
                                                          const QString& forma_pago) {
    SolicitudFactura s;
    // The RFC is trimmed and put in capitals, because the comparisons below are exact:
    // "xaxx010101000 " typed by hand must still count as the generic one. The name is trimmed but
    // keeps its case.
    s.receptor = {capturado.rfc.trimmed().toUpper(), capturado.nombre.trimmed(), capturado.uso_cfdi,
                  capturado.regimen_fiscal, capturado.codigo_postal.trimmed()};
    if (s.receptor.rfc.isEmpty() || s.receptor.nombre.isEmpty() || s.receptor.codigo_postal.isEmpty())
        return Negativa{QStringLiteral("Faltan datos"), QStringLiteral("Todos los campos marcados con * son obligatorios.")};
    static const QRegularExpression cinco(QStringLiteral("^[0-9]{5}$"));
    // Kept as text and matched digit by digit, so a leading zero survives: "01000" passes, "1000"
    // does not.
    if (!cinco.match(s.receptor.codigo_postal).hasMatch())
        return Negativa{QStringLiteral("Error"), QStringLiteral("El código postal fiscal debe tener 5 dígitos.")};

    const QString texto_config = db.get_config(QStringLiteral("config_facturacion"));
    if (texto_config.trimmed().isEmpty())
        return Negativa{QStringLiteral("Falta configuración"),
                        QStringLiteral("Configura primero Configuración > Mi Sistema > Facturación (CFDI) con tus "
                                       "credenciales de Facturama.")};
    const QString cp_negocio = db.get_config(QStringLiteral("codigo_postal_farmacia")).trimmed();
    if (cp_negocio.isEmpty())
        return Negativa{QStringLiteral("Falta configuración"),
                        QStringLiteral("Falta el código postal del establecimiento — captúralo en Configuración > "
                                       "Mi Sistema > Información de la veterinaria.")};
    nlohmann::json config;
    try {
        const QByteArray utf8 = texto_config.toUtf8();
        config = nlohmann::json::parse(utf8.constData(), utf8.constData() + utf8.size());
    } catch (const nlohmann::json::exception&) {
        config = nullptr;  // reported just below, as the Part asks
    }
    // Catches broken JSON, set to null above, and also valid JSON of another shape such as a list,
    // on which the lookups by key would not work.
    if (!config.is_object())
        return Negativa{QStringLiteral("Error"), QStringLiteral("La configuración de facturación es inválida. Vuelve a configurarla.")};
    s.cuenta.usuario = como_texto(config, "usuario");
    // Nothing means that the stored password could not be read, which is reported as a settings
    // problem and not sent as an empty password.
    const auto password = seguridad::leer_secreto(como_texto(config, "contrasena"));
    if (!password)
        return Negativa{QStringLiteral("Falta configuración"),
                        QStringLiteral("%1 en Configuración > Mi Sistema > Facturación (CFDI)…")
                            .arg(seguridad::secreto_ilegible_al_inicio())};
    s.cuenta.password = *password;
    // Without a readable value the sandbox is used, so real invoices are stamped only when the
    // setting clearly says no, for example false, 0 or "no".
    s.cuenta.sandbox = config.contains("sandbox") ? como_bandera(config["sandbox"]).value_or(true) : true;
    s.cuenta.url_sandbox = db.get_config(QStringLiteral("url_facturama_sandbox"));
    s.cuenta.url_produccion = db.get_config(QStringLiteral("url_facturama_produccion"));

    // Read again here and not taken from the dialog, so returns registered while the form was open
    // are counted.
    const VentaConDetalle venta = db.obtener_venta(venta_id);
    if (!venta.venta) return Negativa{QStringLiteral("Error"), QStringLiteral("La venta ya no existe.")};
    const LoFacturable f = lo_facturable(db, venta);
    // The total is tested apart from the concepts, in cents, since it comes from the sale's total
    // less refunds and could be zero or less while a line still has value.
    if (f.conceptos.isEmpty() || std::llround(f.total * 100) <= 0)
        return Negativa{QStringLiteral("Error"), f.devuelta_toda ? QStringLiteral("Esta venta se devolvió completa: no hay nada que facturar.")
                                                                : QStringLiteral("Esta venta no tiene conceptos con valor que facturar.")};
    s.total = f.total;

    // SAT's rules the form may not have kept, said before anything is sent.
    const cfdi::Receptor& r = s.receptor;
    // The form fills in these three values when a generic RFC is typed, but each stays editable
    // afterwards, so the combination is checked again on what was captured.
    if (cfdi::es_rfc_generico(r.rfc) &&
        (r.regimen_fiscal != cfdi::REGIMEN_GENERICO || r.uso_cfdi != cfdi::USO_GENERICO || r.codigo_postal != cp_negocio))
        return Negativa{QStringLiteral("Error"),
                        QStringLiteral("Con el RFC genérico %1 el régimen fiscal debe ser 616, el uso de CFDI S01 y el código "
                                       "postal el del establecimiento (%2).").arg(r.rfc, cp_negocio)};
    // The form offers only the uses of the chosen regime; this test keeps the rule for any other
    // caller of the function too.
    const cfdi::Catalogo usos = cfdi::usos_para_regimen(r.regimen_fiscal);
    if (std::none_of(usos.cbegin(), usos.cend(), [&](const auto& u) { return u.first == r.uso_cfdi; }))
        return Negativa{QStringLiteral("Error"), QStringLiteral("El uso de CFDI %1 no corresponde al régimen fiscal %2 del "
                                                                "receptor.").arg(r.uso_cfdi, r.regimen_fiscal)};
    // An empty payment form means the caller leaves the choice to the one derived from the sale's
    // method and its terminal charge.
    cfdi::OpcionesCfdi opciones{.forma_pago = forma_pago.isEmpty() ? f.forma_pago : forma_pago, .total_cobrado = f.total};
    if (r.rfc == cfdi::RFC_PUBLICO_GENERAL && r.nombre == cfdi::NOMBRE_PUBLICO_GENERAL) {
        // SAT asks "PUBLICO EN GENERAL" for the global-information node: the day of the sale, of this
        // year or the last one only.
        const QDate dia = QDate::fromString(f.fecha.left(10), QStringLiteral("yyyy-MM-dd"));
        // Counts calendar years, not twelve months: in 2025 a sale of January 2024 is accepted and
        // one of December 2023 is not. A date that cannot be read is refused the same way, as the
        // node needs its month and year.
        if (!dia.isValid() || dia.year() < QDate::currentDate().year() - 1)
            return Negativa{QStringLiteral("Error"),
                            QStringLiteral("SAT solo admite a PUBLICO EN GENERAL ventas de este año o del anterior. "
                                           "Escribe el nombre del cliente para facturar esta venta.")};
        // Month and year come from the sale's day, not from today: a sale of 2024-03-09 gives "03"
        // and "2024".
        opciones.global = cfdi::InformacionGlobal{QStringLiteral("01"), dia.toString(QStringLiteral("MM")),
                                                  QString::number(dia.year())};
    }
    const cfdi::Emisor emisor{cp_negocio, db.get_config(QStringLiteral("regimen_fiscal_farmacia")).trimmed(),
                              db.get_config(QStringLiteral("clave_prod_serv_default")).trimmed(),
                              db.get_config(QStringLiteral("clave_unidad_default")).trimmed()};
    s.documento = cfdi::construir_cfdi(emisor, s.receptor, f.conceptos, opciones);
    return s;
}

}  // namespace cobros_qt

// ---- card terminals: the checkout's seam ----

namespace {

// The checkout's terminal side, as the cash register's checkout asks for it.
class TerminalDeLaCaja : public TerminalDelCobro {
public:
    // Joins the terminal logic to the checkout through callbacks, so CobroConTerminal needs to
    // know nothing of this dialog class. The new object takes the checkout as its Qt parent, which
    // deletes it; this adapter must not. The callbacks hold a reference to the checkout, valid
    // because their owner is its child.
    explicit TerminalDeLaCaja(DialogoFinalizarVenta& c)
        : lado_(new CobroConTerminal(
              c.db(),
              {.dialogo = &c,
               .total = [&c] { return c.total(); },
               .lineas = [&c] { return static_cast<int>(c.carrito().size()); },
               .bloquear_cliente = [&c](bool b) { c.bloquear_cliente(b); },
               .habilitar_acciones =
                   [&c](bool b) {
                       if (c.boton_confirmar) c.boton_confirmar->setEnabled(b);
                       if (c.boton_cancelar) c.boton_cancelar->setEnabled(b);
                       if (c.metodo_pago) c.metodo_pago->setEnabled(b);
                   },
               .al_cambiar_aprobacion =
                   [&c](bool aprobado, std::optional<qint64> id) {
                       c.cobro_terminal_aprobado = aprobado;
                       c.cobro_terminal_id = id;
                   }},
              [&c]() -> std::optional<QString> {
                  // Asked each time a row is written, so the charge gets the user of that moment.
                  // No getter or an empty name becomes nothing, not an empty text.
                  const QString u = c.empleado_getter() ? c.empleado_getter()() : QString();
                  return u.isEmpty() ? std::nullopt : std::optional<QString>(u);
              })) {}

    void armar(DialogoFinalizarVenta&, QVBoxLayout* lugar) override { lado_->armar(lugar); }
    bool al_cambiar_metodo(DialogoFinalizarVenta&, const QString& antes, const QString& despues) override {
        return lado_->al_cambiar_metodo(antes, despues);
    }
    bool puede_cancelar(DialogoFinalizarVenta&) override { return lado_->puede_cancelar(); }
    QString aviso_tras_falla(DialogoFinalizarVenta&) override { return lado_->aviso_tras_falla(); }
    void al_registrar(DialogoFinalizarVenta&, OpcionesVenta& opciones) override { lado_->al_registrar(opciones); }
    void tras_registrar(DialogoFinalizarVenta&, qint64 venta_id) override { lado_->tras_registrar(venta_id); }

private:
    CobroConTerminal* lado_;  // a child of the checkout, gone with it
};

}  // namespace

// ---- card terminals: the terminal-charge log and the Stripe location form ----

namespace cobros_qt {

// The one definition of a charge that was paid but belongs to no sale. The row colours and the
// count in the warning both use it, so they cannot disagree.
bool es_huerfano(const Fila& cobro) {
    return cobro.texto(QStringLiteral("estado")) == QLatin1String("aprobado") && cobro.es_nulo(QStringLiteral("venta_id"));
}

// The amount has its own sorting value because its text would sort wrongly: "$1,000.00" comes
// before "$200.00" as text. The sale number is padded to six digits, so sale 42 shows as #000042,
// and a charge without sale says so in words.
QList<Columna> COLUMNAS_COBROS() {
    using tablas_qt::campo;
    return {
        // Wide enough at 1366 px for the whole date and the header's sort arrow.
        {.etiqueta = QStringLiteral("Fecha"), .dibujar = campo(QStringLiteral("fecha")), .ancho = 175, .centrada = true},
        {.etiqueta = QStringLiteral("Estado"), .dibujar = campo(QStringLiteral("estado")), .ancho = 140, .centrada = true},
        {.etiqueta = QStringLiteral("Proveedor"), .dibujar = campo(QStringLiteral("proveedor")), .ancho = 130, .centrada = true},
        {.etiqueta = QStringLiteral("Monto"),
         .dibujar = [](const Fila& f) { return QVariant(utilidades::formatear_moneda(f.valor(QStringLiteral("monto")).toDouble())); },
         .ancho = 100,
         .ordenar = [](const Fila& f) { return QVariant(f.valor(QStringLiteral("monto")).toDouble()); },
         .centrada = true},
        {.etiqueta = QStringLiteral("Venta asociada"),
         .dibujar =
             [](const Fila& f) {
                 return QVariant(f.es_nulo(QStringLiteral("venta_id"))
                                     ? QStringLiteral("— sin venta —")
                                     : QStringLiteral("#%1").arg(f.valor(QStringLiteral("venta_id")).toLongLong(), 6, 10, QLatin1Char('0')));
             },
         .ancho = 140,
         .centrada = true},
        {.etiqueta = QStringLiteral("Cajero"),
         .dibujar =
             [](const Fila& f) {
                 const QString c = f.texto(QStringLiteral("empleado_usuario"));
                 return QVariant(c.isEmpty() ? QStringLiteral("-") : c);
             },
         .ancho = 120,
         .centrada = true},
    };
}

// Must run before the first checkout opens, since the factory is asked while a checkout is being
// built; one opened earlier has no terminal button.
void registrar(pantallas_qt::Registro& r) {
    // The checkout's terminal side plugs into the cash register's checkout here, once at start-up.
    caja_qt::terminal_del_cobro() = [](DialogoFinalizarVenta& c) { return std::make_unique<TerminalDeLaCaja>(c); };
    r.abridor(QStringLiteral("cobros_terminal"), [](const pantallas_qt::ContextoMenu& c) {
        DialogoCobrosTerminal d(c.ventana, c.db);
        d.exec();
    });
}

}  // namespace cobros_qt

DialogoCobrosTerminal::DialogoCobrosTerminal(QWidget* padre, Database& db) : DialogoQueCabe(padre), db_(db) {
    auto* cuerpo = marco_qt::armar_marco(this, {.emoji = QStringLiteral("💳"), .titulo = QStringLiteral("Cobros con terminal")});
    resize(940, 580);
    auto* ayuda = marco_qt::etiqueta(
        QStringLiteral("Cada cobro hecho con la terminal (Mercado Pago/Stripe) y si ya quedó asociado a una venta guardada. "
                       "Los resaltados en rojo se cobraron de verdad pero no tienen venta asociada — revísalos contra tu "
                       "cuenta del proveedor."),
        QStringLiteral("ayuda"));
    ayuda->setWordWrap(true);
    cuerpo->addWidget(ayuda);
    aviso = marco_qt::etiqueta(QString());
    aviso->setWordWrap(true);
    aviso->setStyleSheet(QStringLiteral("background: %1; color: %2; font-weight: 600; border: 1px solid %3; "
                                        "border-radius: 6px; padding: 10px 14px;")
                             .arg(cobros_qt::FONDO_HUERFANO, cobros_qt::ROJO_HUERFANO, estilos_qt::PELIGRO));
    aviso->hide();
    cuerpo->addWidget(aviso);
    // No value means the table's normal colour. This one gives the text colour and the next the
    // background, both by the same rule.
    const auto huerfano = [](const Fila& f) -> std::optional<QString> {
        if (cobros_qt::es_huerfano(f)) return cobros_qt::ROJO_HUERFANO;
        return std::nullopt;
    };
    const auto fondo = [](const Fila& f) -> std::optional<QString> {
        if (cobros_qt::es_huerfano(f)) return cobros_qt::FONDO_HUERFANO;
        return std::nullopt;
    };
    modelo = new ModeloTabla(cobros_qt::COLUMNAS_COBROS(), {}, huerfano, fondo, this);
    std::tie(tabla, proxy) = tablas_qt::armar_tabla(modelo);
    cuerpo->addWidget(tabla, 1);
    cuerpo->addSpacing(12);
    boton_actualizar = marco_qt::boton_neutro(QStringLiteral("Actualizar"), [this] { refrescar(); });
    auto* fila = new QHBoxLayout;
    fila->addWidget(boton_actualizar);
    fila->addStretch(1);
    fila->addWidget(marco_qt::boton_cerrar(this));
    cuerpo->addLayout(fila);
    // Last, because it fills the model and the warning label created above.
    refrescar();
}

void DialogoCobrosTerminal::refrescar() {
    const Filas filas = db_.listar_cobros_terminal();
    modelo->poner(filas);
    // Counted over the same rows just given to the table, so the number in the warning matches the
    // rows in red.
    huerfanos_ = static_cast<int>(std::count_if(filas.cbegin(), filas.cend(), cobros_qt::es_huerfano));
    aviso->setText(QStringLiteral("⚠ %1 cobro(s) aprobado(s) sin venta asociada — el cliente ya pagó pero la venta no se "
                                  "guardó. Revísalos contra tu cuenta de Mercado Pago/Stripe.")
                       .arg(huerfanos_));
    aviso->setVisible(huerfanos_ > 0);
}

DialogoCrearLocationStripe::DialogoCrearLocationStripe(QWidget* padre, const CuentaApi& cuenta)
    : QDialog(padre), cuenta_(cuenta), trabajo_(new TrabajoEnSegundoPlano(this)) {
    auto* cuerpo = marco_qt::armar_marco(
        this, {.emoji = QStringLiteral("💳"), .titulo = QStringLiteral("Nueva ubicación (Stripe)"), .ancho_minimo = 420});
    // One text box per entry, stored under its key. crear() walks the same list to read them back,
    // so a new entry is shown and required without more changes, though it still has to be passed
    // on in the call to Stripe.
    for (const auto& c : CAMPOS_LOCATION) {
        cuerpo->addWidget(marco_qt::etiqueta(c.etiqueta, QStringLiteral("etiqueta")));
        auto* campo = new QLineEdit;
        campos.insert(c.clave, campo);
        cuerpo->addWidget(campo);
    }
    estado = marco_qt::etiqueta(QString(), QStringLiteral("ayuda"));
    estado->setWordWrap(true);
    estado->hide();
    cuerpo->addWidget(estado);
    cuerpo->addStretch(1);
    cuerpo->addSpacing(12);
    boton_crear = marco_qt::boton(QStringLiteral("Crear"), estilos_qt::EXITO, [this] { crear(); });
    boton_cancelar = marco_qt::boton_neutro(QStringLiteral("Cancelar"), [this] { reject(); });
    cuerpo->addLayout(marco_qt::fila_de_botones({boton_crear, boton_cancelar}));
}

bool DialogoCrearLocationStripe::creando() const { return trabajo_->ocupado(); }

// Checks, sends in the background and closes only on success. After an error the dialog stays open
// with the text as typed, so the user can correct it and press again.
void DialogoCrearLocationStripe::crear() {
    if (creando()) return;
    QMap<QString, QString> v;
    for (const auto& c : CAMPOS_LOCATION) v.insert(c.clave, campos.value(c.clave)->text().trimmed());
    // The texts were trimmed before this, so a field with only spaces counts as empty too.
    for (const QString& t : std::as_const(v))
        if (t.isEmpty()) {
            dialogos_qt::showerror(QStringLiteral("Faltan datos"), QStringLiteral("Todos los campos son obligatorios."), this);
            return;
        }
    boton_crear->setEnabled(false);
    boton_cancelar->setEnabled(false);
    estado->setText(QStringLiteral("Creando la ubicación en Stripe..."));
    estado->show();
    const CuentaApi c = cuenta_;
    trabajo_->lanzar<ResultadoServicio>(
        [c, v] {
            // The keys must match those of CAMPOS_LOCATION: an unknown one would read as an empty
            // text without any error. The country is fixed to Mexico.
            return terminal_stripe::crear_location(c, v.value(QStringLiteral("nombre")), v.value(QStringLiteral("calle")),
                                                   v.value(QStringLiteral("ciudad")), v.value(QStringLiteral("estado")),
                                                   v.value(QStringLiteral("cp")), QStringLiteral("MX"));
        },
        [this](ResultadoServicio r) {
            dialogos_qt::a_salvo(this, [&] {
                // Done before the result is looked at, so both outcomes leave the buttons working.
                boton_crear->setEnabled(true);
                boton_cancelar->setEnabled(true);
                estado->hide();
                if (!r.exito) {
                    dialogos_qt::showerror(QStringLiteral("Error"), QStringLiteral("No se pudo crear: %1").arg(r.error()), this);
                    return;
                }
                resultado_id_ = r.datos.value(QStringLiteral("id")).toString();
                accept();
            });
        });
}

namespace {

namespace mq = marco_qt;

// Shared because the button's caption changes during stamping and is put back afterwards in two
// places.
const QString GENERAR = QStringLiteral("Generar y timbrar");
const QString SIN_UUID = QStringLiteral("(no disponible)");

// Each entry shows its text and carries its code as data, which is what the form reads. A code not
// in the catalogue makes findData() return -1, and max() turns that into the first entry, so there
// is a selection whenever the catalogue has entries.
QComboBox* combo_catalogo(const cfdi::Catalogo& catalogo, const QString& elegido) {
    auto* c = new QComboBox;
    for (const auto& entrada : catalogo) c->addItem(cfdi::texto_entrada(entrada), entrada.first);
    c->setCurrentIndex(std::max(0, c->findData(elegido)));
    return c;
}

QString o_defecto(const QString& valor, const QString& defecto) { return valor.isEmpty() ? defecto : valor; }

}  // namespace

// Chooses one of three layouts: the details of an existing invoice, a notice that nothing can be
// invoiced, or the form. The form's widgets exist only in the third, so code that uses them must
// not run in the other two.
DialogoGenerarFactura::DialogoGenerarFactura(QWidget* padre, Database& db, qint64 venta_id, EmpleadoGetter empleado_getter)
    : QDialog(padre), db_(db), venta_id_(venta_id), empleado_getter_(std::move(empleado_getter)) {
    // Created before the early returns because closing any of the layouts asks ocupado(), which
    // uses this pointer.
    trabajo_ = new TrabajoEnSegundoPlano(this);
    const QString titulo = QStringLiteral("Generar factura — venta #%1").arg(venta_id, 6, 10, QLatin1Char('0'));
    auto* cuerpo = mq::armar_marco(this, {.emoji = QStringLiteral("🧾"), .titulo = titulo, .ancho_minimo = 460});

    const VentaConDetalle venta = db_.obtener_venta(venta_id_);
    // A sale that cannot be found leaves the total at 0 and no client. It still gets the form, and
    // preparar_factura() answers with its own message when the user tries to generate.
    if (venta.venta) {
        total_ = venta.venta->real(QStringLiteral("total"));
        cliente_id_ = venta.venta->entero_opt(QStringLiteral("cliente_id"));
    }
    cp_negocio_ = db_.get_config(QStringLiteral("codigo_postal_farmacia")).trimmed();
    // Looked at first: a stamped invoice decides the layout whatever the sale holds now, even if
    // it was returned afterwards.
    for (const Fila& f : db_.cfdis_por_venta(venta_id_))
        if (f.texto(QStringLiteral("estado")) == QLatin1String("timbrada")) {
            armar_timbrada(f, cuerpo);
            return;
        }
    const cobros_qt::LoFacturable facturable = cobros_qt::lo_facturable(db_, venta);
    if (venta.venta && facturable.conceptos.isEmpty())
        armar_sin_conceptos(cuerpo, facturable);
    else
        armar_formulario(cuerpo, facturable);
}

void DialogoGenerarFactura::armar_sin_conceptos(QVBoxLayout* cuerpo, const cobros_qt::LoFacturable& facturable) {
    sin_conceptos_ = true;
    auto* aviso = mq::etiqueta(facturable.devuelta_toda
                                   ? QStringLiteral("⚠ Esta venta se devolvió completa: no hay nada que facturar.")
                                   : QStringLiteral("⚠ Esta venta no tiene conceptos con valor que facturar."));
    aviso->setWordWrap(true);
    aviso->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(estilos_qt::PELIGRO));
    cuerpo->addWidget(aviso);
    cuerpo->addStretch(1);
    cuerpo->addLayout(mq::fila_de_botones({mq::boton_neutro(QStringLiteral("Cerrar"), [this] { reject(); })}));
}

bool DialogoGenerarFactura::ocupado() const { return trabajo_->ocupado(); }

// Offers no way to generate again, because each stamping creates another fiscal invoice. The lines
// can be selected with the mouse so the UUID can be copied into the provider's site.
void DialogoGenerarFactura::armar_timbrada(const Fila& fila, QVBoxLayout* cuerpo) {
    auto* aviso = mq::etiqueta(QStringLiteral("⚠ Esta venta ya tiene una factura timbrada."));
    aviso->setWordWrap(true);
    aviso->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(estilos_qt::PELIGRO));
    cuerpo->addWidget(aviso);
    cuerpo->addSpacing(10);
    for (const QString& linea : {QStringLiteral("UUID: %1").arg(o_defecto(fila.texto(QStringLiteral("uuid")), SIN_UUID)),
                                 QStringLiteral("Folio: %1").arg(o_defecto(fila.texto(QStringLiteral("folio")), QStringLiteral("-"))),
                                 QStringLiteral("Fecha: %1").arg(fila.texto(QStringLiteral("fecha")))}) {
        auto* l = mq::etiqueta(linea, QStringLiteral("ayuda"));
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        cuerpo->addWidget(l);
        ui.datos_timbre << l;
    }
    cuerpo->addSpacing(10);
    auto* explica = mq::etiqueta(QStringLiteral("Volver a generarla crearía una segunda factura fiscal real para la misma "
                                                "venta. Si necesitas cancelarla o corregirla, hazlo directamente en tu "
                                                "cuenta de Facturama."),
                                 QStringLiteral("ayuda"));
    explica->setWordWrap(true);
    cuerpo->addWidget(explica);
    cuerpo->addStretch(1);
    cuerpo->addLayout(mq::fila_de_botones({mq::boton_neutro(QStringLiteral("Cerrar"), [this] { reject(); })}));
}

// Fills the form from the client's file, or with the general public's data when the sale has none.
// The order matters: widgets first, then the values that depend on each other, and the signals
// connected last, so that this filling does not set them off.
void DialogoGenerarFactura::armar_formulario(QVBoxLayout* cuerpo, const cobros_qt::LoFacturable& facturable) {
    cuerpo->addWidget(mq::etiqueta(QStringLiteral("Total de la venta: %1").arg(utilidades::formatear_moneda(total_)),
                                   QStringLiteral("subtitulo")));
    // Both amounts are rounded to cents, so that a tiny floating-point difference does not show
    // the notice about returned goods.
    if (std::llround(facturable.total * 100) != std::llround(total_ * 100)) {
        auto* conservado = mq::etiqueta(QStringLiteral("Se factura lo que el cliente conservó: %1 (sin lo devuelto).")
                                            .arg(utilidades::formatear_moneda(facturable.total)),
                                        QStringLiteral("ayuda"));
        conservado->setWordWrap(true);
        cuerpo->addWidget(conservado);
    }
    cuerpo->addSpacing(12);

    std::optional<Fila> cliente;
    if (cliente_id_) cliente = db_.obtener_cliente(*cliente_id_);
    // The default serves both when there is no client and when the client's field is blank, so a
    // client without RFC starts with the general public's one.
    const auto del_cliente = [&](const char* campo, const QString& defecto) {
        return cliente ? o_defecto(cliente->texto(QString::fromLatin1(campo)).trimmed(), defecto) : defecto;
    };
    ui.rfc = new QLineEdit(del_cliente("rfc", cfdi::RFC_PUBLICO_GENERAL));
    ui.nombre = new QLineEdit(cliente ? cliente->texto(QStringLiteral("nombre")) : cobros_qt::NOMBRE_PUBLICO_GENERAL);
    ui.regimen = combo_catalogo(cfdi::REGIMENES_FISCALES, del_cliente("regimen_fiscal", cobros_qt::REGIMEN_POR_OMISION));
    ui.uso = new QComboBox;
    ui.codigo_postal = new QLineEdit(del_cliente("codigo_postal_fiscal", QString()));
    ui.forma_pago = combo_catalogo(cfdi::FORMAS_PAGO, facturable.forma_pago);
    const std::pair<QString, QWidget*> campos[] = {{QStringLiteral("RFC del receptor *"), ui.rfc},
                                                   {QStringLiteral("Nombre o razón social *"), ui.nombre},
                                                   {QStringLiteral("Régimen fiscal *"), ui.regimen},
                                                   {QStringLiteral("Uso de CFDI *"), ui.uso},
                                                   {QStringLiteral("Código postal fiscal *"), ui.codigo_postal},
                                                   {QStringLiteral("Forma de pago *"), ui.forma_pago}};
    for (const auto& [rotulo, campo] : campos) {
        cuerpo->addWidget(mq::etiqueta(rotulo, QStringLiteral("etiqueta")));
        cuerpo->addWidget(campo);
    }
    // The regime decides which uses exist, so the list is filled first and the saved use is looked
    // for in it afterwards. One that the regime does not admit is not found, and the first entry
    // stays selected.
    const QString uso_guardado = del_cliente("uso_cfdi", cobros_qt::USO_POR_OMISION);
    al_cambiar_regimen();
    if (const int i = ui.uso->findData(uso_guardado); i >= 0) ui.uso->setCurrentIndex(i);
    al_cambiar_rfc();
    // textEdited comes only from typing, not from setText(), so code that fills in the RFC does
    // not rewrite the other fields.
    connect(ui.rfc, &QLineEdit::textEdited, this, [this] { al_cambiar_rfc(); });
    connect(ui.regimen, &QComboBox::currentIndexChanged, this, [this] { al_cambiar_regimen(); });
    if (!facturable.omitidas.isEmpty()) {
        ui.omitidas = mq::etiqueta(QStringLiteral("No se incluyen en la factura, porque valen $0.00 y el SAT no admite "
                                                  "conceptos sin valor: %1.").arg(facturable.omitidas.join(QStringLiteral(", "))),
                                   QStringLiteral("ayuda"));
        ui.omitidas->setWordWrap(true);
        cuerpo->addSpacing(6);
        cuerpo->addWidget(ui.omitidas);
    }
    ui.estado = mq::etiqueta(QString(), QStringLiteral("ayuda"));
    ui.estado->setWordWrap(true);
    cuerpo->addWidget(ui.estado);
    cuerpo->addStretch(1);
    ui.generar = mq::boton(GENERAR, estilos_qt::EXITO, [this] { generar(); });
    ui.cancelar = mq::boton_neutro(QStringLiteral("Cancelar"), [this] { reject(); });
    cuerpo->addSpacing(12);
    cuerpo->addLayout(mq::fila_de_botones({ui.generar, ui.cancelar}));
}

// Reacts only to a generic RFC, and typing another one later does not bring the earlier values
// back. The regime goes first because its change signal refills the list of uses, from which the
// generic use is then chosen.
void DialogoGenerarFactura::al_cambiar_rfc() {
    if (!cfdi::es_rfc_generico(ui.rfc->text())) return;
    ui.regimen->setCurrentIndex(std::max(0, ui.regimen->findData(cfdi::REGIMEN_GENERICO)));
    ui.uso->setCurrentIndex(std::max(0, ui.uso->findData(cfdi::USO_GENERICO)));
    if (!cp_negocio_.isEmpty()) ui.codigo_postal->setText(cp_negocio_);
}

// Keeps the chosen use when the new regime also admits it, otherwise takes the first of the new
// list. The signals of the combo box are held back, so the clearing and refilling does not
// announce passing selections.
void DialogoGenerarFactura::al_cambiar_regimen() {
    const QString antes = ui.uso->currentData().toString();
    const QSignalBlocker quieto(ui.uso);
    ui.uso->clear();
    for (const auto& uso : cfdi::usos_para_regimen(ui.regimen->currentData().toString()))
        ui.uso->addItem(cfdi::texto_entrada(uso), uso.first);
    ui.uso->setCurrentIndex(std::max(0, ui.uso->findData(antes)));
}

void DialogoGenerarFactura::reject() {
    if (ocupado()) return;  // the provider's answer must find this dialog
    QDialog::reject();
}

// The window's own close button is ignored while stamping, for the same reason as in reject(): the
// handler has to record the result.
void DialogoGenerarFactura::closeEvent(QCloseEvent* evento) {
    if (ocupado()) {
        evento->ignore();
        return;
    }
    QDialog::closeEvent(evento);
}

void DialogoGenerarFactura::generar() {
    // The disabled button also blocks a call made by other means, which matters after an invoice
    // was stamped but not saved: there the worker is idle and only the button says stop.
    if (ocupado() || !ui.generar->isEnabled()) return;
    // Another window may have stamped this sale since this one opened.
    for (const Fila& f : db_.cfdis_por_venta(venta_id_))
        if (f.texto(QStringLiteral("estado")) == QLatin1String("timbrada")) {
            dialogos_qt::showerror(QStringLiteral("Error"), QStringLiteral("⚠ Esta venta ya tiene una factura timbrada."), this);
            return;
        }
    // Values are taken as typed; preparar_factura() does the trimming and checking. The combo
    // boxes give their codes, not the texts shown.
    const cfdi::Receptor capturado{ui.rfc->text(), ui.nombre->text(), ui.uso->currentData().toString(),
                                   ui.regimen->currentData().toString(), ui.codigo_postal->text()};
    auto pedido = cobros_qt::preparar_factura(db_, venta_id_, capturado, ui.forma_pago->currentData().toString());
    if (const auto* no = std::get_if<cobros_qt::Negativa>(&pedido)) {
        dialogos_qt::showerror(no->titulo, no->mensaje, this);
        return;
    }
    // Asked after the validation, so the cashier is not troubled with it for a form that would be
    // refused anyway, and before anything is sent.
    if (cobros_qt::hubo_intento_sin_respuesta(db_, venta_id_) &&
        !dialogos_qt::askyesno(QStringLiteral("Intento sin respuesta"),
                               QStringLiteral("El intento anterior no recibió respuesta del PAC. Revisa en tu cuenta de "
                                              "Facturama que no exista ya una factura de esta venta. ¿Timbrar de todos modos?"),
                               this))
        return;
    auto s = std::get<cobros_qt::SolicitudFactura>(std::move(pedido));
    // Read before sending and carried along, so the record names who pressed the button even if
    // the user changes before the answer.
    std::optional<QString> empleado;
    if (empleado_getter_)
        if (QString u = empleado_getter_(); !u.isEmpty()) empleado = u;
    ui.generar->setEnabled(false);
    ui.generar->setText(QStringLiteral("Timbrando..."));
    ui.cancelar->setEnabled(false);
    ui.estado->setText(QStringLiteral("Enviando al PAC, un momento..."));
    // The background function holds only copies of the document and the account; the database is
    // used in the handler, once the answer is back.
    trabajo_->lanzar<cfdi::Timbrado>(
        [documento = s.documento, cuenta = s.cuenta] { return cfdi::timbrar_y_descargar(documento, cuenta); },
        [this, s, empleado](cfdi::Timbrado t) {
            ui.cancelar->setEnabled(true);
            dialogos_qt::a_salvo(this, [&] {
                if (!t.exito) {
                    ui.generar->setEnabled(true);
                    ui.generar->setText(GENERAR);
                    ui.estado->clear();
                    // Saving the failure can fail too. That second exception is held back so the
                    // cashier first sees why the stamping failed, and then that it was not logged.
                    std::exception_ptr sin_guardar;
                    try {
                        // This row is what hubo_intento_sin_respuesta() reads next time: if the
                        // error is the no-answer notice, the next attempt asks first.
                        db_.registrar_cfdi(venta_id_, QStringLiteral("error"), s.receptor.rfc, s.receptor.nombre, s.total,
                                           {.error = t.error, .empleado_usuario = empleado});
                    } catch (...) {
                        sin_guardar = std::current_exception();  // shown after the stamping's own error
                    }
                    dialogos_qt::showerror(QStringLiteral("Error al timbrar"), t.error, this);
                    if (sin_guardar) dialogos_qt::mostrar_falla(sin_guardar, this);
                    return;
                }
                try {
                    // Data the provider did not return is stored as nothing, not as an empty text.
                    // The PDF is kept as Base64, so the record holds the file even if the user
                    // does not save a copy.
                    db_.registrar_cfdi(venta_id_, QStringLiteral("timbrada"), s.receptor.rfc, s.receptor.nombre, s.total,
                                       {.uuid = t.uuid.isEmpty() ? std::nullopt : std::optional(t.uuid),
                                        .serie = t.serie.isEmpty() ? std::nullopt : std::optional(t.serie),
                                        .folio = t.folio.isEmpty() ? std::nullopt : std::optional(t.folio),
                                        .xml = t.xml.isEmpty() ? std::nullopt : std::optional(t.xml),
                                        .pdf_base64 = t.pdf.isEmpty() ? std::nullopt
                                                                      : std::optional(QString::fromLatin1(t.pdf.toBase64())),
                                        .empleado_usuario = empleado});
                } catch (const std::exception& e) {
                    // The invoice exists at the provider: this form must never send it again.
                    ui.generar->setText(QStringLiteral("Ya se timbró — no reintentar"));
                    ui.estado->clear();
                    // The UUID is shown because with no local record this message is where the
                    // user can get it. The generate button stays disabled, and only the cancel
                    // button, enabled above, is left.
                    dialogos_qt::showerror(
                        QStringLiteral("⚠ Se timbró pero no se guardó localmente"),
                        QStringLiteral("La factura SÍ se timbró correctamente con el PAC (UUID: %1), pero no se pudo "
                                       "guardar el registro local:\n%2\n\nNO vuelvas a generar la factura para esta "
                                       "venta — ya existe. Anota este UUID y contacta a soporte.")
                            .arg(o_defecto(t.uuid, SIN_UUID), QString::fromUtf8(e.what())),
                        this);
                    return;
                }
                al_timbrar(s, t);
            });
        });
}

// Runs only once the invoice is both stamped and recorded. From here nothing can undo it:
// cancelling the file picker or failing to write the PDF still leads to the success message and to
// accept().
void DialogoGenerarFactura::al_timbrar(const cobros_qt::SolicitudFactura&, const cfdi::Timbrado& t) {
    ui.generar->setEnabled(true);
    ui.generar->setText(GENERAR);
    ui.estado->clear();
    timbrada_ = true;
    if (!t.pdf.isEmpty()) ofrecer_pdf(t.pdf);
    QString texto = QStringLiteral("La factura se timbró correctamente.\nUUID: %1").arg(o_defecto(t.uuid, SIN_UUID));
    // The XML and the PDF are downloaded after the stamping and may fail separately; each failure
    // adds its own paragraph to the message without turning it into an error.
    for (const auto& [formato, falla] : {std::pair{QStringLiteral("XML"), t.falla_xml}, std::pair{QStringLiteral("PDF"), t.falla_pdf}})
        if (!falla.isEmpty())
            texto += QStringLiteral("\n\nNo se pudo descargar el %1: %2. Descárgalo de tu cuenta de Facturama con el UUID.")
                         .arg(formato, falla);
    dialogos_qt::showinfo(QStringLiteral("Factura timbrada"), texto, this);
    accept();
}

// Offers to save the PDF under a suggested name, through elegir_archivo when one is set and the
// normal file picker otherwise. Cancelling is no error.
void DialogoGenerarFactura::ofrecer_pdf(const QByteArray& pdf) {
    const QString carpeta = rutas::FACTURAS_DIR();
    QDir().mkpath(carpeta);  // when it cannot be made the picker still opens, elsewhere
    const QString sugerido = QDir(carpeta).filePath(cobros_qt::nombre_pdf(venta_id_));
    const std::optional<QString> ruta =
        elegir_archivo ? elegir_archivo(this, sugerido)
                       : dialogos_qt::pedir_archivo_para_guardar(this, QStringLiteral("Guardar factura"), sugerido,
                                                                 QStringLiteral("PDF (*.pdf)"));
    if (!ruta) return;
    // QSaveFile writes to a temporary file and replaces the target only at commit(), so a full
    // disk does not leave half a PDF or damage an older one. The tests run in order and stop at
    // the first failure, whose text errorString() then gives.
    QSaveFile archivo(*ruta);
    if (!archivo.open(QIODevice::WriteOnly) || archivo.write(pdf) != pdf.size() || !archivo.commit())
        dialogos_qt::showerror(QStringLiteral("No se pudo guardar el PDF"),
                               QStringLiteral("La factura quedó timbrada y registrada, pero el PDF no se pudo escribir "
                                              "en %1:\n%2").arg(*ruta, archivo.errorString()),
                               this);
}
