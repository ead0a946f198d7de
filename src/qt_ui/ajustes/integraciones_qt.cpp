/*
 * Implements the settings windows for mail, Facturama invoicing and the card terminal, all on one
 * base dialog. A constructor reads a JSON setting through _leer_config, which decrypts the
 * secrets, and fills the fields; config_actual() gathers them again, _validar() checks them and
 * guardar_como() encrypts the secrets and stores the object under its key. Connection tests use
 * what is on screen, saved or not, and run in the background on copied values. Subclasses must
 * fill botones and lbl_estado, because empezar() and terminar() lock and restore the window
 * through them.
 */
#include "qt_ui/ajustes/integraciones_qt.h"

#include "documents/correo.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/marco_qt.h"
#include "services/cfdi.h"
#include "services/cobros_comun.h"
#include "services/terminal_mercadopago.h"
#include "services/terminal_stripe.h"
#include "store/database.h"
#include "store/seguridad.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

namespace integraciones_qt {

QStringList PASOS_GMAIL(const QString& url_apppasswords) {
    QString sin_esquema = url_apppasswords;
    sin_esquema.remove(QRegularExpression(QStringLiteral("^[a-zA-Z][a-zA-Z0-9+.-]*://")));
    return {QStringLiteral("Entra a tu cuenta de Google desde el navegador."),
            QStringLiteral("Activa la verificación en dos pasos si no la tienes (Google la exige para el siguiente paso)."),
            QStringLiteral("Ve a %1.").arg(sin_esquema),
            QStringLiteral("Crea una nueva, ponle un nombre como «Veterinaria» y dale «Crear»."),
            QStringLiteral("Copia la clave de 16 caracteres que te muestra Google (sin espacios) y pégala aquí en "
                           "«Contraseña» — NO tu contraseña normal de Gmail.")};
}

// Shown in the status line when _leer_config reports a secret it could not decrypt, so the user
// knows why the field came up empty.
QString aviso_secreto_ilegible() {
    return QStringLiteral("⚠ ") + seguridad::secreto_ilegible_al_inicio() + QLatin1Char('.');
}

// Returns an object in every case, so callers can look up keys without checking the type first.
// Secrets come back in clear, which means the result must go through guardar_como() and not
// straight back to the database.
Registro _leer_config(Database& db, const QString& clave, std::initializer_list<const char*> campos_cifrados,
                      bool* ilegible) {
    // Kept in a local because the parser reads through pointers into it. The final false turns
    // parse exceptions off: an empty or malformed setting gives a discarded value, which is no
    // object and so becomes an empty one below.
    const QByteArray texto = db.get_config(clave).toUtf8();
    Registro r = Registro::parse(texto.constData(), texto.constData() + texto.size(), nullptr, false);
    if (!r.is_object()) return Registro::object();
    // Empty secrets are skipped, matching guardar_como(), which does not encrypt them; a field
    // never filled in is thus not reported as unreadable.
    for (const char* campo : campos_cifrados)
        if (r.contains(campo) && r[campo].is_string() && !r[campo].get<std::string>().empty()) {
            const auto secreto = seguridad::leer_secreto(QString::fromStdString(r[campo].get<std::string>()));
            // The flag is only ever raised, so the caller starts it at false and one unreadable
            // secret among several is enough. The pointer may be null. The field itself becomes an
            // empty text and the other settings are still loaded.
            if (!secreto && ilegible) *ilegible = true;
            r[campo] = secreto.value_or(QString()).toStdString();
        }
    return r;
}

}  // namespace integraciones_qt

using integraciones_qt::Registro;

namespace {

// Reads a value as text whether it was stored as a string or as a whole number: a port saved as
// 587 comes back as "587". Null, booleans, decimals and nested values give the fallback. The
// contains() check must come first, since indexing a const JSON object with a missing key is
// undefined.
QString texto(const Registro& r, const char* clave, const QString& si_falta = QString()) {
    if (!r.contains(clave)) return si_falta;
    const auto& v = r[clave];
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    if (v.is_number_integer()) return QString::number(v.get<qint64>());
    return si_falta;
}

// Accepts a flag stored as boolean, number or word: 0 and "no" give false, 1 and " Sí " give true.
// A word it does not know gives the fallback, so an odd value behaves like a missing one.
bool bandera(const Registro& r, const char* clave, bool si_falta) {
    if (!r.contains(clave)) return si_falta;
    const auto& v = r[clave];
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0;
    if (v.is_string()) {
        const QString t = QString::fromStdString(v.get<std::string>()).trimmed().toLower();
        if (t == QLatin1String("false") || t == QLatin1String("0") || t == QLatin1String("no")) return false;
        if (t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("si") || t == QLatin1String("sí"))
            return true;
    }
    return si_falta;
}

// The JSON library keeps its strings as UTF-8, which is what toStdString() produces, so accents
// survive the round trip with fromStdString().
std::string u8(const QString& t) { return t.toStdString(); }

// Created without a parent; the field gets one when its layout is placed in the dialog.
QLineEdit* campo(const QString& valor, bool oculto = false) {
    auto* e = new QLineEdit(valor);
    if (oculto) e->setEchoMode(QLineEdit::Password);
    return e;
}

// Just the host name, for a button caption; the button still opens the whole address.
QString host_de(const QString& url) { return QUrl(url).host(); }

// Caption beside its field, on one line, so the field keeps the width.
QLabel* rotulo(const QString& t) { return marco_qt::etiqueta(t); }

// The growth policy is set explicitly because some platform styles leave form fields at their size
// hint instead of filling the column.
QFormLayout* formulario_ancho() {
    auto* f = new QFormLayout;
    f->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    f->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return f;
}

}  // namespace

