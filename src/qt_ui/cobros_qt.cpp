/*
 * Starts charges on card terminals and issues electronic invoices for sales. A terminal charge
 * goes through prepare, send and conclude, with an idempotency key that survives failed attempts
 * at the same amount. An invoice starts in a dialog that checks for an existing stamped one, has
 * preparar_factura validate the input and build the document, and sends it from a background job.
 * The result comes back to the dialog, which records success or failure in the database before
 * telling the user. The stored rows matter later: they block a second invoice and trigger a
 * warning after an attempt that got no answer.
 */
#include "qt_ui/cobros_qt.h"

#include "qt_ui/dialogos_qt.h"
#include "qt_ui/estilos_qt.h"
#include "qt_ui/marco_qt.h"
#include "qt_ui/segundo_plano_qt.h"
#include "store/rutas.h"
#include "store/utilidades.h"

#include "services/cliente_rest.h"
#include "store/database.h"
#include "store/seguridad.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QVBoxLayout>
#include <QUuid>

#include <nlohmann/json.hpp>

// ---- card terminals: the charge starter ----

CobradorTerminal::CobradorTerminal(Database& db, QVariantMap config,
                                   std::function<std::optional<QString>()> empleado_getter,
                                   std::optional<cobros_comun::AccesoApi> acceso)
    : db_(db),
      config_(std::move(config)),
      empleado_getter_(std::move(empleado_getter)),
      acceso_(acceso ? *acceso : cobros_comun::acceso_api(db)) {}

// Returns the same key for as long as the amount stays the same and no charge has succeeded, so
// that the provider can recognise a retry as the same charge. For example, 250 fails and is tried
// again with the same key; changing to 300 makes a new key, and going back to 250 makes a third,
// because only the latest is remembered.
QString CobradorTerminal::clave_idempotencia(double monto) {
    if (!clave_ || monto != monto_clave_) {
        clave_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
        monto_clave_ = monto;
    }
    return *clave_;
}

// Gathers what the send needs, so that preparing, sending and concluding can run as separate
// steps. It also clears the error of the previous attempt, so ultimo_error_ speaks for the current
// one.
cobros_comun::PedidoCobro CobradorTerminal::preparar(double monto, const QString& descripcion) {
    ultimo_error_.clear();
    return {config_, acceso_, monto, descripcion, clave_idempotencia(monto)};
}

// Second half of a charge, to be called with the same pedido that was sent. A failure is logged as
// an "error" row and leaves the key in place for the retry. A success clears the key, but only if
// it is still the one this request used: a charge for another amount prepared in the meantime
// keeps its own. Success writes no row here; anotar_pendiente does that.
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
    // Relies on exito() being true only when identificador holds a value.
    return std::make_pair(*envio.identificador, envio.respuesta);
}

// Runs the three steps in one call and blocks until the send returns. A caller that must not wait
// can call preparar and concluir around its own send.
std::optional<std::pair<QString, QVariantMap>> CobradorTerminal::iniciar(double monto, const QString& descripcion) {
    const auto pedido = preparar(monto, descripcion);
    return concluir(pedido, cobros_comun::enviar_cobro(pedido));
}

// Records a charge that the terminal accepted but that is not settled yet. The raw response goes
// through sin_secreto, along with the account's secret, before it is stored. Returns the value
// registrar_cobro_terminal gives back.
qint64 CobradorTerminal::anotar_pendiente(double monto, const QString& identificador, const QVariantMap& respuesta) {
    return db_.registrar_cobro_terminal(
        QStringLiteral("pendiente"), proveedor(), monto,
        {.order_id = identificador, .terminal_id = terminal_id(), .respuesta_raw = cliente_rest::sin_secreto(cliente_rest::texto_json(respuesta),
                                                                      cobros_comun::cuenta(config_, acceso_).secreto),
         .empleado_usuario = empleado_getter_ ? empleado_getter_() : std::nullopt});
}

