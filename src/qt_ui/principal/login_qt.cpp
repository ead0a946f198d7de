/*
 * Shows the sign-in dialog and keeps the row of the employee who signed in. The constructor fills
 * the list from the active employees, _entrar passes the chosen user and the typed password to the
 * store, and only a match closes the dialog as accepted. Callers run it modally and then read
 * empleado(), which is empty when nobody signed in.
 */
#include "qt_ui/principal/login_qt.h"

#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/marco_qt.h"
#include "qt_ui/kit/sistema_qt.h"
#include "store/database.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

VentanaLogin::VentanaLogin(Database& db, QWidget* padre, bool oscuro, const std::optional<QString>& carpeta_logo)
    : QDialog(padre), db_(db) {
    auto* cuerpo = marco_qt::armar_marco(this, {.emoji = QStringLiteral("🔐"),
                                                 .titulo = QStringLiteral("Iniciar sesión"),
                                                 .margenes = {30, 24, 30, 24},
                                                 .espaciado = 4,
                                                 .ancho_minimo = 460,
                                                 .icono_del_sistema = true,
                                                 .hoja = estilos_qt::hoja(oscuro)});
    logo = sistema_qt::etiqueta_de_logo(db, sistema_qt::LADO_LOGO, carpeta_logo, oscuro);
    // There may be no logo label at all; the gap under it is added only together with it.
    if (logo) {
        cuerpo->addWidget(logo, 0, Qt::AlignHCenter);
        cuerpo->addSpacing(14);
    }
    cuerpo->addWidget(marco_qt::etiqueta(QStringLiteral("Usuario"), QStringLiteral("etiqueta")));
    usuario = new QComboBox;
    // The visible text is for people, such as "Nombre Completo (usuario)"; the item's data holds
    // the bare user name, which is what _entrar reads.
    for (const Fila& e : db.listar_empleados_activos())
        usuario->addItem(QStringLiteral("%1 (%2)").arg(e.texto("nombre_completo"), e.texto("usuario")),
                         e.texto("usuario"));
    cuerpo->addWidget(usuario);
    cuerpo->addSpacing(12);
    cuerpo->addWidget(marco_qt::etiqueta(QStringLiteral("Contraseña"), QStringLiteral("etiqueta")));
    password = new QLineEdit;
    password->setEchoMode(QLineEdit::Password);
    cuerpo->addWidget(password);
    error = marco_qt::etiqueta(QString(), QStringLiteral("aviso"));
    error->setWordWrap(true);
    cuerpo->addWidget(error);

    // Enter in the password field presses the default button "Entrar"; no second connection, or the
    // password would be checked twice.
    entrar = marco_qt::boton(QStringLiteral("Entrar"), estilos_qt::PRIMARIO, [this] { _entrar(); },
                             {.hover = estilos_qt::PRIMARIO_OSCURO, .alto = 38});
    entrar->setDefault(true);
    cancelar = marco_qt::boton_neutro(QStringLiteral("Cancelar"), [this] { reject(); },
                                      {.hover = QStringLiteral("#dcdcdc"), .alto = 38});
    cancelar->setAutoDefault(false);
    cuerpo->addSpacing(18);
    cuerpo->addLayout(marco_qt::fila_de_botones({entrar, cancelar}));
    password->setFocus();
}

void VentanaLogin::_entrar() {
    const QString elegido = usuario->currentData().toString();
    // With no active employees the list is empty and its index is -1, so nothing is sent to the
    // store.
    if (usuario->currentIndex() < 0 || elegido.isEmpty()) {
        error->setText(QStringLiteral("Selecciona un usuario."));
        return;
    }
    auto fila = db_.autenticar(elegido, password->text());
    if (!fila) {
        // One message covers both cases, without telling which of the two was wrong. The chosen
        // user stays; only the password is typed again.
        error->setText(QStringLiteral("Usuario o contraseña incorrectos."));
        password->clear();
        password->setFocus();
        return;
    }
    empleado_ = std::move(fila);
    accept();
}

void VentanaLogin::reject() {
    // Any way out other than signing in must leave empleado() empty.
    empleado_.reset();
    QDialog::reject();
}