// ---- the frame ----

DialogoBaseIntegracion::DialogoBaseIntegracion(QWidget* padre, const QString& titulo, const QString& emoji, int ancho_minimo)
    : QDialog(padre) {
    // The worker is a child of the dialog and dies with it. cuerpo is the layout to which the
    // subclasses add their content.
    trabajo_ = new TrabajoEnSegundoPlano(this);
    cuerpo = marco_qt::armar_marco(this, {.emoji = emoji, .titulo = titulo, .ancho_minimo = ancho_minimo});
}

bool DialogoBaseIntegracion::ocupado() const { return trabajo_->ocupado(); }

// Escape and the Cancel button both end here.
void DialogoBaseIntegracion::reject() {
    if (ocupado()) return;  // a test under way keeps the dialog until its answer
    QDialog::reject();
}

// The window's own close button arrives as a close event, so it needs the same test; ignoring the
// event keeps the window open.
void DialogoBaseIntegracion::closeEvent(QCloseEvent* evento) {
    if (ocupado()) {
        evento->ignore();
        return;
    }
    QDialog::closeEvent(evento);
}

QLabel* DialogoBaseIntegracion::etiqueta(const QString& t, bool ayuda) const {
    auto* l = marco_qt::etiqueta(t, ayuda ? QStringLiteral("ayuda") : QString());
    l->setWordWrap(true);
    return l;
}

// Appends the buttons to botones in display order, and the subclasses pick them by index. With the
// test button that is test 0, save 1, cancel 2; without it, save and cancel follow whatever the
// caller has put in before. Changing the order here means changing those indices.
QLayout* DialogoBaseIntegracion::botonera(bool con_prueba) {
    auto* guardar = marco_qt::boton(QStringLiteral("Guardar"), estilos_qt::EXITO, [this] { _guardar(); });
    auto* cancelar = marco_qt::boton_neutro(QStringLiteral("Cancelar"), [this] { reject(); });
    if (!con_prueba) {
        botones << guardar << cancelar;
        return marco_qt::fila_de_botones({guardar, cancelar});
    }
    auto* probar = marco_qt::boton_neutro(QStringLiteral("Probar conexión"), [this] { _probar(); });
    botones << probar << guardar << cancelar;
    return marco_qt::fila_de_botones({probar, guardar, cancelar});
}

// Returns false, changing nothing, when a job is already running. Otherwise it locks the listed
// buttons, Cancel included, and keeps the status text so that terminar() can put it back.
bool DialogoBaseIntegracion::empezar(const QString& aviso) {
    if (ocupado()) return false;
    for (QPushButton* b : botones) b->setEnabled(false);
    if (lbl_estado) {
        estado_previo_ = lbl_estado->text();
        lbl_estado->setText(aviso);
    }
    return true;
}

// Counterpart of empezar(). It restores the earlier status, for instance the warning about an
// unreadable secret, and so overwrites anything written to lbl_estado in between; a result text
// has to be set after this call.
void DialogoBaseIntegracion::terminar() {
    for (QPushButton* b : botones) b->setEnabled(true);
    if (lbl_estado) lbl_estado->setText(estado_previo_);
}

void DialogoBaseIntegracion::proteger(const std::function<void()>& f) { dialogos_qt::a_salvo(this, f); }