// Pairs the account with the identifier to follow the charge by. With Stripe that is the
// configured reader, so the charge's own identifier is ignored; for other providers it is the
// charge identifier.
std::pair<CuentaApi, QString> CobradorTerminal::credencial_y_seguimiento(const QString& identificador) const {
    const CuentaApi c = cobros_comun::cuenta(config_, acceso_);
    if (proveedor() == cobros_comun::PROVEEDOR_STRIPE) return {c, config_.value(QStringLiteral("stripe_reader_id")).toString()};
    return {c, identificador};
}

// ---- invoices ----

namespace cobros_qt {
namespace {

// Reads a flag that may have been saved as a boolean, a number or a word. Thus 0, "0" and " No "
// give false, while 1 and "sí" give true. Anything else, such as null or "quizá", gives nullopt,
// so that the caller picks the default.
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

// A missing key and a value that is not a string both give an empty QString. The contains() test
// has to come first, because operator[] on a const json object requires the key to exist.
QString como_texto(const nlohmann::json& o, const char* clave) {
    if (!o.contains(clave) || !o[clave].is_string()) return {};
    return QString::fromStdString(o[clave].get<std::string>());
}

}  // namespace

// Pads the sale number to six digits: sale 42 gives factura_venta_000042.pdf. Longer numbers are
// not cut.
QString nombre_pdf(qint64 venta_id) { return QStringLiteral("factura_venta_%1.pdf").arg(venta_id, 6, 10, QLatin1Char('0')); }

// Looks at all the sale's rows, not just the latest, for a failed attempt whose error begins with
// the no-answer notice. In that case the provider may have stamped the invoice without our
// knowing. The match depends on the prefix, so the error text must be stored with that notice at
// its start.
bool hubo_intento_sin_respuesta(Database& db, qint64 venta_id) {
    for (const Fila& f : db.cfdis_por_venta(venta_id))
        if (f.texto(QStringLiteral("estado")) == QLatin1String("error") &&
            f.texto(QStringLiteral("error")).startsWith(cfdi::AVISO_SIN_RESPUESTA))
            return true;
    return false;
}

// Does all the local work before anything is sent: cleans the captured data, checks it and the
// configuration, loads the sale and builds the document. The first problem found comes back as a
// Negativa with a title and message ready to show; otherwise the result holds the account, the
// document, the receiver and the total.
std::variant<SolicitudFactura, Negativa> preparar_factura(Database& db, qint64 venta_id, const cfdi::Receptor& capturado) {
    SolicitudFactura s;
    s.receptor = {capturado.rfc.trimmed().toUpper(), capturado.nombre.trimmed(), capturado.uso_cfdi,
                  capturado.regimen_fiscal, capturado.codigo_postal.trimmed()};
    // Tested after trimming, so a field with only spaces counts as empty.
    if (s.receptor.rfc.isEmpty() || s.receptor.nombre.isEmpty() || s.receptor.codigo_postal.isEmpty())
        return Negativa{QStringLiteral("Faltan datos"), QStringLiteral("Todos los campos marcados con * son obligatorios.")};
    // Handled as text because leading zeros count: "06100" passes, while "6100" and "0610A" are
    // refused.
    static const QRegularExpression cinco(QStringLiteral("^[0-9]{5}$"));
    if (!cinco.match(s.receptor.codigo_postal).hasMatch())
        return Negativa{QStringLiteral("Error"), QStringLiteral("El código postal fiscal debe tener 5 dígitos.")};

    const QString texto_config = db.get_config(QStringLiteral("config_facturacion"));
    if (texto_config.trimmed().isEmpty())
        return Negativa{QStringLiteral("Falta configuración"),
                        QStringLiteral("Configura primero Configuración > Mi Sistema > Facturación (CFDI) con tus "
                                       "credenciales de Facturama.")};
    // The establishment's own postal code becomes part of the issuer data below, so without it no
    // document is built.
    const QString cp_negocio = db.get_config(QStringLiteral("codigo_postal_farmacia")).trimmed();
    if (cp_negocio.isEmpty())
        return Negativa{QStringLiteral("Falta configuración"),
                        QStringLiteral("Falta el código postal del establecimiento — captúralo en Configuración > "
                                       "Mi Sistema > Modificar información de veterinaria.")};
    nlohmann::json config;
    try {
        const QByteArray utf8 = texto_config.toUtf8();
        config = nlohmann::json::parse(utf8.constData(), utf8.constData() + utf8.size());
    } catch (const nlohmann::json::exception&) {
        config = nullptr;  // reported just below, as the Part asks
    }
    // Catches the failed parse, which left null here, and also valid JSON of another kind, such as
    // a list or a bare number.
    if (!config.is_object())
        return Negativa{QStringLiteral("Error"), QStringLiteral("La configuración de facturación es inválida. Vuelve a configurarla.")};
    s.cuenta.usuario = como_texto(config, "usuario");
    s.cuenta.password = seguridad::descifrar_texto(como_texto(config, "contrasena"));
    // Production needs an explicit false. If the flag is missing or unreadable the account stays
    // in sandbox mode, so a damaged setting cannot issue real invoices by accident.
    s.cuenta.sandbox = config.contains("sandbox") ? como_bandera(config["sandbox"]).value_or(true) : true;
    s.cuenta.url_sandbox = db.get_config(QStringLiteral("url_facturama_sandbox"));
    s.cuenta.url_produccion = db.get_config(QStringLiteral("url_facturama_produccion"));

    const VentaConDetalle venta = db.obtener_venta(venta_id);
    if (!venta.venta) return Negativa{QStringLiteral("Error"), QStringLiteral("La venta ya no existe.")};
    // Kept in the request so that the row recorded after stamping carries the total read along
    // with these lines.
    s.total = venta.venta->real(QStringLiteral("total"));
    const cfdi::Emisor emisor{cp_negocio, db.get_config(QStringLiteral("regimen_fiscal_farmacia")).trimmed(),
                              db.get_config(QStringLiteral("clave_prod_serv_default")).trimmed(),
                              db.get_config(QStringLiteral("clave_unidad_default")).trimmed()};
    QList<cfdi::Concepto> items;
    items.reserve(venta.detalle.size());
    for (const Fila& l : venta.detalle) {
        cfdi::Concepto c{l.texto(QStringLiteral("nombre_producto")), l.real(QStringLiteral("cantidad")),
                         l.real(QStringLiteral("precio_unitario")), l.real(QStringLiteral("subtotal"))};
        // A line without a product id, or whose product can no longer be found, is still invoiced.
        // Its two claves are just not filled in from the catalogue; the issuer data carries the
        // configured default ones.
        if (const auto id = l.entero_opt(QStringLiteral("producto_id")))
            if (const auto p = db.obtener_producto(*id)) {
                c.clave_prod_serv = p->texto(QStringLiteral("clave_prod_serv"));
                c.clave_unidad = p->texto(QStringLiteral("clave_unidad"));
            }
        items << c;
    }
    s.documento = cfdi::construir_cfdi(emisor, s.receptor, items);
    return s;
}

}  // namespace cobros_qt

