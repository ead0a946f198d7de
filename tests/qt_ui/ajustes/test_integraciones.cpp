/*
 * Tests the windows that hold the clinic's outside accounts: outgoing mail, electronic invoicing
 * and card terminals. Each test stores or omits a JSON record, builds the window on it, fills its
 * fields and presses a button, then looks at the message boxes recorded and at the record left in
 * the database. Connection tests run in the background against servers on this machine, so the
 * tests keep the event loop turning until the window is no longer busy. The key folder, the
 * simulated encryption failure and the accepted mail certificate are shared by the whole process,
 * so whatever changes one has to put it back.
 */
#include "qt_ui/ajustes/integraciones_qt.h"

#include "../../documents/servidor_smtp.h"
#include "qt_ui/ayuda_capturas.h"
#include "comun/bd_temporal.h"
#include "comun/doble_facturacion.h"
#include "comun/dobles_terminal.h"
#include "plataforma/proteccion_datos.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "services/cobros_comun.h"
#include "store/seguridad.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <functional>

using dialogos_qt::Registro;
using json = nlohmann::json;

namespace {

// Turns the event loop until the condition holds or 60 seconds have gone by. Sleeping instead
// would never let the background results reach the window. The condition is read once more at the
// end, so the return value tells success from a timeout.
bool esperar(const std::function<bool()>& listo) {
    QElapsedTimer t;
    t.start();
    while (!listo() && t.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return listo();
}

// The last argument turns exceptions off: a missing or broken record gives a discarded value, so
// the comparisons that follow fail instead of ending the test with a parse error.
json guardado(Database& db, const char* clave) { return json::parse(db.get_config(clave).toStdString(), nullptr, false); }

// A template because it has to read both kinds of JSON object, the one that sorts its keys and the
// one that keeps them as written.
template <typename J>
std::vector<std::string> claves(const J& o) {
    std::vector<std::string> k;
    for (auto it = o.begin(); it != o.end(); ++it) k.push_back(it.key());
    return k;
}

// nlohmann's json sorts keys; the stored text's own order is read from an ordered parse.
std::vector<std::string> claves_en_orden(Database& db, const char* clave) {
    return claves(nlohmann::ordered_json::parse(db.get_config(clave).toStdString()));
}

class Integraciones : public BdTemporal {
protected:
    void TearDown() override {
        // Done here and not at the end of the test that turns the failure on, so it is also undone
        // when that test stops early at an ASSERT.
        plataforma::pruebas::simular_fallo(false);
        BdTemporal::TearDown();
    }
    template <typename D>
    void pulsar_y_esperar(D& d, QPushButton* b) {
        // The click only starts the work. The window reports being busy until the answer has been
        // handled, so after the wait both its fields and the recorded boxes are final.
        b->click();
        ASSERT_TRUE(esperar([&] { return !d.ocupado(); }));
    }
};

}  // namespace

// Opens each window with nothing stored, then with records that are incomplete, unreadable or name
// an unknown provider. None of them may stop a window from opening.
TEST_F(Integraciones, ValoresPorOmision) {
    DialogoCorreo c(nullptr, *db);
    EXPECT_EQ(c.windowTitle(), QStringLiteral("Configuración de correo"));
    EXPECT_EQ(c.ui.host->text(), integraciones_qt::SMTP_HOST_DEFAULT);
    EXPECT_EQ(c.ui.puerto->value(), 587);
    EXPECT_TRUE(c.ui.usar_tls->isChecked());
    // The three texts are joined, so a single comparison shows that all of them are empty.
    EXPECT_EQ(c.ui.usuario->text() + c.ui.contrasena->text() + c.ui.remitente->text(), QString());
    EXPECT_EQ(c.ui.contrasena->echoMode(), QLineEdit::Password);

    DialogoFacturacion f(nullptr, *db);
    EXPECT_TRUE(f.ui.sandbox->isChecked());
    EXPECT_EQ(f.ui.abrir_sitio->text(), QStringLiteral("Abrir dev.facturama.mx"));

    DialogoTerminal t(nullptr, *db);
    EXPECT_EQ(t.ui.proveedor->currentText(), QStringLiteral("Mercado Pago Point"));
    // isHidden() and not isVisible(): the window is never shown, so isVisible() would be false for
    // both groups, while isHidden() tells which one was hidden on purpose.
    EXPECT_FALSE(t.ui.grupo_mp->isHidden());
    EXPECT_TRUE(t.ui.grupo_stripe->isHidden());

    // A stored host left empty stays empty; port 0 reads as 587; an unreadable record gives the defaults.
    db->set_config("config_correo", R"({"host": "", "puerto": 0, "usuario": "a@b.mx", "usar_tls": false})");
    DialogoCorreo guardada(nullptr, *db);
    EXPECT_EQ(guardada.ui.host->text(), QString());
    EXPECT_EQ(guardada.ui.puerto->value(), 587);
    EXPECT_FALSE(guardada.ui.usar_tls->isChecked());
    db->set_config("config_correo", "{no es json");
    // A provider the window doesn't know falls back to the first in the list, Mercado Pago.
    db->set_config("config_terminal", R"({"proveedor": "otro"})");
    DialogoCorreo rota(nullptr, *db);
    EXPECT_EQ(rota.ui.host->text(), integraciones_qt::SMTP_HOST_DEFAULT);
    DialogoTerminal desconocido(nullptr, *db);
    EXPECT_EQ(desconocido.ui.proveedor->currentIndex(), 0);
    EXPECT_EQ(integraciones_qt::PASOS_GMAIL().value(2), QStringLiteral("Ve a myaccount.google.com/apppasswords."));
}

// Runs seven incomplete forms through the same check: one box with the exact text, the window not
// accepted and nothing stored. A new case needs only another row in the table.
TEST_F(Integraciones, ComprobacionesAntesDeGuardarOProbar) {
    const QString mp = QStringLiteral("El Access Token y la terminal a usar son obligatorios.");
    const struct {
        const char* caso;
        // Builds the window, fills it in and hands back, through the reference, the button to
        // press. The button belongs to the window, so the caller must keep the returned pointer
        // while it uses the button.
        std::function<std::unique_ptr<QDialog>(Database&, QPushButton*&)> armar;
        Registro caja;
    } casos[] = {
        {"correo sin contraseña",
         [](Database& db, QPushButton*& b) {
             auto d = std::make_unique<DialogoCorreo>(nullptr, db);
             d->ui.usuario->setText("clinica@example.com");
             b = d->ui.guardar;
             return d;
         },
         {"error", "Faltan datos", "Servidor, usuario y contraseña son obligatorios."}},
        {"correo sin TLS",
         [](Database& db, QPushButton*& b) {
             auto d = std::make_unique<DialogoCorreo>(nullptr, db);
             d->ui.usuario->setText("clinica@example.com");
             d->ui.contrasena->setText("x");
             // Everything else is filled in, so the missing encryption is the only reason left to
             // refuse.
             d->ui.usar_tls->setChecked(false);
             b = d->ui.probar;  // refused before any connection
             return d;
         },
         {"error", "Correo sin cifrar", "Sin TLS la contraseña viajaría sin cifrar por la red. Activa «Usar TLS»."}},
        {"facturación sin usuario",
         [](Database& db, QPushButton*& b) {
             auto d = std::make_unique<DialogoFacturacion>(nullptr, db);
             d->ui.contrasena->setText("x");
             b = d->ui.probar;
             return d;
         },
         {"error", "Faltan datos", "El usuario y la contraseña de Facturama son obligatorios."}},
        {"Mercado Pago sin terminal",
         [](Database& db, QPushButton*& b) {
             auto d = std::make_unique<DialogoTerminal>(nullptr, db);
             d->ui.mp_access_token->setText("APP_USR-1");
             d->ui.stripe_reader_id->setText("tmr_1");  // the hidden group does not count
             b = d->ui.guardar;
             return d;
         },
         {"error", "Faltan datos", mp}},
        {"Stripe sin lector",
         [](Database& db, QPushButton*& b) {
             auto d = std::make_unique<DialogoTerminal>(nullptr, db);
             // Index 1 is Stripe. All its fields but the reader are filled in, to show that one
             // missing value is enough.
             d->ui.proveedor->setCurrentIndex(1);
             d->ui.stripe_secret_key->setText("sk_test_1");
             d->ui.stripe_location_id->setText("tml_1");
             b = d->ui.guardar;
             return d;
         },
         {"error", "Faltan datos", "La Secret Key, la ubicación y el lector son obligatorios."}},
        {"buscar sin token",
         [](Database& db, QPushButton*& b) {
             auto d = std::make_unique<DialogoTerminal>(nullptr, db);
             // Searching asks only for the token, since the terminal id is precisely what the
             // search is there to find.
             b = d->ui.buscar;
             return d;
         },
         {"error", "Falta el Access Token", "Captura el Access Token primero."}},
        {"probar Stripe sin clave",
         [](Database& db, QPushButton*& b) {
             auto d = std::make_unique<DialogoTerminal>(nullptr, db);
             d->ui.proveedor->setCurrentIndex(1);
             // The token of the other provider is present, to show that the test looks only at the
             // key of the one selected.
             d->ui.mp_access_token->setText("APP_USR-1");
             b = d->ui.probar;
             return d;
         },
         {"error", "Falta la Secret Key", "Captura la Secret Key primero."}},
    };
    for (const auto& c : casos) {
        // A new guard for each case, so its record holds this case's box and none from the cases
        // before.
        auto silencio = dialogos_qt::silenciar();
        QPushButton* boton = nullptr;
        auto d = c.armar(*db, boton);
        boton->click();
        EXPECT_EQ(silencio.registro(), QList<Registro>{c.caja}) << c.caso;
        // 0 is the result of a dialog that has not been accepted, so the refusal left the window
        // unsaved.
        EXPECT_EQ(d->result(), 0) << c.caso;
        // All three records are read in every case, which also catches a window writing under
        // another's key.
        for (const char* k : {"config_correo", "config_facturacion", "config_terminal"})
            EXPECT_EQ(db->get_config(k), QString()) << c.caso;
    }
}

// Saves each of the three windows and reads the records back: which keys they hold and in what
// order, which values are trimmed, and that secrets are stored encrypted but come back as they
// were typed.
TEST_F(Integraciones, SecretosGuardadosProtegidos) {
    // Spaces at both ends and a letter outside ASCII: the password must survive exactly, while the
    // server and the sender's name typed with spaces are stored trimmed.
    const QString clave = QStringLiteral("  clave con espacios ñ ");
    {
        DialogoCorreo c(nullptr, *db);
        c.ui.host->setText(" smtp.example.com ");
        c.ui.usuario->setText("clinica@example.com");
        c.ui.contrasena->setText(clave);
        c.ui.remitente->setText(" Clínica Luna ");
        c.ui.guardar->click();
        EXPECT_TRUE(c.guardado());
    }
    const json correo = guardado(*db, "config_correo");
    EXPECT_EQ(claves_en_orden(*db, "config_correo"),
              (std::vector<std::string>{"host", "puerto", "usuario", "remitente", "contrasena", "usar_tls"}));
    EXPECT_EQ(correo["host"], "smtp.example.com");
    EXPECT_EQ(correo["puerto"], 587);
    EXPECT_EQ(correo["remitente"], "Clínica Luna");
    EXPECT_EQ(correo["usar_tls"], true);
    // Searched for without its outer spaces, so that the password is found even if only its
    // trimmed form had been stored in clear.
    EXPECT_FALSE(db->get_config("config_correo").contains(clave.trimmed()));
    EXPECT_EQ(seguridad::descifrar_texto(QString::fromStdString(correo["contrasena"])), clave);
    DialogoCorreo otra(nullptr, *db);
    EXPECT_EQ(otra.ui.contrasena->text(), clave);  // shown again as typed, masked

    {
        DialogoFacturacion f(nullptr, *db);
        f.ui.usuario->setText("yo@clinica.mx");
        f.ui.contrasena->setText("secreto");
        f.ui.sandbox->setChecked(false);
        f.ui.guardar->click();
    }
    EXPECT_EQ(claves_en_orden(*db, "config_facturacion"), (std::vector<std::string>{"usuario", "contrasena", "sandbox"}));
    EXPECT_EQ(guardado(*db, "config_facturacion")["sandbox"], false);
    EXPECT_FALSE(db->get_config("config_facturacion").contains("secreto"));
    EXPECT_FALSE(DialogoFacturacion(nullptr, *db).ui.sandbox->isChecked());

    // Mercado Pago saved with Stripe left empty: its secret is stored empty.
    {
        DialogoTerminal t(nullptr, *db);
        // Unlike the mail password, an access token is trimmed: it is read back below without its
        // spaces.
        t.ui.mp_access_token->setText(" APP_USR-123 ");
        t.ui.mp_terminal_id->setText("PAX_1");
        t.ui.guardar->click();
    }
    json terminal = guardado(*db, "config_terminal");
    EXPECT_EQ(claves_en_orden(*db, "config_terminal"),
              (std::vector<std::string>{"proveedor", "mp_access_token", "mp_store_id", "mp_pos_id", "mp_terminal_id",
                                        "stripe_secret_key", "stripe_location_id", "stripe_reader_id"}));
    EXPECT_EQ(terminal["stripe_secret_key"], "");
    EXPECT_EQ(seguridad::descifrar_texto(QString::fromStdString(terminal["mp_access_token"])), QStringLiteral("APP_USR-123"));
    // Switch to Stripe, save, open again: Stripe's group, Mercado Pago's values kept.
    {
        DialogoTerminal t(nullptr, *db);
        // The window opens on the Mercado Pago record just saved. Only the provider and the Stripe
        // fields change, so the save also has to carry along the values of the group that is now
        // hidden.
        t.ui.proveedor->setCurrentIndex(1);
        EXPECT_TRUE(t.ui.grupo_mp->isHidden());
        EXPECT_FALSE(t.ui.grupo_stripe->isHidden());
        t.ui.stripe_secret_key->setText("sk_test_9");
        t.ui.stripe_location_id->setText("tml_1");
        t.ui.stripe_reader_id->setText("tmr_1");
        t.ui.guardar->click();
    }
    DialogoTerminal t(nullptr, *db);
    EXPECT_TRUE(t.es_stripe());
    EXPECT_TRUE(t.ui.grupo_mp->isHidden());
    // The token was decrypted into its field and encrypted again on the second save, and it still
    // reads the same.
    EXPECT_EQ(t.ui.mp_access_token->text(), QStringLiteral("APP_USR-123"));
    EXPECT_EQ(t.ui.stripe_secret_key->text(), QStringLiteral("sk_test_9"));
    terminal = guardado(*db, "config_terminal");
    EXPECT_NE(terminal["stripe_secret_key"], "sk_test_9");

    // A password an older version stored in clear shows as stored.
    db->set_config("config_facturacion", R"({"usuario": "u", "contrasena": "QUJDRA=="})");
    EXPECT_EQ(DialogoFacturacion(nullptr, *db).ui.contrasena->text(), QStringLiteral("QUJDRA=="));
}

// With this user's key lost, a protected secret can't be read: each window that holds one shows its field
// empty and says to type it again, instead of showing (and saving again) the stored text as the secret.
TEST_F(Integraciones, UnSecretoIlegibleSePideDeNuevo) {
    // Encrypted while the key is still in place; the same protected text then goes into all three
    // records.
    const QString protegido = seguridad::cifrar_texto(QStringLiteral("la de siempre"));
    db->set_config("config_correo", QString(R"({"host": "h", "usuario": "u", "contrasena": "%1"})").arg(protegido));
    db->set_config("config_facturacion", QString(R"({"usuario": "u", "contrasena": "%1"})").arg(protegido));
    db->set_config("config_terminal", QString(R"({"proveedor": "mercadopago", "mp_access_token": "%1", "mp_terminal_id": "T"})")
                                          .arg(protegido));
    // The folder in use is remembered first, because the key it holds is needed again before the
    // test ends.
    const std::string antes = plataforma::pruebas::carpeta_de_clave_de_pruebas();
    QTemporaryDir otra;
    // Points to a path inside a new temporary folder where no key has ever been written, so the
    // protected text can no longer be opened.
    plataforma::pruebas::usar_carpeta_de_clave(otra.filePath("sin_clave").toStdString());
    // Looks for the exact notice among all the labels of a window, without depending on the name
    // or place of the label.
    const auto dice = [](QWidget& d) {
        for (QLabel* l : d.findChildren<QLabel*>())
            if (l->text() == QStringLiteral("⚠ No se pudo leer la contraseña guardada: escríbela de nuevo.")) return true;
        return false;
    };
    // The secrets are read while the windows are being built, so building them is all that has to
    // happen with the key away.
    DialogoCorreo correo(nullptr, *db);
    DialogoFacturacion facturacion(nullptr, *db);
    DialogoTerminal terminal(nullptr, *db);
    // The loader used for charging is tried under the same conditions, since it reads the record
    // without going through the window.
    const QVariantMap config_terminal = cobros_comun::cargar_config_terminal(*db);
    // Put back once everything has been read: the checks below look at values already loaded, and
    // the last window needs the real key.
    plataforma::pruebas::usar_carpeta_de_clave(antes);
    EXPECT_EQ(correo.ui.contrasena->text(), QString());
    EXPECT_TRUE(dice(correo));
    EXPECT_EQ(facturacion.ui.contrasena->text(), QString());
    EXPECT_TRUE(dice(facturacion));
    EXPECT_EQ(terminal.ui.mp_access_token->text(), QString());
    EXPECT_TRUE(dice(terminal));
    // The checkout finds no terminal to charge with, rather than logging in with the stored text.
    EXPECT_FALSE(cobros_comun::terminal_configurada(config_terminal));
    EXPECT_EQ(config_terminal.value("mp_access_token").toString(), QString());
    // Read with the key, nothing is said.
    DialogoCorreo con_clave(nullptr, *db);
    // The record itself was never touched, so with the key back the same stored text gives the
    // password again.
    EXPECT_EQ(con_clave.ui.contrasena->text(), QStringLiteral("la de siempre"));
    EXPECT_FALSE(dice(con_clave));
}

// Pictures of the three windows asking for a secret again, in both sheets (with VET_CAPTURAS set).
TEST_F(Integraciones, CapturasDeUnSecretoIlegible) {
    if (capturas::carpeta().isEmpty()) GTEST_SKIP() << "set VET_CAPTURAS to a folder to write the pictures";
    const QString protegido = seguridad::cifrar_texto(QStringLiteral("la de siempre"));
    db->set_config("config_correo", QString(R"({"host": "h", "usuario": "u", "contrasena": "%1"})").arg(protegido));
    db->set_config("config_facturacion", QString(R"({"usuario": "u", "contrasena": "%1"})").arg(protegido));
    db->set_config("config_terminal", QString(R"({"mp_access_token": "%1"})").arg(protegido));
    const std::string antes = plataforma::pruebas::carpeta_de_clave_de_pruebas();
    QTemporaryDir otra;
    // The key stays away for the whole loop, because each theme builds its own windows and each of
    // them reads the record anew.
    plataforma::pruebas::usar_carpeta_de_clave(otra.filePath("sin_clave").toStdString());
    for (const bool oscuro : {false, true}) {
        const auto f = capturas::fondo(oscuro);
        const QString tema = oscuro ? QStringLiteral("_oscuro") : QStringLiteral("_claro");
        DialogoCorreo correo(f.get(), *db);
        EXPECT_TRUE(capturas::guardar(f.get(), &correo, "secreto_ilegible_correo" + tema));
        DialogoFacturacion facturacion(f.get(), *db);
        EXPECT_TRUE(capturas::guardar(f.get(), &facturacion, "secreto_ilegible_facturacion" + tema));
        DialogoTerminal terminal(f.get(), *db);
        EXPECT_TRUE(capturas::guardar(f.get(), &terminal, "secreto_ilegible_terminal" + tema));
    }
    plataforma::pruebas::usar_carpeta_de_clave(antes);
}

// When encryption fails, the save has to be refused as a whole. Storing the password in clear, or
// the user without its password, would both be wrong.
TEST_F(Integraciones, SinProteccionNoSeGuardaNada) {
    plataforma::pruebas::simular_fallo(true);
    auto silencio = dialogos_qt::silenciar();
    DialogoFacturacion f(nullptr, *db);
    f.ui.usuario->setText("yo@clinica.mx");
    f.ui.contrasena->setText("Zq9-clave");
    f.ui.guardar->click();
    EXPECT_FALSE(f.guardado());
    EXPECT_EQ(f.result(), 0);
    ASSERT_EQ(silencio.registro().size(), 1);
    EXPECT_EQ(silencio.registro()[0].titulo, QStringLiteral("No se pudo proteger la contraseña"));
    // The error box must not repeat the password on screen.
    EXPECT_FALSE(silencio.registro()[0].mensaje.contains("Zq9-clave"));
    // An empty value means that no record was written at all, not even with the other fields.
    EXPECT_EQ(db->get_config("config_facturacion"), QString());
}

// Two servers stand in for the two environments, so the test can tell not only what the window
// answered but which address it called.
TEST_F(Integraciones, PruebaDeFacturacionEnElAmbienteElegido) {
    DobleFacturacion sandbox, produccion;
    // The window takes both addresses from the database, which is how the requests are led to the
    // local servers.
    db->set_config("url_facturama_sandbox", sandbox.url());
    db->set_config("url_facturama_produccion", produccion.url());
    const struct {
        bool sandbox;
        const char* password;
        Registro caja;
    } casos[] = {
        {true, "contraseña secreta", {"info", "Conexión correcta", "Facturama aceptó las credenciales."}},
        {false, "contraseña secreta", {"info", "Conexión correcta", "Facturama aceptó las credenciales."}},
        {true, "otra", {"error", "No se pudo conectar", "Usuario o contraseña incorrectos."}},
    };
    for (const auto& c : casos) {
        // The servers live through all the cases and their lists keep growing, so each case counts
        // from where the last one ended. The first case must add 1 to the sandbox and 0 to
        // production, the second the other way round.
        const auto antes_sandbox = sandbox.peticiones().size(), antes_produccion = produccion.peticiones().size();
        auto silencio = dialogos_qt::silenciar();
        DialogoFacturacion f(nullptr, *db);
        f.ui.usuario->setText("pruebas");
        f.ui.contrasena->setText(QString::fromUtf8(c.password));
        f.ui.sandbox->setChecked(c.sandbox);
        pulsar_y_esperar(f, f.ui.probar);
        EXPECT_EQ(silencio.registro(), QList<Registro>{c.caja}) << c.password;
        EXPECT_EQ(sandbox.peticiones().size() - antes_sandbox, c.sandbox ? 1u : 0u);
        EXPECT_EQ(produccion.peticiones().size() - antes_produccion, c.sandbox ? 0u : 1u);
    }
    EXPECT_EQ(db->get_config("config_facturacion"), QString());  // a test stores nothing
}

// An SMTP server that offers no STARTTLS and records every line it gets: the login must never be tried
// in the clear.
class SmtpSinTls {
public:
    // Binds to the loopback address with the port left at 0, so the system picks a free one;
    // getsockname then tells which. The thread starts last, when the socket is listening and the
    // port is known.
    SmtpSinTls() {
        escucha_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t largo = sizeof a;
        ::bind(escucha_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(escucha_, 4);
        ::getsockname(escucha_, reinterpret_cast<sockaddr*>(&a), &largo);
        puerto_ = ntohs(a.sin_port);
        hilo_ = std::thread([this] { atender(); });
    }
    // Shutting the listening socket down wakes a thread still waiting in accept. A connection
    // already being served ends only when the client closes it, so the client has to go first or
    // join would wait; destroying a thread that was not joined would end the program.
    ~SmtpSinTls() {
        ::shutdown(escucha_, SHUT_RDWR);
        ::close(escucha_);
        hilo_.join();
    }
    int puerto() const { return puerto_; }
    // Returns a copy made under the lock, because the server's thread may still be adding lines.
    QStringList lineas() {
        std::lock_guard l(m_);
        return lineas_;
    }

private:
    // Serves a single connection, on its own thread, and returns when the client closes it.
    void atender() {
        const int c = ::accept(escucha_, nullptr, nullptr);
        if (c < 0) return;
        // MSG_NOSIGNAL makes a send to a client that has already left fail quietly, where SIGPIPE
        // would kill the test program.
        const auto decir = [c](const char* t) { (void)::send(c, t, std::strlen(t), MSG_NOSIGNAL); };
        decir("220 local ESMTP\r\n");
        std::string pendiente;
        char b[512];
        for (ssize_t n; (n = ::recv(c, b, sizeof b, 0)) > 0;) {
            pendiente.append(b, static_cast<size_t>(n));
            // TCP keeps no line boundaries: one read may bring half a line or several. With "EHLO
            // x\r\nQU" this loop handles "EHLO x" and keeps "QU" until the rest arrives.
            for (size_t fin; (fin = pendiente.find("\r\n")) != std::string::npos;) {
                const QString linea = QString::fromStdString(pendiente.substr(0, fin));
                pendiente.erase(0, fin + 2);
                {
                    // The line is recorded before it is answered, so whatever the client does
                    // after a reply, the command that caused it is already in the list.
                    std::lock_guard l(m_);
                    lineas_ << linea;
                }
                // The reply offers logins but no STARTTLS; the space after the last 250 marks the
                // end of a reply of several lines. AUTH would be accepted, so a client that tried
                // to log in would do so and be caught in the record, while STARTTLS falls to the
                // last branch and gets 502.
                if (linea.startsWith("EHLO", Qt::CaseInsensitive))
                    decir("250-local\r\n250 AUTH PLAIN LOGIN\r\n");
                else if (linea.startsWith("QUIT", Qt::CaseInsensitive))
                    decir("221 adios\r\n");
                else if (linea.startsWith("AUTH", Qt::CaseInsensitive))
                    decir("235 ok\r\n");
                else
                    decir("502 no\r\n");
            }
        }
        ::close(c);
    }
    int escucha_ = -1;
    int puerto_ = 0;
    // Started in the body of the constructor, when the mutex and the list declared below are
    // already built.
    std::thread hilo_;
    std::mutex m_;
    QStringList lineas_;
};

TEST_F(Integraciones, ServidorSinStarttlsRechazadoAntesDelLogin) {
    // Declared before the window, so it is destroyed after it, when the window's connection is
    // gone.
    SmtpSinTls servidor;
    auto silencio = dialogos_qt::silenciar();
    DialogoCorreo d(nullptr, *db);
    d.ui.host->setText("127.0.0.1");
    d.ui.puerto->setValue(servidor.puerto());
    d.ui.usuario->setText("clinica@example.com");
    d.ui.contrasena->setText("no-debe-viajar");
    pulsar_y_esperar(d, d.ui.probar);
    ASSERT_EQ(silencio.registro().size(), 1);
    EXPECT_EQ(silencio.registro()[0].titulo, QStringLiteral("No se pudo conectar"));
    EXPECT_FALSE(servidor.lineas().isEmpty());  // it did connect and greet
    // The box above only shows that the test failed. This loop shows how: no line that reached the
    // server began a login, so the password never left in clear.
    for (const QString& l : servidor.lineas()) EXPECT_FALSE(l.startsWith("AUTH", Qt::CaseInsensitive)) << l.toStdString();
}

TEST_F(Integraciones, PruebaDeCorreoContraUnServidorReal) {
    ServidorSmtp servidor;
    ASSERT_TRUE(servidor.listo()) << servidor.errores().toStdString();
    // Makes the mail code accept the certificate authority of this local server, without which the
    // TLS connection would be refused before any login.
    correo::pruebas::confiar_en_ca(servidor.ca());
    const struct {
        QString contrasena;
        QString titulo;
        bool exito;
    } casos[] = {{ServidorSmtp::CONTRASENA, "Conexión correcta", true}, {"equivocada", "No se pudo conectar", false}};
    for (const auto& c : casos) {
        auto silencio = dialogos_qt::silenciar();
        DialogoCorreo d(nullptr, *db);
        d.ui.host->setText("127.0.0.1");
        d.ui.puerto->setValue(servidor.puerto());
        d.ui.usuario->setText(ServidorSmtp::USUARIO);
        d.ui.contrasena->setText(c.contrasena);
        pulsar_y_esperar(d, d.ui.probar);
        ASSERT_EQ(silencio.registro().size(), 1);
        EXPECT_EQ(silencio.registro()[0].titulo, c.titulo);
        if (c.exito) {
            EXPECT_EQ(silencio.registro()[0].mensaje, QStringLiteral("El servidor aceptó las credenciales."));
        } else {
            EXPECT_TRUE(silencio.registro()[0].mensaje.startsWith("No se pudo conectar: "));
            // The box has three parts: a fixed beginning, the reason in the middle and the advice
            // at the end. Only the ends are compared, since the reason depends on the server's
            // answer.
            EXPECT_TRUE(silencio.registro()[0].mensaje.endsWith(
                QStringLiteral("\n\nRevisa el servidor, el puerto y la contraseña de aplicación.")));
            EXPECT_FALSE(silencio.registro()[0].mensaje.contains("equivocada"));
        }
    }
    // Every login the server saw came after TLS, and the password never reached its record.
    for (const QString& e : servidor.eventos()) {
        // Events of other kinds may come before encryption starts, so only the logins are looked
        // at.
        if (e.startsWith("AUTH")) {
            EXPECT_TRUE(e.endsWith("tls=True")) << e.toStdString();
        }
    }
    EXPECT_FALSE(servidor.eventos().join(' ').contains(ServidorSmtp::CONTRASENA));
    EXPECT_EQ(db->get_config("config_correo"), QString());
    // An empty value takes the extra authority away again, so later tests don't go on accepting
    // it.
    correo::pruebas::confiar_en_ca(QString());
}

// For each provider, tests how a search changes the form: a terminal found replaces the id that
// was typed, while an empty or refused search leaves the field as it was.
TEST_F(Integraciones, PruebaYBusquedaDeTerminales) {
    dobles::DobleMercadoPago mp;
    dobles::DobleStripe stripe;
    // The base addresses come from the database, so both providers are led to the local servers
    // without changing the window.
    db->set_config("url_api_mercadopago", QString::fromStdString(mp.base()));
    db->set_config("url_api_stripe", QString::fromStdString(stripe.base()));
    {
        auto silencio = dialogos_qt::silenciar();
        DialogoTerminal t(nullptr, *db);
        t.ui.mp_access_token->setText("APP_USR-1");
        // Typed by hand so that the search below has something to replace; the connection test in
        // between only names the terminal it found.
        t.ui.mp_terminal_id->setText("escrita a mano");
        pulsar_y_esperar(t, t.ui.probar);
        ASSERT_EQ(silencio.registro().size(), 1);
        EXPECT_EQ(silencio.registro()[0].titulo, QStringLiteral("Conexión"));
        EXPECT_TRUE(silencio.registro()[0].mensaje.contains("PAX_A910__SMARTPOS1"));
        pulsar_y_esperar(t, t.ui.buscar);
        EXPECT_EQ(t.ui.mp_terminal_id->text(), QStringLiteral("PAX_A910__SMARTPOS1"));
        EXPECT_EQ(t.estado(), QStringLiteral("Encontradas: PAX_A910__SMARTPOS1 (PDV)"));
        // Empties the account after a successful search. The status line has to say that nothing
        // was found, but the id already in the field must stay.
        mp.terminales = json::array();
        pulsar_y_esperar(t, t.ui.buscar);
        EXPECT_EQ(t.estado(), QStringLiteral("No se encontró ninguna terminal en esta cuenta."));
        EXPECT_EQ(t.ui.mp_terminal_id->text(), QStringLiteral("PAX_A910__SMARTPOS1"));
    }
    {
        auto silencio = dialogos_qt::silenciar();
        DialogoTerminal t(nullptr, *db);
        t.ui.proveedor->setCurrentIndex(1);
        t.ui.stripe_secret_key->setText("sk_test_1");
        t.ui.stripe_reader_id->setText("tmr_tecleado");
        pulsar_y_esperar(t, t.ui.buscar);
        EXPECT_EQ(t.ui.stripe_reader_id->text(), QStringLiteral("tmr_caja"));
        EXPECT_TRUE(t.estado().startsWith("Encontradas: ")) << t.estado().toStdString();
        EXPECT_TRUE(t.estado().endsWith("(tmr_caja)")) << t.estado().toStdString();
        // A refusal: the box, and the fields and the status line as they were.
        stripe.forzar({.estado = 401, .cuerpo = R"({"error":{"message":"Invalid API Key provided: sk_test_1"}})"});
        // Holds the text of the successful search, which has to be still there after the refusal.
        const QString antes = t.estado();
        pulsar_y_esperar(t, t.ui.buscar);
        // Exactly one box for two searches: the successful one reported through the status line
        // alone.
        ASSERT_EQ(silencio.registro().size(), 1);
        EXPECT_EQ(silencio.registro()[0].titulo, QStringLiteral("Error"));
        EXPECT_TRUE(silencio.registro()[0].mensaje.startsWith("No se pudo consultar: ")) << silencio.registro()[0].mensaje.toStdString();
        EXPECT_EQ(t.estado(), antes);
        EXPECT_EQ(t.ui.stripe_reader_id->text(), QStringLiteral("tmr_caja"));
    }
    EXPECT_EQ(db->get_config("config_terminal"), QString());  // tests and searches store nothing
}

TEST_F(Integraciones, Capturas) {
    if (capturas::carpeta().isEmpty()) GTEST_SKIP() << "set VET_CAPTURAS to a folder to write the pictures";
    estilos_qt::aplicar_apariencia();
    // Nothing is saved in this loop, so the database stays empty and both themes draw the windows
    // from the same starting point.
    for (const bool oscuro : {false, true}) {
        const QString tema = oscuro ? QStringLiteral("_oscuro") : QStringLiteral("_claro");
        auto fondo = capturas::fondo(oscuro);
        {
            DialogoCorreo d(fondo.get(), *db);
            d.ui.usuario->setText("clinica.luna@gmail.com");
            d.ui.contrasena->setText("abcdefghijklmnop");
            d.ui.remitente->setText("Clínica Luna");
            ASSERT_TRUE(capturas::guardar(fondo.get(), &d, QStringLiteral("correo") + tema));
        }
        {
            DialogoFacturacion d(fondo.get(), *db);
            ASSERT_TRUE(capturas::guardar(fondo.get(), &d, QStringLiteral("facturacion") + tema));
        }
        // One picture for each provider, since the window shows one group of fields at a time:
        // index 0 is saved as mercadopago and 1 as stripe.
        for (const int i : {0, 1}) {
            DialogoTerminal d(fondo.get(), *db);
            d.ui.proveedor->setCurrentIndex(i);
            ASSERT_TRUE(capturas::guardar(fondo.get(), &d, QStringLiteral("terminal_%1").arg(i ? "stripe" : "mercadopago") + tema));
        }
    }
}