// The common save path. Validation sees the secrets in clear, as typed, and encryption comes after
// it, so a rejected form never reaches the database. secretos has to name the same fields the
// constructor passes to _leer_config; a field missing from one of the lists would be written in
// one form and read in the other.
void DialogoBaseIntegracion::guardar_como(Database& db, const QString& clave, std::initializer_list<const char*> secretos) {
    if (ocupado()) return;
    Registro r = config_actual();
    if (!_validar(r)) return;
    // An empty secret stays an empty text. With Mercado Pago chosen and no Stripe key typed,
    // mp_access_token is encrypted and stripe_secret_key is stored as "".
    for (const char* s : secretos) {
        const QString claro = texto(r, s);
        if (claro.isEmpty()) continue;
        try {
            r[s] = u8(seguridad::cifrar_texto(claro));
        } catch (const std::exception& e) {
            // Never stored in clear: nothing is saved and the dialog stays open.
            dialogos_qt::showerror(QStringLiteral("No se pudo proteger la contraseña"), QString::fromUtf8(e.what()), this);
            return;
        }
    }
    // The whole object replaces the old setting in one write, so a key that config_actual() does
    // not produce is gone after saving. Being a single write after the loop, it cannot leave one
    // secret updated and another not.
    db.set_config(clave, QString::fromStdString(r.dump()));
    guardado_ = true;
    accept();
}

// ---- mail ----

DialogoCorreo::DialogoCorreo(QWidget* padre, Database& db)
    : DialogoBaseIntegracion(padre, QStringLiteral("Configuración de correo"), QStringLiteral("✉"), 760), db_(db) {
    // Must start at false, because _leer_config does not reset it.
    bool ilegible = false;
    const Registro r = integraciones_qt::_leer_config(db, QStringLiteral("config_correo"), {"contrasena"}, &ilegible);
    // Both values can be overridden by a setting and otherwise fall back to the built-in constant.
    // host_default serves the initial field and the help text, so the two agree.
    const QString host_default = db.get_config(integraciones_qt::CLAVE_SMTP_HOST_DEFAULT, integraciones_qt::SMTP_HOST_DEFAULT);
    const QString url_pagina = db.get_config(integraciones_qt::CLAVE_URL_APPPASSWORDS, integraciones_qt::URL_APPPASSWORDS);

    // The default applies when the key is missing or holds something other than text or a whole
    // number; a host saved as an empty text stays empty.
    ui.host = campo(texto(r, "host", host_default).trimmed());
    ui.puerto = new QSpinBox;
    ui.puerto->setRange(1, 65535);
    // Text that is no number gives 0, which fails the range test like 70000 does, and both end on
    // PUERTO_DEFAULT. A stored 587 passes and is kept.
    const int puerto = texto(r, "puerto").trimmed().toInt();
    ui.puerto->setValue(puerto >= 1 && puerto <= 65535 ? puerto : integraciones_qt::PUERTO_DEFAULT);
    ui.usuario = campo(texto(r, "usuario").trimmed());
    // Unlike its neighbours the password is not trimmed, here or in config_actual(), so it is kept
    // exactly as typed.
    ui.contrasena = campo(texto(r, "contrasena"), true);
    ui.remitente = campo(texto(r, "remitente").trimmed());
    ui.usar_tls = new QCheckBox(QStringLiteral("Usar TLS (recomendado)"));
    // TLS counts as on unless the setting clearly says otherwise.
    ui.usar_tls->setChecked(bandera(r, "usar_tls", true));

    auto* columnas = new QHBoxLayout;
    columnas->setSpacing(18);
    auto* izquierda = new QVBoxLayout;
    izquierda->addWidget(etiqueta(QStringLiteral("Para Gmail usa %1, puerto 587, y una «contraseña de aplicación» en vez de "
                                                 "tu contraseña normal — los pasos están a la derecha.").arg(host_default),
                                  true));
    auto* formulario = formulario_ancho();
    formulario->addRow(rotulo(QStringLiteral("Servidor SMTP *")), ui.host);
    formulario->addRow(rotulo(QStringLiteral("Puerto *")), ui.puerto);
    formulario->addRow(rotulo(QStringLiteral("Usuario (correo) *")), ui.usuario);
    formulario->addRow(rotulo(QStringLiteral("Contraseña *")), ui.contrasena);
    formulario->addRow(rotulo(QStringLiteral("Nombre de remitente")), ui.remitente);
    izquierda->addLayout(formulario);
    izquierda->addWidget(ui.usar_tls);
    izquierda->addStretch(1);

    auto* grupo = new QGroupBox(QStringLiteral("Cómo sacar la contraseña de aplicación (Gmail)"));
    auto* derecha = new QVBoxLayout(grupo);
    const QStringList pasos = integraciones_qt::PASOS_GMAIL(url_pagina);
    // i starts at 0 and the steps are numbered from 1, so the first reads "1.  Entra a tu
    // cuenta…".
    for (int i = 0; i < pasos.size(); ++i) derecha->addWidget(etiqueta(QStringLiteral("%1.  %2").arg(i + 1).arg(pasos[i]), true));
    // The address is captured by copy because the local is gone by the time the button is pressed.
    ui.abrir_pagina = marco_qt::boton(QStringLiteral("Abrir la página de Google"), QStringLiteral("#f59e0b"),
                                      [url_pagina] { QDesktopServices::openUrl(QUrl(url_pagina)); });
    derecha->addWidget(ui.abrir_pagina);
    derecha->addWidget(etiqueta(QStringLiteral("¿Usas otro proveedor (Outlook, Yahoo…)? Busca «contraseña de aplicación» "
                                               "en su ayuda: el procedimiento es parecido."),
                                true));
    derecha->addStretch(1);
    columnas->addLayout(izquierda, 1);
    columnas->addWidget(grupo, 1);
    cuerpo->addLayout(columnas, 1);

    // The warning sits in the status line from the start; empezar() saves it before a test and
    // terminar() brings it back afterwards.
    lbl_estado = etiqueta(ilegible ? integraciones_qt::aviso_secreto_ilegible() : QString(), true);
    cuerpo->addWidget(lbl_estado);
    cuerpo->addLayout(botonera());
    // The indices follow the order in which botonera() appended the buttons, so this has to come
    // after that call.
    ui.probar = botones.value(0);
    ui.guardar = botones.value(1);
    resize(900, sizeHint().height());  // room for the fields beside their captions
}