namespace {

namespace mq = marco_qt;

// Shared by the first build of the button and the places that restore its text after an attempt.
const QString GENERAR = QStringLiteral("Generar y timbrar");
const QString SIN_UUID = QStringLiteral("(no disponible)");

// Each entry shows the readable text and carries the catalogue code as its data, which is what
// generar() reads. findData returns -1 for an unknown code, and max turns that into 0, so the
// first entry is selected rather than none.
QComboBox* combo_catalogo(const cfdi::Catalogo& catalogo, const QString& elegido) {
    auto* c = new QComboBox;
    for (const auto& entrada : catalogo) c->addItem(cfdi::texto_entrada(entrada), entrada.first);
    c->setCurrentIndex(std::max(0, c->findData(elegido)));
    return c;
}

QString o_defecto(const QString& valor, const QString& defecto) { return valor.isEmpty() ? defecto : valor; }

}  // namespace

// Chooses between two layouts. If one of the sale's rows is already "timbrada", the dialog only
// shows its data and offers to close; otherwise it builds the form. In the first case the form's
// widgets are not created. If the sale is not found the form still opens, and preparar_factura
// refuses it later.
DialogoGenerarFactura::DialogoGenerarFactura(QWidget* padre, Database& db, qint64 venta_id, EmpleadoGetter empleado_getter)
    : QDialog(padre), db_(db), venta_id_(venta_id), empleado_getter_(std::move(empleado_getter)) {
    trabajo_ = new TrabajoEnSegundoPlano(this);
    const QString titulo = QStringLiteral("Generar factura — venta #%1").arg(venta_id, 6, 10, QLatin1Char('0'));
    auto* cuerpo = mq::armar_marco(this, {.emoji = QStringLiteral("🧾"), .titulo = titulo, .ancho_minimo = 460});

    const VentaConDetalle venta = db_.obtener_venta(venta_id_);
    if (venta.venta) {
        total_ = venta.venta->real(QStringLiteral("total"));
        cliente_id_ = venta.venta->entero_opt(QStringLiteral("cliente_id"));
    }
    for (const Fila& f : db_.cfdis_por_venta(venta_id_))
        if (f.texto(QStringLiteral("estado")) == QLatin1String("timbrada")) {
            armar_timbrada(f, cuerpo);
            return;
        }
    armar_formulario(cuerpo);
}