// The keys are the ones the constructor reads back. The port goes in as a number, which texto()
// turns into text again on loading.
Registro DialogoCorreo::config_actual() const {
    Registro r;
    r["host"] = u8(ui.host->text().trimmed());
    r["puerto"] = ui.puerto->value();
    r["usuario"] = u8(ui.usuario->text().trimmed());
    r["remitente"] = u8(ui.remitente->text().trimmed());
    r["contrasena"] = u8(ui.contrasena->text());
    r["usar_tls"] = ui.usar_tls->isChecked();
    return r;
}

// The port needs no check, as the spin box keeps it between 1 and 65535. Host and user arrive
// trimmed, so spaces alone count as missing.
bool DialogoCorreo::_validar(const Registro& c) {
    if (texto(c, "host").isEmpty() || texto(c, "usuario").isEmpty() || texto(c, "contrasena").isEmpty()) {
        dialogos_qt::showerror(QStringLiteral("Faltan datos"), QStringLiteral("Servidor, usuario y contraseña son obligatorios."), this);
        return false;
    }
    // Without TLS neither saving nor testing goes on, since both pass through here first.
    if (!bandera(c, "usar_tls", true)) {
        dialogos_qt::showerror(QStringLiteral("Correo sin cifrar"),
                               QStringLiteral("Sin TLS la contraseña viajaría sin cifrar por la red. Activa «Usar TLS»."), this);
        return false;
    }
    return true;
}

// Checks the same rules as saving, so an incomplete form never starts a connection.
void DialogoCorreo::_probar() {
    const Registro c = config_actual();
    if (!_validar(c)) return;
    // A plain copy of the account, so the background work does not touch the widgets. The final
    // true is the TLS flag: _validar() has just refused any other value.
    const correo::ConfigCorreo cuenta{texto(c, "host"), ui.puerto->value(), texto(c, "usuario"), texto(c, "remitente"),
                                      texto(c, "contrasena"), true};
    en_segundo_plano<correo::Resultado>(
        QStringLiteral("Probando la conexión con el servidor de correo…"),
        [cuenta]() -> correo::Resultado {
            // An exception becomes a failed result with its message, so the answer below is
            // handled in one place whether the server refused or the call broke off.
            try {
                return correo::probar_conexion(cuenta);
            } catch (const std::exception& e) {
                return {false, QString::fromUtf8(e.what())};
            }
        },
        [this](correo::Resultado r) {
            if (r.exito)
                dialogos_qt::showinfo(QStringLiteral("Conexión correcta"), QStringLiteral("El servidor aceptó las credenciales."), this);
            else
                dialogos_qt::showerror(QStringLiteral("No se pudo conectar"),
                                       r.mensaje + QStringLiteral("\n\nRevisa el servidor, el puerto y la contraseña de aplicación."),
                                       this);
        });
}

// The key and the secret's name repeat those in the constructor and have to stay the same there.
void DialogoCorreo::_guardar() { guardar_como(db_, QStringLiteral("config_correo"), {"contrasena"}); }

// ---- invoicing provider ----

DialogoFacturacion::DialogoFacturacion(QWidget* padre, Database& db)
    : DialogoBaseIntegracion(padre, QStringLiteral("Facturación (CFDI)"), QStringLiteral("🧾"), 620), db_(db) {
    bool ilegible = false;
    const Registro r = integraciones_qt::_leer_config(db, QStringLiteral("config_facturacion"), {"contrasena"}, &ilegible);
    // Only used for the button that opens the site; the addresses for the connection test are
    // separate settings, read in _probar().
    const QString sitio = db.get_config(integraciones_qt::CLAVE_URL_FACTURAMA_SITIO, integraciones_qt::URL_FACTURAMA_SANDBOX);
    cuerpo->addWidget(etiqueta(QStringLiteral("Credenciales de tu cuenta en Facturama, el PAC que timbra las facturas. Si "
                                              "todavía no tienes cuenta, crea una gratis en modo sandbox (pruebas): no "
                                              "cuesta nada y no timbra facturas reales."),
                               true));
    cuerpo->addSpacing(8);
    ui.usuario = campo(texto(r, "usuario").trimmed());
    ui.contrasena = campo(texto(r, "contrasena"), true);
    ui.sandbox = new QCheckBox(QStringLiteral("Modo sandbox (pruebas, no timbra facturas reales)"));
    // A missing or unclear value means sandbox, so real invoicing is on only when it was stored as
    // off.
    ui.sandbox->setChecked(bandera(r, "sandbox", true));
    cuerpo->addWidget(etiqueta(QStringLiteral("Usuario (correo de Facturama) *")));
    cuerpo->addWidget(ui.usuario);
    cuerpo->addWidget(etiqueta(QStringLiteral("El correo con el que te registraste en Facturama, NO tu correo personal."), true));
    cuerpo->addWidget(etiqueta(QStringLiteral("Contraseña *")));
    cuerpo->addWidget(ui.contrasena);
    cuerpo->addSpacing(8);
    cuerpo->addWidget(ui.sandbox);
    cuerpo->addWidget(etiqueta(QStringLiteral("Nadie debería estrenar la facturación con un CFDI de verdad: deja el sandbox "
                                              "encendido hasta que hayas timbrado una de prueba y la hayas revisado."),
                               true));
    // The caption shows the host alone while the click opens the full address, captured by copy.
    ui.abrir_sitio = marco_qt::boton_neutro(QStringLiteral("Abrir %1").arg(host_de(sitio)),
                                            [sitio] { QDesktopServices::openUrl(QUrl(sitio)); });
    auto* fila = new QHBoxLayout;
    fila->addWidget(ui.abrir_sitio);
    fila->addStretch(1);
    cuerpo->addLayout(fila);
    cuerpo->addStretch(1);
    lbl_estado = etiqueta(ilegible ? integraciones_qt::aviso_secreto_ilegible() : QString(), true);
    cuerpo->addWidget(lbl_estado);
    cuerpo->addLayout(botonera());
    // Same order as in the mail dialog: test first, save second.
    ui.probar = botones.value(0);
    ui.guardar = botones.value(1);
}

Registro DialogoFacturacion::config_actual() const {
    Registro r;
    r["usuario"] = u8(ui.usuario->text().trimmed());
    r["contrasena"] = u8(ui.contrasena->text());
    r["sandbox"] = ui.sandbox->isChecked();
    return r;
}

// The sandbox flag has no wrong value and is not checked. The user arrives trimmed, the password
// as typed, so a password of spaces is not treated as empty.
bool DialogoFacturacion::_validar(const Registro& c) {
    if (texto(c, "usuario").isEmpty() || texto(c, "contrasena").isEmpty()) {
        dialogos_qt::showerror(QStringLiteral("Faltan datos"),
                               QStringLiteral("El usuario y la contraseña de Facturama son obligatorios."), this);
        return false;
    }
    return true;
}

void DialogoFacturacion::_probar() {
    const Registro c = config_actual();
    if (!_validar(c)) return;
    // The database is read here, before the background work starts, so the job carries everything
    // in cuenta and does not use db_. Both addresses go along together with the sandbox flag.
    const cfdi::Cuenta cuenta{texto(c, "usuario"), texto(c, "contrasena"), bandera(c, "sandbox", true),
                              db_.get_config(QStringLiteral("url_facturama_sandbox")),
                              db_.get_config(QStringLiteral("url_facturama_produccion"))};
    en_segundo_plano<cfdi::Mensaje>(
        QStringLiteral("Probando las credenciales con Facturama…"), [cuenta] { return cfdi::probar_credenciales(cuenta); },
        [this](cfdi::Mensaje m) {
            // A refusal shows the text that came back with the answer, with no hint added here.
            if (m.exito)
                dialogos_qt::showinfo(QStringLiteral("Conexión correcta"), QStringLiteral("Facturama aceptó las credenciales."), this);
            else
                dialogos_qt::showerror(QStringLiteral("No se pudo conectar"), m.texto, this);
        });
}

void DialogoFacturacion::_guardar() { guardar_como(db_, QStringLiteral("config_facturacion"), {"contrasena"}); }

// ---- card terminal ----