bool DialogoGenerarFactura::ocupado() const { return trabajo_->ocupado(); }

// Read-only layout for a sale that is already invoiced. It has no generate button, so a second
// invoice cannot be started from here.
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
        // Lets the user select and copy the UUID or the folio.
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

void DialogoGenerarFactura::armar_formulario(QVBoxLayout* cuerpo) {
    cuerpo->addWidget(mq::etiqueta(QStringLiteral("Total de la venta: %1").arg(utilidades::formatear_moneda(total_)),
                                   QStringLiteral("subtitulo")));
    cuerpo->addSpacing(12);

    // Without a client on the sale, or if the client is no longer found, the form is filled in for
    // the general public.
    std::optional<Fila> cliente;
    if (cliente_id_) cliente = db_.obtener_cliente(*cliente_id_);
    // Falls back field by field: a client with a name but a blank RFC keeps the name and gets the
    // general-public RFC. The values are only a starting point, since the user can edit them all.
    const auto del_cliente = [&](const char* campo, const QString& defecto) {
        return cliente ? o_defecto(cliente->texto(QString::fromLatin1(campo)).trimmed(), defecto) : defecto;
    };
    ui.rfc = new QLineEdit(del_cliente("rfc", cfdi::RFC_PUBLICO_GENERAL));
    ui.nombre = new QLineEdit(cliente ? cliente->texto(QStringLiteral("nombre")) : cobros_qt::NOMBRE_PUBLICO_GENERAL);
    ui.regimen = combo_catalogo(cfdi::REGIMENES_FISCALES, del_cliente("regimen_fiscal", cobros_qt::REGIMEN_POR_OMISION));
    ui.uso = combo_catalogo(cfdi::USOS_CFDI, del_cliente("uso_cfdi", cobros_qt::USO_POR_OMISION));
    ui.codigo_postal = new QLineEdit(del_cliente("codigo_postal_fiscal", QString()));
    const std::pair<QString, QWidget*> campos[] = {{QStringLiteral("RFC del receptor *"), ui.rfc},
                                                   {QStringLiteral("Nombre o razón social *"), ui.nombre},
                                                   {QStringLiteral("Régimen fiscal *"), ui.regimen},
                                                   {QStringLiteral("Uso de CFDI *"), ui.uso},
                                                   {QStringLiteral("Código postal fiscal *"), ui.codigo_postal}};
    for (const auto& [rotulo, campo] : campos) {
        cuerpo->addWidget(mq::etiqueta(rotulo, QStringLiteral("etiqueta")));
        cuerpo->addWidget(campo);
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

void DialogoGenerarFactura::reject() {
    if (ocupado()) return;  // the provider's answer must find this dialog
    QDialog::reject();
}

// Closing from the window frame arrives as a close event, so it needs the same guard as reject().
// Ignoring the event keeps the window open.
void DialogoGenerarFactura::closeEvent(QCloseEvent* evento) {
    if (ocupado()) {
        evento->ignore();
        return;
    }
    QDialog::closeEvent(evento);
}

// Runs the whole sequence: check again for a stamped invoice, validate, warn about an unanswered
// attempt, lock the form and send in the background. The checks and database reads happen before
// the launch, so a refusal leaves the form untouched and editable.
void DialogoGenerarFactura::generar() {
    if (ocupado() || !ui.generar->isEnabled()) return;
    // Another window may have stamped this sale since this one opened.
    for (const Fila& f : db_.cfdis_por_venta(venta_id_))
        if (f.texto(QStringLiteral("estado")) == QLatin1String("timbrada")) {
            dialogos_qt::showerror(QStringLiteral("Error"), QStringLiteral("⚠ Esta venta ya tiene una factura timbrada."), this);
            return;
        }
    const cfdi::Receptor capturado{ui.rfc->text(), ui.nombre->text(), ui.uso->currentData().toString(),
                                   ui.regimen->currentData().toString(), ui.codigo_postal->text()};
    auto pedido = cobros_qt::preparar_factura(db_, venta_id_, capturado);
    if (const auto* no = std::get_if<cobros_qt::Negativa>(&pedido)) {
        dialogos_qt::showerror(no->titulo, no->mensaje, this);
        return;
    }
    // Asked after validation, so the user has to decide only when the request could really be
    // sent. Answering no leaves without sending or recording anything.
    if (cobros_qt::hubo_intento_sin_respuesta(db_, venta_id_) &&
        !dialogos_qt::askyesno(QStringLiteral("Intento sin respuesta"),
                               QStringLiteral("El intento anterior no recibió respuesta del PAC. Revisa en tu cuenta de "
                                              "Facturama que no exista ya una factura de esta venta. ¿Timbrar de todos modos?"),
                               this))
        return;
    // The Negativa case has already returned, so the variant must hold a SolicitudFactura here.
    auto s = std::get<cobros_qt::SolicitudFactura>(std::move(pedido));
    // An empty user name is turned into no employee at all.
    std::optional<QString> empleado;
    if (empleado_getter_)
        if (QString u = empleado_getter_(); !u.isEmpty()) empleado = u;
    ui.generar->setEnabled(false);
    ui.generar->setText(QStringLiteral("Timbrando..."));
    ui.cancelar->setEnabled(false);
    ui.estado->setText(QStringLiteral("Enviando al PAC, un momento..."));
    // The first function does the network work and captures just the document and the account by
    // value, so it touches neither the widgets nor the database. The second receives the result
    // and does both.
    trabajo_->lanzar<cfdi::Timbrado>(
        [documento = s.documento, cuenta = s.cuenta] { return cfdi::timbrar_y_descargar(documento, cuenta); },
        [this, s, empleado](cfdi::Timbrado t) {
            // Done first, and for every outcome, so that the cancel button works again even if
            // something below fails.
            ui.cancelar->setEnabled(true);
            // The body captures by reference, t included, so a_salvo has to run it before
            // returning.
            dialogos_qt::a_salvo(this, [&] {
                if (!t.exito) {
                    // A failed stamping unlocks the form, so the user can correct the data and try
                    // again.
                    ui.generar->setEnabled(true);
                    ui.generar->setText(GENERAR);
                    ui.estado->clear();
                    std::exception_ptr sin_guardar;
                    try {
                        // This row is what hubo_intento_sin_respuesta searches on the next
                        // attempt, so t.error is stored as received, with its beginning intact.
                        db_.registrar_cfdi(venta_id_, QStringLiteral("error"), s.receptor.rfc, s.receptor.nombre, s.total,
                                           {.error = t.error, .empleado_usuario = empleado});
                    } catch (...) {
                        sin_guardar = std::current_exception();  // shown after the stamping's own error
                    }
                    // The provider's error comes first because it is what the user has to act on;
                    // a failure to store the row is a second, separate message.
                    dialogos_qt::showerror(QStringLiteral("Error al timbrar"), t.error, this);
                    if (sin_guardar) dialogos_qt::mostrar_falla(sin_guardar, this);
                    return;
                }
                try {
                    // The "timbrada" row is what makes this dialog refuse a second invoice. Empty
                    // texts are passed as nullopt, so a piece that did not arrive is recorded as
                    // absent rather than as an empty string. The PDF bytes are stored as base64
                    // text.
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
                    // The generate button has been disabled since the launch and is deliberately
                    // not enabled again on this path. The message gives the UUID because the local
                    // database has no row to look it up in.
                    ui.estado->clear();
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

// Runs once the invoice is both stamped and recorded. It offers the PDF before the final notice,
// then closes the dialog as accepted. Nothing that goes wrong with the files here undoes the
// invoice.
void DialogoGenerarFactura::al_timbrar(const cobros_qt::SolicitudFactura&, const cfdi::Timbrado& t) {
    ui.generar->setEnabled(true);
    ui.generar->setText(GENERAR);
    ui.estado->clear();
    timbrada_ = true;
    if (!t.pdf.isEmpty()) ofrecer_pdf(t.pdf);
    QString texto = QStringLiteral("La factura se timbró correctamente.\nUUID: %1").arg(o_defecto(t.uuid, SIN_UUID));
    // A failed download is added to the success message instead of being treated as an error,
    // because the invoice itself is valid. If just the PDF failed, the text gains one paragraph
    // naming the PDF and the reason.
    for (const auto& [formato, falla] : {std::pair{QStringLiteral("XML"), t.falla_xml}, std::pair{QStringLiteral("PDF"), t.falla_pdf}})
        if (!falla.isEmpty())
            texto += QStringLiteral("\n\nNo se pudo descargar el %1: %2. Descárgalo de tu cuenta de Facturama con el UUID.")
                         .arg(formato, falla);
    dialogos_qt::showinfo(QStringLiteral("Factura timbrada"), texto, this);
    accept();
}

// Suggests a file name inside the invoices folder and saves where the user chooses. If
// elegir_archivo is set, it replaces the standard file picker.
void DialogoGenerarFactura::ofrecer_pdf(const QByteArray& pdf) {
    const QString carpeta = rutas::FACTURAS_DIR();
    QDir().mkpath(carpeta);  // when it cannot be made the picker still opens, elsewhere
    const QString sugerido = QDir(carpeta).filePath(cobros_qt::nombre_pdf(venta_id_));
    const std::optional<QString> ruta =
        elegir_archivo ? elegir_archivo(this, sugerido)
                       : dialogos_qt::pedir_archivo_para_guardar(this, QStringLiteral("Guardar factura"), sugerido,
                                                                 QStringLiteral("PDF (*.pdf)"));
    // Cancelling the picker is not an error: the PDF was already stored with the invoice's row.
    if (!ruta) return;
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed write
    // does not damage an existing file of that name. The three steps stop at the first failure, a
    // short write included.
    QSaveFile archivo(*ruta);
    if (!archivo.open(QIODevice::WriteOnly) || archivo.write(pdf) != pdf.size() || !archivo.commit())
        dialogos_qt::showerror(QStringLiteral("No se pudo guardar el PDF"),
                               QStringLiteral("La factura quedó timbrada y registrada, pero el PDF no se pudo escribir "
                                              "en %1:\n%2").arg(*ruta, archivo.errorString()),
                               this);
}