DialogoTerminal::DialogoTerminal(QWidget* padre, Database& db)
    : DialogoBaseIntegracion(padre, QStringLiteral("Terminal de cobro"), QStringLiteral("💳"), 760), db_(db) {
    bool ilegible = false;
    // Both providers live in the same setting, so both secrets are decrypted whichever is
    // selected; either one being unreadable brings up the warning.
    const Registro r = integraciones_qt::_leer_config(db, QStringLiteral("config_terminal"), {"mp_access_token", "stripe_secret_key"}, &ilegible);
    ui.proveedor = new QComboBox;
    // The caption is for the user; the key kept as item data is what gets stored and compared.
    for (const auto& [clave, nombre] : integraciones_qt::PROVEEDORES_TERMINAL) ui.proveedor->addItem(nombre, clave);
    // findData gives -1 for an unknown provider, and max(0, -1) = 0 then selects the first of the
    // list. A missing provider is taken as mercadopago.
    ui.proveedor->setCurrentIndex(std::max(0, ui.proveedor->findData(texto(r, "proveedor", QStringLiteral("mercadopago")).trimmed())));
    auto* fila_proveedor = new QHBoxLayout;
    fila_proveedor->addWidget(etiqueta(QStringLiteral("Proveedor:")));
    fila_proveedor->addWidget(ui.proveedor, 1);
    cuerpo->addLayout(fila_proveedor);

    const auto valor = [&](const char* k) { return texto(r, k).trimmed(); };
    ui.grupo_mp = new QGroupBox(QStringLiteral("Mercado Pago Point"));
    ui.mp_access_token = campo(valor("mp_access_token"), true);
    ui.mp_terminal_id = campo(valor("mp_terminal_id"));
    ui.mp_store_id = campo(valor("mp_store_id"));
    ui.mp_pos_id = campo(valor("mp_pos_id"));
    // A grid, not a form layout: the wrapped help lines get their full height there.
    const auto filas = [this](QGroupBox* grupo, std::initializer_list<std::pair<QString, QWidget*>> renglones) {
        auto* g = new QGridLayout(grupo);
        g->setColumnStretch(1, 1);
        int n = 0;
        for (const auto& [rotulo_texto, w] : renglones) {
            if (rotulo_texto.isEmpty()) {
                g->addWidget(w, n++, 0, 1, 2);
            } else {
                // n moves on only with the second widget, so caption and field share a row. In the
                // Mercado Pago group the token takes row 0, its help row 1 and the terminal row 2.
                g->addWidget(rotulo(rotulo_texto), n, 0);
                g->addWidget(w, n++, 1);
            }
        }
    };
    filas(ui.grupo_mp,
          {{QStringLiteral("Access Token *"), ui.mp_access_token},
           {QString(), etiqueta(QStringLiteral("Empieza con «APP_USR-». Está en el panel de Mercado Pago, en «Credenciales "
                                               "de producción»."),
                                true)},
           {QStringLiteral("Terminal a usar *"), ui.mp_terminal_id},
           {QStringLiteral("Store ID (opcional)"), ui.mp_store_id},
           {QStringLiteral("POS ID (opcional)"), ui.mp_pos_id},
           {QString(), etiqueta(QStringLiteral("Solo si tienes varias sucursales o cajas dadas de alta en Mercado Pago."), true)}});
    cuerpo->addWidget(ui.grupo_mp);

    ui.grupo_stripe = new QGroupBox(QStringLiteral("Stripe Terminal"));
    ui.stripe_secret_key = campo(valor("stripe_secret_key"), true);
    ui.stripe_location_id = campo(valor("stripe_location_id"));
    ui.stripe_reader_id = campo(valor("stripe_reader_id"));
    filas(ui.grupo_stripe,
          {{QStringLiteral("Secret Key *"), ui.stripe_secret_key},
           {QString(), etiqueta(QStringLiteral("Empieza con «sk_live_». Nunca la publicable («pk_live_»): esa no puede cobrar."), true)},
           {QStringLiteral("Location ID *"), ui.stripe_location_id},
           {QStringLiteral("Reader ID (el lector) *"), ui.stripe_reader_id}});
    cuerpo->addWidget(ui.grupo_stripe);

    cuerpo->addWidget(etiqueta(QStringLiteral("El token y la clave se guardan cifrados en la base, igual que la contraseña del correo."), true));
    // The test button is made here and not by botonera(), because it goes beside the search button
    // above the status line.
    ui.probar = marco_qt::boton_neutro(QStringLiteral("Probar conexión"), [this] { _probar(); });
    ui.buscar = marco_qt::boton(QStringLiteral("Buscar terminales"), estilos_qt::PRIMARIO, [this] { _buscar_terminales(); });
    auto* pruebas = new QHBoxLayout;
    pruebas->addWidget(ui.probar);
    pruebas->addWidget(ui.buscar);
    pruebas->addStretch(1);
    cuerpo->addLayout(pruebas);
    lbl_estado = etiqueta(ilegible ? integraciones_qt::aviso_secreto_ilegible() : QString(), true);
    cuerpo->addWidget(lbl_estado);
    cuerpo->addStretch(1);
    // Added before botonera(false), which appends save and cancel, so the list is test, search,
    // save, cancel and save has index 2. Being listed also gets these two locked while a call is
    // running.
    botones << ui.probar << ui.buscar;
    cuerpo->addLayout(botonera(false));
    ui.guardar = botones.value(2);

    // Connected after the stored provider was selected, so that selection does not trigger it; the
    // call below shows the right group the first time.
    connect(ui.proveedor, &QComboBox::currentIndexChanged, this, dialogos_qt::protegido(this, [this] { mostrar_grupo(); }));
    mostrar_grupo();
}

// Compares the stored key, not the caption. Whatever is not Stripe is handled as Mercado Pago
// throughout this dialog.
bool DialogoTerminal::es_stripe() const { return ui.proveedor->currentData().toString() == cobros_comun::PROVEEDOR_STRIPE; }

QString DialogoTerminal::estado() const { return lbl_estado->text(); }

// Exactly one group is visible at a time. Hiding a group does not clear its fields.
void DialogoTerminal::mostrar_grupo() {
    ui.grupo_stripe->setVisible(es_stripe());
    ui.grupo_mp->setVisible(!es_stripe());
}

// Takes the fields of both groups, the hidden one too, so changing provider and saving does not
// lose the data of the other.
Registro DialogoTerminal::config_actual() const {
    Registro r;
    // Here the secrets are trimmed as well, so a space or line end picked up when pasting a key is
    // dropped.
    const auto t = [](const QLineEdit* e) { return u8(e->text().trimmed()); };
    r["proveedor"] = u8(ui.proveedor->currentData().toString());
    r["mp_access_token"] = t(ui.mp_access_token);
    r["mp_store_id"] = t(ui.mp_store_id);
    r["mp_pos_id"] = t(ui.mp_pos_id);
    r["mp_terminal_id"] = t(ui.mp_terminal_id);
    r["stripe_secret_key"] = t(ui.stripe_secret_key);
    r["stripe_location_id"] = t(ui.stripe_location_id);
    r["stripe_reader_id"] = t(ui.stripe_reader_id);
    return r;
}

// Returns the credential of the selected provider, or an empty text after telling the user what is
// missing; callers just stop on empty. It asks for less than _validar(), because a search has to
// work before the terminal's id is known.
QString DialogoTerminal::_credencial() {
    if (es_stripe()) {
        const QString k = ui.stripe_secret_key->text().trimmed();
        if (k.isEmpty()) dialogos_qt::showerror(QStringLiteral("Falta la Secret Key"), QStringLiteral("Captura la Secret Key primero."), this);
        return k;
    }
    const QString t = ui.mp_access_token->text().trimmed();
    if (t.isEmpty()) dialogos_qt::showerror(QStringLiteral("Falta el Access Token"), QStringLiteral("Captura el Access Token primero."), this);
    return t;
}

// Tests the credential alone; terminal, location and reader are not part of it.
void DialogoTerminal::_probar() {
    const QString credencial = _credencial();
    if (credencial.isEmpty()) return;
    // Addresses and waiting time are read from the database before the job starts, as in
    // _buscar_terminales().
    const cobros_comun::AccesoApi acceso = cobros_comun::acceso_api(db_);
    // Copied into a local so that the job keeps to the provider chosen at the click and does not
    // read the selector from the background.
    const bool stripe = es_stripe();
    const CuentaApi cuenta{credencial, stripe ? acceso.url_stripe : acceso.url_mercadopago, acceso.espera_segundos};
    en_segundo_plano<std::pair<bool, QString>>(
        QStringLiteral("Probando la conexión…"),
        [cuenta, stripe] {
            return stripe ? terminal_stripe::probar_credenciales(cuenta) : terminal_mercadopago::probar_credenciales(cuenta);
        },
        [this](std::pair<bool, QString> r) {
            if (r.first)
                dialogos_qt::showinfo(QStringLiteral("Conexión"), r.second, this);
            else
                dialogos_qt::showerror(QStringLiteral("Error de conexión"), r.second, this);
        });
}

// Looks up the devices of the account and puts the first one in the form; nothing is stored until
// the user saves.
void DialogoTerminal::_buscar_terminales() {
    const QString credencial = _credencial();
    if (credencial.isEmpty()) return;
    const cobros_comun::AccesoApi acceso = cobros_comun::acceso_api(db_);
    const bool stripe = es_stripe();
    const CuentaApi cuenta{credencial, stripe ? acceso.url_stripe : acceso.url_mercadopago, acceso.espera_segundos};
    // All the filters are copied from the fields now. Only those of the chosen provider are used:
    // the location for Stripe, store and cash register for Mercado Pago.
    const QString ubicacion = ui.stripe_location_id->text().trimmed();
    const QString tienda = ui.mp_store_id->text().trimmed();
    const QString caja = ui.mp_pos_id->text().trimmed();
    en_segundo_plano<ResultadoListado>(
        QStringLiteral("Buscando en la cuenta…"),
        [=] {
            // The [=] capture copies just the locals named here. No member is used, so the job
            // does not hold the dialog.
            return stripe ? terminal_stripe::listar_readers(cuenta, ubicacion)
                          : terminal_mercadopago::listar_terminales(cuenta, tienda, caja);
        },
        [this, stripe](ResultadoListado l) {
            // A failed query gets an error box, while an account without devices is a valid answer
            // and only changes the status line.
            if (!l.exito) {
                dialogos_qt::showerror(QStringLiteral("Error"), QStringLiteral("No se pudo consultar: %1").arg(l.error), this);
                return;
            }
            if (l.lista.isEmpty()) {
                // This text lasts only if terminar() has already run, since that call puts the
                // earlier status back.
                lbl_estado->setText(stripe ? QStringLiteral("No se encontró ningún lector en esta cuenta.")
                                           : QStringLiteral("No se encontró ninguna terminal en esta cuenta."));
                return;
            }
            QStringList descripciones;
            for (const QVariant& v : l.lista) {
                const QVariantMap m = v.toMap();
                const QString id = m.value(QStringLiteral("id")).toString();
                // Stripe devices read as label (id) and Mercado Pago ones as id (operating mode),
                // so the id is visible in both cases.
                descripciones << (stripe ? QStringLiteral("%1 (%2)").arg(m.value(QStringLiteral("label")).toString(), id)
                                         : QStringLiteral("%1 (%2)").arg(id, m.value(QStringLiteral("operating_mode")).toString()));
            }
            // The first device found replaces whatever the id field held. If its id is empty the
            // field is left alone. With several devices the status line lists them all, so another
            // id can be copied from there.
            const QString primero = l.lista.first().toMap().value(QStringLiteral("id")).toString();
            if (!primero.isEmpty()) (stripe ? ui.stripe_reader_id : ui.mp_terminal_id)->setText(primero);
            lbl_estado->setText(QStringLiteral("Encontradas: %1").arg(descripciones.join(QStringLiteral(", "))));
        });
}

// Only the selected provider's fields are required; gaps in the other group do not block saving.
// Store and cash register stay optional for Mercado Pago.
bool DialogoTerminal::_validar(const Registro& c) {
    if (texto(c, "proveedor") == cobros_comun::PROVEEDOR_STRIPE) {
        if (texto(c, "stripe_secret_key").isEmpty() || texto(c, "stripe_location_id").isEmpty() ||
            texto(c, "stripe_reader_id").isEmpty()) {
            dialogos_qt::showerror(QStringLiteral("Faltan datos"),
                                   QStringLiteral("La Secret Key, la ubicación y el lector son obligatorios."), this);
            return false;
        }
        return true;
    }
    if (texto(c, "mp_access_token").isEmpty() || texto(c, "mp_terminal_id").isEmpty()) {
        dialogos_qt::showerror(QStringLiteral("Faltan datos"),
                               QStringLiteral("El Access Token y la terminal a usar son obligatorios."), this);
        return false;
    }
    return true;
}

// Both secrets are named whatever the provider, because config_actual() includes both and the
// hidden one must be encrypted too.
void DialogoTerminal::_guardar() {
    guardar_como(db_, QStringLiteral("config_terminal"), {"mp_access_token", "stripe_secret_key"});
}

// The ids are those of the entries under «Mi Sistema» in configuracion_qt. Each opener builds its
// dialog afresh, so the fields show the settings as stored at that moment.
void integraciones_qt::registrar(pantallas_qt::Registro& registro) {
    registro.abridor(QStringLiteral("correo"), [](const pantallas_qt::ContextoMenu& c) {
        return pantallas_qt::correr_dialogo<DialogoCorreo>(c.ventana, c.db);
    });
    registro.abridor(QStringLiteral("facturacion"), [](const pantallas_qt::ContextoMenu& c) {
        return pantallas_qt::correr_dialogo<DialogoFacturacion>(c.ventana, c.db);
    });
    registro.abridor(QStringLiteral("terminal"), [](const pantallas_qt::ContextoMenu& c) {
        return pantallas_qt::correr_dialogo<DialogoTerminal>(c.ventana, c.db);
    });
}
